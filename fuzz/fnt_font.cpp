// The glyph layer of ".fnt" fonts: a sprite package of any bytes loaded as a font (states
// named by code points, any names, any sizes), then texts with colour codes measured, hit
// tested and drawn through the null driver.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "io/IFileSystem.h"
#include "video/CVideoNull.h"
#include "video/content/CSpritePackage.h"
#include "video/content/CUnicodeFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22))
        return 0;
    // The font comes through the driver's package cache, which opens files by name.
    static const std::string path = "/tmp/marrow-fuzz-font-" + std::to_string(::getpid()) + ".fnt";
    static kiln::io::IFileSystem* files = [] {
        brindle::video::registerSpritePackageFactory();
        return kiln::io::createFileSystem();
    }();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    auto* driver = new brindle::video::CVideoNull(files, kiln::Size2i(64, 64));
    auto* font = new brindle::gui::CUnicodeFont(driver);
    if (font->load(path.c_str())) {
        const char16_t* texts[] = {u"AB #1c#o\u00e9\u20ac", u"##9#", u"\u0000", u"0123456789 !?"};
        for (const char16_t* text : texts) {
            (void)font->getDimension(text);
            (void)font->getCharacterFromPos(text, 5);
            font->draw(text, kiln::Rect2i(0, 0, 64, 64), 0xFFFFFFFF, 2, 1, nullptr);
        }
    }
    font->drop();
    driver->drop();
    return 0;
}
