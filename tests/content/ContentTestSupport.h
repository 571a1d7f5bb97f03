#pragma once
// Builds sprite packages with the content tools' writer and loads them, for the content and
// GUI tests.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpritePackageWriter.h"
#include "io/IReadFile.h"
#include "video/content/CSpritePackage.h"

namespace marrow::test {

using marrow::tools::SFrameDesc;
using marrow::tools::SImage;
using marrow::tools::SPackageDesc;
using marrow::tools::SPieceDesc;
using marrow::tools::SStateDesc;

// Every pixel a different opaque colour, so that any misplaced texel shows.
inline SImage patternImage(int32_t w, int32_t h, uint32_t seed = 1) {
    SImage img(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            img.at(x, y) = 0xFF000000u | ((uint32_t(x) * 37u + seed * 11u) & 0xFF) << 16 |
                           ((uint32_t(y) * 53u + seed * 7u) & 0xFF) << 8 | ((uint32_t(x + y) * 17u + seed) & 0xFF);
    return img;
}

inline SFrameDesc frame(int32_t id, SImage image, int32_t ox = 0, int32_t oy = 0) {
    SFrameDesc f;
    f.id = id;
    f.image = std::move(image);
    f.offsetX = ox;
    f.offsetY = oy;
    return f;
}

// A state with the given image ids, step offsets and durations in milliseconds.
inline SStateDesc state(std::string name, std::vector<int32_t> ids, std::vector<int32_t> offsets,
                        std::vector<int32_t> ms) {
    SStateDesc s;
    s.name = std::move(name);
    s.imageIds = std::move(ids);
    s.stepOffsets = std::move(offsets);
    s.durationsMs = std::move(ms);
    return s;
}

inline std::vector<uint8_t> buildPackage(const SPackageDesc& desc) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(marrow::tools::writeSpritePackage(desc, bytes, error)) << error;
    return bytes;
}

// A memory file owning a copy of the bytes.
inline kiln::io::IReadFile* memoryFile(const std::vector<uint8_t>& bytes, const std::string& name) {
    auto* copy = new uint8_t[bytes.size() + 1];
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return kiln::io::createMemoryReadFile(copy, int32_t(bytes.size()), name, true);
}

// Loads a package from bytes; null when the load fails.
inline brindle::video::CSpritePackage* loadPackage(const std::vector<uint8_t>& bytes, const std::string& name = "test.spr",
                                                   kiln::video::IVideoDriver* driver = nullptr, int option = 0) {
    kiln::io::IReadFile* file = memoryFile(bytes, name);
    auto* package = new brindle::video::CSpritePackage(driver, option);
    const bool ok = package->load(file, name);
    file->drop();
    if (!ok) {
        package->drop();
        return nullptr;
    }
    return package;
}

} // namespace marrow::test
