#include "app/StartupSettings.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "core/ILogger.h"

namespace marrow::settings {

namespace {

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool parseDimension(const std::string& text, int& out) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end != 0 || v < 2 || v > 16384)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

// A small reader for the keys the start-up needs: lines "key = value" inside the block named
// "settings". The full settings reader replaces this function.
SStartupSettings readStartupSettings(kiln::IBrindleDevice&) {
    SStartupSettings s;
    std::ifstream in("marrow.cfg");
    if (!in) {
        kiln::logText("marrow.cfg not found; using 800 x 600 in a window with the OpenGL driver.", kiln::ELL_WARNING);
        return s;
    }
    std::string line, pendingBlock, block;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t.rfind("//", 0) == 0)
            continue;
        if (t == "{") {
            block = pendingBlock;
            continue;
        }
        if (t == "}") {
            block.clear();
            continue;
        }
        const size_t eq = t.find('=');
        if (eq == std::string::npos) {
            pendingBlock = t.back() == '{' ? trim(t.substr(0, t.size() - 1)) : t;
            if (t.back() == '{')
                block = pendingBlock;
            continue;
        }
        if (block != "settings")
            continue;
        const std::string key = trim(t.substr(0, eq));
        const std::string value = trim(t.substr(eq + 1));
        if (key == "screenWidth" || key == "screenHeight") {
            int v = 0;
            if (!parseDimension(value, v)) {
                kiln::logFormat(kiln::ELL_WARNING, "marrow.cfg: bad %s \"%s\"; keeping %d.", key.c_str(), value.c_str(),
                                key == "screenWidth" ? s.screenSize.width : s.screenSize.height);
                continue;
            }
            (key == "screenWidth" ? s.screenSize.width : s.screenSize.height) = v;
        } else if (key == "fullscreen") {
            s.fullscreen = value == "true" || value == "1";
        } else if (key == "driver") {
            s.driver = value;
        }
    }
    return s;
}

int driverTypeFromName(const std::string& name) {
    if (name == "DX9")
        return 3;
    if (name == "NULL")
        return 0;
    return 4;
}

} // namespace marrow::settings
