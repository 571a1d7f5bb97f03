// The image font's marker scan on any texels: an image of up to 64 x 64 texels in either
// texture format straight from the input (no image file decoder in the way), scanned for the
// glyph markers, then measured and drawn through the null driver.
#include <cstdint>
#include <cstring>
#include <vector>

#include "video/CVideoNull.h"
#include "video/content/CGUIFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    static brindle::video::CVideoNull* driver = new brindle::video::CVideoNull(nullptr, kiln::Size2i(64, 64));
    const bool wide = data[0] & 1;
    const kiln::Size2i imageSize(1 + data[1] % 64, 1 + data[2] % 64);
    const size_t texel = wide ? 4 : 2;
    std::vector<uint8_t> texels(size_t(imageSize.width) * size_t(imageSize.height) * texel);
    // Texels repeat the input as often as needed, so short inputs still fill an image.
    if (size > 3)
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = data[3 + i % (size - 3)];
    kiln::video::IImage* image = driver->createImageFromData(
        wide ? kiln::video::ECF_A8R8G8B8 : kiln::video::ECF_A1R5G5B5, imageSize, texels.data());
    if (!image)
        return 0;
    kiln::video::ITexture* texture = driver->addTexture("fuzzfont", image);
    image->drop();
    auto* font = new brindle::gui::CGUIFont(driver);
    if (texture && font->load(texture)) {
        const char16_t* texts[] = {u"Hello, world", u"\u00ff\u0100\u001f\uffff", u""};
        for (const char16_t* text : texts) {
            (void)font->getDimension(text);
            (void)font->getCharacterFromPos(text, 7);
            font->draw(text, kiln::Rect2i(0, 0, 64, 64), 0xFFFFFFFF, 1, 1, nullptr);
        }
    }
    font->drop();
    if (texture)
        driver->removeTexture(texture);
    return 0;
}
