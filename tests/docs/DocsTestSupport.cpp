#include "docs/DocsTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace marrow::docs {

namespace fs = std::filesystem;

namespace {

void put16(std::ofstream& out, uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// A tenth of a second of a 440 Hz tone, 16-bit mono at 22050 Hz.
void writeBeep(const fs::path& path) {
    const uint32_t rate = 22050, samples = rate / 10;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + samples * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 1);
    put32(out, rate);
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        put16(out, uint16_t(int16_t(8000 * std::sin(2 * 3.14159265 * 440 * i / rate))));
}

} // namespace

std::string writeGameFolder(const std::string& name, const std::string& mainLua) {
    const fs::path root = fs::path(MARROW_BINARY_DIR) / "docs-games" / name;
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "marrow");
    std::ofstream(root / "marrow" / "main.lua", std::ios::binary) << mainLua;
    // The demo's content as the build assembled it, its art from the source tree.
    const fs::path demo = fs::path(MARROW_BINARY_DIR) / "games" / "demo";
    for (const char* file : {"sprites.spr", "font.fnt", "particles.ppk"})
        fs::copy_file(demo / "marrow" / file, root / "marrow" / file, ec);
    fs::copy_file(fs::path(MARROW_SOURCE_DIR) / "demo" / "art" / "coin.png", root / "marrow" / "coin.png", ec);
    writeBeep(root / "marrow" / "beep.wav");
    return root.string();
}

std::string luaLongString(const std::string& text) {
    std::string level;
    while (text.find("]" + level + "]") != std::string::npos)
        level += "=";
    // A newline right after the opening bracket is dropped by Lua; keep the first line's number.
    return "[" + level + "[\n" + text + "]" + level + "]";
}

void listenOnLoopbackOnly() { setenv("MARROW_NET_LISTEN_ADDRESS", "127.0.0.1", 1); }

std::vector<std::string> errorLines(const std::vector<std::string>& lines) {
    // An error message names its source position: "main.lua:12:" or, for a reference
    // example, "video.md:40:" (handlers of script objects print only the message).
    static const std::regex sourcePosition(R"((\.lua|\.md):[0-9]+:)");
    std::vector<std::string> errors;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "A Lua script error has occurred!") {
            // The message follows the lines of the error screen after its empty line.
            size_t message = i + 1;
            while (message < lines.size() && !lines[message].empty())
                ++message;
            errors.push_back(line + (message + 1 < lines.size() ? ": " + lines[message + 1] : std::string()));
        } else if (line.rfind("EXAMPLE FAIL", 0) == 0 || std::regex_search(line, sourcePosition)) {
            errors.push_back(line);
        }
    }
    return errors;
}

} // namespace marrow::docs
