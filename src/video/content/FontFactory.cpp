#include "video/content/FontFactory.h"

#include "core/ILogger.h"
#include "io/IReadFile.h"
#include "video/content/CGUIFont.h"
#include "video/content/CUnicodeFont.h"

namespace brindle::gui {

using namespace kiln;

kiln::gui::IGUIFont* createFontFromName(video::IVideoDriver* driver, const stringc& name) {
    if (!driver)
        return nullptr;
    if (name.find(".fnt") != stringc::npos) {
        auto* font = new CUnicodeFont(driver);
        if (font->load(name))
            return font;
        font->drop();
        return nullptr;
    }
    auto* font = new CGUIFont(driver);
    if (font->load(name))
        return font;
    font->drop();
    return nullptr;
}

kiln::gui::IGUIFont* createBuiltInFont(video::IVideoDriver* driver) {
    kiln::gui::IGUIFont* result = nullptr;
    if (driver) {
        // Loading prepares the cached texture in place (its marker pixels become transparent),
        // so a texture left by an earlier built-in font cannot be prepared again: start from
        // the image each time. Fonts made earlier keep their own reference to the old texture.
        driver->removeTexture(BUILT_IN_FONT_NAME);
        // The memory file only reads the block, which is never released.
        io::IReadFile* file = io::createMemoryReadFile(const_cast<uint8_t*>(BUILT_IN_FONT_BMP),
                                                       int32_t(BUILT_IN_FONT_BMP_SIZE), BUILT_IN_FONT_NAME, false);
        if (file) {
            auto* font = new CGUIFont(driver);
            if (font->load(file))
                result = font;
            else
                font->drop();
            file->drop();
        }
    }
    if (!result)
        logText("Error: Could not load built-in Font.", ELL_ERROR);
    return result;
}

} // namespace brindle::gui
