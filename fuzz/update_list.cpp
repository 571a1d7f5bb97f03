// The auto-update's file list on whatever a server may send: every accepted entry must have a
// path that stays inside the game folder, and the list is read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/UpdateList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = kiln::net::parseUpdateList(reinterpret_cast<const char*>(data), size);
    for (const auto& e : entries) {
        if (!kiln::net::isSafeUpdatePath(e.fileName) || e.size < 0)
            std::abort();
        // Checked again here part by part, independently of the parser's own check.
        const std::string& p = e.fileName;
        if (p[0] == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos)
            std::abort();
        for (size_t start = 0; start <= p.size();) {
            size_t end = p.find('/', start);
            if (end == std::string::npos)
                end = p.size();
            const std::string part = p.substr(start, end - start);
            if (part.empty() || part == "." || part == "..")
                std::abort();
            start = end + 1;
        }
    }
    return 0;
}
