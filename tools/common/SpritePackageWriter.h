#pragma once
// Writes sprite package files: the content tools use it, and so do the engine's tests, so the
// packages the engine is tested on are the ones game makers get.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marrow::tools {

// Pixels as 32-bit words, alpha in bits 24..31, red 16..23, green 8..15, blue 0..7; row 0 first.
struct SImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    SImage() = default;
    SImage(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    SImage crop(int32_t x, int32_t y, int32_t w, int32_t h) const;
};

struct SFrameDesc {
    int32_t id = 0;
    std::string name;
    SImage image;
    int32_t offsetX = 0, offsetY = 0; // where the upper-left corner goes relative to the hotspot
    int32_t adjustX = 0, adjustY = 0; // written from version 2 on
    int32_t fullWidth = -1, fullHeight = -1; // written in version 3; -1 means the image size
    bool newPage = false; // start a new page with this frame
    bool hidden = false;  // only used inside piece images, not written to the frame table
};

struct SPieceDesc {
    int32_t id = 100000;
    std::string name;
    int32_t columns = 1;
    int32_t offsetX = 0, offsetY = 0;
    int32_t adjustX = 0, adjustY = 0;
    std::vector<int32_t> frameIds; // frames (by id) in row-major grid order
};

struct SStateDesc {
    std::string name;
    std::vector<int32_t> imageIds;
    std::vector<int32_t> stepOffsets;
    std::vector<int32_t> durationsMs; // negative: for ever
};

// The largest page (and so frame, and padding) a package may have.
inline constexpr int32_t kMaxPageSize = 8192;

struct SPackageDesc {
    int32_t version = 3;
    int32_t pageSize = 256;
    int32_t pageType = 1; // 0 RGB, 1 RGBA, 2 alpha only, 3 one byte with a 7-bit alpha
    int32_t padding = 1;  // transparent pixels between frames on a page
    std::vector<SFrameDesc> frames;
    std::vector<SPieceDesc> pieces;
    std::vector<SStateDesc> states;
};

// Where a frame landed.
struct SPlacement {
    int32_t page = 0;
    int32_t x = 0, y = 0;
};

// Packs the frames onto pages in order (shelf by shelf) and writes the file. Returns false
// with a reason when a frame is larger than a page, an id is used twice or missing, or a
// setting is out of range.
bool writeSpritePackage(const SPackageDesc& desc, std::vector<uint8_t>& out, std::string& error,
                        std::vector<SPlacement>* placements = nullptr);

// Reads a manifest (see README, "Content tools") into a package desc. loadImage turns a file
// name of the manifest into pixels.
using ImageLoader = std::function<bool(const std::string& name, SImage& image, std::string& error)>;
bool parseManifest(const std::string& text, const ImageLoader& loadImage, SPackageDesc& desc, std::string& error);

// PNG files through libpng (any colour type, converted to 8-bit RGBA).
bool loadPng(const std::string& path, SImage& image, std::string& error);
bool savePng(const std::string& path, const SImage& image, std::string& error);

bool writeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error);
bool readTextFile(const std::string& path, std::string& text, std::string& error);

} // namespace marrow::tools
