#pragma once
#include <string>

namespace brindle::io {

// Orders strings byte by byte as signed 8-bit characters, a prefix before the longer string.
// Archive member lists and the file system's tables are sorted this way so that names with
// bytes above 0x7F sort in front of ASCII, as games packed on the original platform expect.
struct SignedLess {
    bool operator()(const std::string& a, const std::string& b) const {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            const signed char x = static_cast<signed char>(a[i]);
            const signed char y = static_cast<signed char>(b[i]);
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

} // namespace brindle::io
