#include "app/StarterGame.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/EngineContent.h"

namespace marrow {

namespace fs = std::filesystem;

namespace {

// text as the contents of a JSON string (quotes and backslashes escaped, control characters
// as \u escapes).
std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

// The editor settings: the placeholder replaced by the definitions folder, or the library list
// left empty when this engine has none.
bool writeEditorSettings(const fs::path& file, const std::string& definitions, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string placeholder = "\"@DEFINITIONS@\"";
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), definitions.empty() ? std::string() : "\"" + jsonEscaped(definitions) + "\"");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

} // namespace

bool makeStarterGame(const std::string& folder, const std::string& exePath, std::string& error) {
    std::error_code ec;
    const std::string starter = findEngineContent(exePath, "starter");
    if (starter.empty() || !fs::is_directory(starter, ec)) {
        error = "the starter game is missing from this installation (content/starter)";
        return false;
    }
    if (fs::exists(folder, ec)) {
        if (!fs::is_directory(folder, ec)) {
            error = folder + " exists and is not a folder";
            return false;
        }
        if (!fs::is_empty(folder, ec)) {
            error = folder + " exists and is not empty; give a new folder";
            return false;
        }
    }
    fs::create_directories(folder, ec);
    fs::copy(starter, folder, fs::copy_options::recursive, ec);
    if (ec) {
        error = "cannot copy the starter game into " + folder + ": " + ec.message();
        return false;
    }
    // The copies must be the user's to edit, whatever the installed files' modes were.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return writeEditorSettings(fs::path(folder) / ".luarc.json", findEngineContent(exePath, "definitions"), error);
}

} // namespace marrow
