#pragma once
// Text from files quoted in log messages: control bytes and bytes past ASCII are shown as \xNN,
// so a binary file quoted by mistake cannot put raw bytes into the log.
#include <cstdio>
#include <string>

namespace kiln::core {

inline std::string printableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte < 0x7F) || c == '\n' || c == '\t') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(byte));
            out += hex;
        }
    }
    return out;
}

} // namespace kiln::core
