// UTF-8 from the platform (text input, clipboard, captions) into UTF-16 units and back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kiln::stringw wide = kiln::utf8ToUtf16(bytes);
    if (wide.size() > size)
        __builtin_trap(); // never more units than bytes
    const kiln::stringc back = kiln::utf16ToUtf8(wide);
    // Valid input comes back unchanged; either way a second round trip is stable.
    if (kiln::utf8ToUtf16(back) != wide)
        __builtin_trap();
    // The bytes read as UTF-16 units (odd length: the last byte dropped).
    const kiln::stringw units(reinterpret_cast<const char16_t*>(data), size / 2);
    const kiln::stringc narrow = kiln::utf16ToUtf8(units);
    if (narrow.size() > units.size() * 3)
        __builtin_trap();
    return 0;
}
