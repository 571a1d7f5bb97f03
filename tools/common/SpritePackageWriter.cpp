/*
 * Turns a text manifest into a sprite package: parseManifest fills an SPackageDesc, loading each
 * image file once through the caller's loader and cropping frames from it, and writeSpritePackage
 * then checks the desc, shelf-packs the frames onto square pages and serializes everything into
 * one byte vector. The output is a header of seven 32-bit words, the planar page pixels, the
 * visible frame records, the piece images with their own frame records, and the states. CBytes
 * writes each number as a little-endian word and each string with a zero terminator. The PNG and
 * file helpers are the usual sources and sinks for these calls.
 */
#include "SpritePackageWriter.h"

#include "WholeNumber.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <png.h>

namespace marrow::tools {

// Pixels of the crop that fall outside the source become 0 (transparent). For example, crop(-1, 0,
// 2, 1) of a 1x1 image gives a 0 at (0,0) and the source pixel at (1,0).
SImage SImage::crop(int32_t x, int32_t y, int32_t w, int32_t h) const {
    SImage out(w, h);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // The sum is done in 64 bits so that x + i cannot wrap to a small in-range value.
            const int64_t sx = int64_t(x) + i, sy = int64_t(y) + j; // x near INT32_MAX stays outside
            out.at(i, j) = (sx >= 0 && sy >= 0 && sx < width && sy < height) ? at(int32_t(sx), int32_t(sy)) : 0;
        }
    return out;
}

namespace {

// Holds a reference to the caller's vector, so that vector must outlive the CBytes.
struct CBytes {
    std::vector<uint8_t>& out;
    // Low byte first: 0x01020304 is written as 04 03 02 01, and -1 as FF FF FF FF.
    void i32(int32_t v) {
        const uint32_t u = uint32_t(v);
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(u >> (8 * k)));
    }
    void str(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
};

// Page type 0 gives three planes (RGB), type 1 gives four (RGBA), and types 2 and 3 give a single
// byte plane.
int32_t bytesPerPixel(int32_t pageType) { return pageType == 0 ? 3 : pageType == 1 ? 4 : 1; }

// Used for both the frame table and piece entries, so a frame has the same layout in both. An
// unnamed frame gets a name built from its id; id 7 becomes "frame7".
void writeFrameRecord(CBytes& b, int32_t version, const SFrameDesc& f, const SPlacement& p) {
    b.str(f.name.empty() ? "frame" + std::to_string(f.id) : f.name);
    b.i32(f.id);
    b.i32(f.offsetX);
    b.i32(f.offsetY);
    if (version >= 2) {
        b.i32(f.adjustX);
        b.i32(f.adjustY);
    }
    b.i32(p.page);
    b.i32(p.x);
    b.i32(p.y);
    b.i32(f.image.width);
    b.i32(f.image.height);
    if (version >= 3) {
        b.i32(f.fullWidth >= 0 ? f.fullWidth : f.image.width);
        b.i32(f.fullHeight >= 0 ? f.fullHeight : f.image.height);
    }
}

} // namespace

// The settings are checked before any packing. placementsOut is filled only when the call returns
// true.
bool writeSpritePackage(const SPackageDesc& desc, std::vector<uint8_t>& out, std::string& error,
                        std::vector<SPlacement>* placementsOut) {
    if (desc.version < 0 || desc.version > 3) {
        error = "version must be 0 to 3";
        return false;
    }
    if (desc.pageType < 0 || desc.pageType > 3) {
        error = "page type must be 0 to 3";
        return false;
    }
    if (desc.pageSize <= 0 || desc.pageSize > kMaxPageSize) {
        error = "page size must be 1 to " + std::to_string(kMaxPageSize);
        return false;
    }
    // Negative padding passes this check and is treated as 0 at the next step.
    if (desc.padding > kMaxPageSize) {
        error = "padding must be 0 to " + std::to_string(kMaxPageSize);
        return false;
    }
    const int32_t S = desc.pageSize;
    const int32_t pad = std::max(desc.padding, 0);

    // Shelf packing in manifest order: left to right, then the next shelf, then a new page.
    std::vector<SPlacement> placements(desc.frames.size());
    // shelf holds the height of the tallest frame on the current row, and it sets how far the next
    // row moves down. pageUsed keeps a newPage flag on the very first frame from leaving page 0
    // empty.
    int32_t page = 0, x = 0, y = 0, shelf = 0;
    bool pageUsed = false;
    for (size_t i = 0; i < desc.frames.size(); ++i) {
        const SFrameDesc& f = desc.frames[i];
        const int32_t w = f.image.width, h = f.image.height;
        // Because every frame is at most S in each direction, it always fits on a fresh page, so
        // the packing loop never needs a second page break for one frame.
        if (w < 0 || h < 0 || w > S || h > S) {
            error = "frame " + std::to_string(f.id) + " does not fit on a page of " + std::to_string(S);
            return false;
        }
        if (f.newPage && pageUsed) {
            ++page;
            x = y = shelf = 0;
        }
        // Example with S=256 and pad=1, and frames of 100x50, 100x60 and 100x40. The first goes at
        // (0,0) and the second at (101,0), leaving shelf=60. The third would reach 302, so it
        // starts a new row at (0,61).
        if (x + w > S) {
            x = 0;
            y += shelf + pad;
            shelf = 0;
        }
        // This runs after the row wrap, so a frame that is too tall for the rows left on a page
        // moves to the top left of the next page.
        if (y + h > S) {
            ++page;
            x = y = shelf = 0;
        }
        placements[i] = {page, x, y};
        pageUsed = true;
        x += w + pad;
        shelf = std::max(shelf, h);
    }
    // No frames means no pages, rather than one empty page.
    const int32_t pageCount = desc.frames.empty() ? 0 : page + 1;

    // Hidden frames are packed and indexed like the others. Only the frame table at the end skips
    // them.
    std::map<int32_t, size_t> frameIndex;
    for (size_t i = 0; i < desc.frames.size(); ++i)
        if (!frameIndex.emplace(desc.frames[i].id, i).second) {
            error = "frame id " + std::to_string(desc.frames[i].id) + " used twice";
            return false;
        }
    for (const SPieceDesc& p : desc.pieces)
        for (int32_t id : p.frameIds)
            if (!frameIndex.count(id)) {
                error = "piece image " + std::to_string(p.id) + " names unknown frame " + std::to_string(id);
                return false;
            }

    // This count goes in the header and has to match the number of records the frame-table loop
    // writes.
    int32_t visibleFrames = 0;
    for (const SFrameDesc& f : desc.frames)
        visibleFrames += f.hidden ? 0 : 1;

    // out is replaced, not appended to.
    out.clear();
    CBytes b{out};
    b.i32(desc.version);
    b.i32(S);
    b.i32(desc.pageType);
    b.i32(pageCount);
    b.i32(visibleFrames);
    b.i32(int32_t(desc.pieces.size()));
    b.i32(int32_t(desc.states.size()));

    // Pages: planar, each plane S x S bytes, row 0 first.
    const size_t plane = size_t(S) * size_t(S);
    const int32_t bpp = bytesPerPixel(desc.pageType);
    for (int32_t k = 0; k < pageCount; ++k) {
        // Starts zeroed, so any area no frame covers is transparent black.
        std::vector<uint32_t> argb(plane, 0);
        for (size_t i = 0; i < desc.frames.size(); ++i) {
            if (placements[i].page != k)
                continue;
            const SImage& img = desc.frames[i].image;
            for (int32_t j = 0; j < img.height; ++j)
                for (int32_t q = 0; q < img.width; ++q)
                    argb[size_t(placements[i].y + j) * S + size_t(placements[i].x + q)] = img.at(q, j);
        }
        const size_t base = out.size();
        out.resize(base + plane * size_t(bpp));
        uint8_t* d = out.data() + base;
        // The layout is planar: all the red bytes of the page, then all the green bytes, and so
        // on. For type 3, a nonzero alpha sets the high bit and keeps alpha/2 below it. Alpha 255
        // gives 0xFF, alpha 1 gives 0x80, and alpha 0 stays 0.
        for (size_t i = 0; i < plane; ++i) {
            const uint32_t c = argb[i];
            const uint8_t a = uint8_t(c >> 24), r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
            switch (desc.pageType) {
            case 0:
                d[i] = r;
                d[plane + i] = g;
                d[2 * plane + i] = bl;
                break;
            case 1:
                d[i] = r;
                d[plane + i] = g;
                d[2 * plane + i] = bl;
                d[3 * plane + i] = a;
                break;
            case 2:
                d[i] = a;
                break;
            default:
                d[i] = a ? uint8_t(0x80 | (a >> 1)) : 0;
                break;
            }
        }
    }

    for (size_t i = 0; i < desc.frames.size(); ++i)
        if (!desc.frames[i].hidden)
            writeFrameRecord(b, desc.version, desc.frames[i], placements[i]);
    // Each piece embeds full frame records for its frames, including hidden ones, so a hidden
    // frame's pixels are still reachable through the piece.
    for (const SPieceDesc& p : desc.pieces) {
        b.str(p.name.empty() ? "piece" + std::to_string(p.id) : p.name);
        b.i32(p.id);
        b.i32(p.offsetX);
        b.i32(p.offsetY);
        if (desc.version >= 2) {
            b.i32(p.adjustX);
            b.i32(p.adjustY);
        }
        b.i32(p.columns);
        b.i32(int32_t(p.frameIds.size()));
        for (int32_t id : p.frameIds) {
            // Every id here was found in frameIndex by the earlier check, so operator[] never
            // inserts a new entry.
            const size_t i = frameIndex[id];
            writeFrameRecord(b, desc.version, desc.frames[i], placements[i]);
        }
    }
    // The step counts are only compared here, while writing, so a mismatch still returns false
    // even though out already holds part of the data.
    for (const SStateDesc& s : desc.states) {
        const size_t n = s.imageIds.size();
        if (s.stepOffsets.size() != n || s.durationsMs.size() != n) {
            error = "state " + s.name + ": ids, offsets and durations differ in count";
            return false;
        }
        b.str(s.name);
        b.i32(int32_t(n));
        for (int32_t v : s.imageIds)
            b.i32(v);
        for (int32_t v : s.stepOffsets)
            b.i32(v);
        for (int32_t v : s.durationsMs)
            b.i32(v);
    }
    if (placementsOut)
        *placementsOut = std::move(placements);
    return true;
}

namespace {

// Manifests have always taken hexadecimal ("0x20") and octal numbers too.
bool toInt(const std::string& s, int32_t& v) { return parseInt32(s, v, 0); }

} // namespace

// Lines are numbered from 1 for error messages. Text after a '#' is dropped, and the rest is split
// on whitespace, which also removes a trailing '\r'. New frames, pieces and states are appended to
// whatever desc already holds.
bool parseManifest(const std::string& text, const ImageLoader& loadImage, SPackageDesc& desc, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Caches loaded images by file name, so several frames cut from one sheet load that file only
    // once.
    std::map<std::string, SImage> images;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;)
            t.push_back(w);
        if (t.empty())
            continue;
        size_t k = 1;
        // Returns true when at least n tokens remain from position k onward.
        auto need = [&](size_t n) { return k + n <= t.size(); };
        // Reads the next token as a number and moves past it only on success.
        auto num = [&](int32_t& v) {
            if (!need(1) || !toInt(t[k], v))
                return false;
            ++k;
            return true;
        };
        const std::string& cmd = t[0];
        if (cmd == "version" || cmd == "pagesize" || cmd == "pagetype" || cmd == "padding") {
            int32_t v = 0;
            // The check k != t.size() rejects any extra tokens after the number.
            if (!num(v) || k != t.size())
                return fail(cmd + " needs one number");
            // Padding is added to positions on a page: anything beyond a page's size is a mistake
            // (and would overflow the packing arithmetic).
            if (cmd == "padding" && (v < 0 || v > kMaxPageSize))
                return fail("padding must be 0 to " + std::to_string(kMaxPageSize));
            (cmd == "version" ? desc.version : cmd == "pagesize" ? desc.pageSize : cmd == "pagetype" ? desc.pageType
                                                                                                     : desc.padding) = v;
        } else if (cmd == "frame") {
            SFrameDesc f;
            if (!num(f.id) || !need(1))
                return fail("frame <id> <image> [rect x y w h] [offset x y] [adjust x y] [full w h] [name n] "
                            "[newpage] [hidden]");
            const std::string file = t[k++];
            auto it = images.find(file);
            if (it == images.end()) {
                SImage img;
                std::string why;
                if (!loadImage(file, img, why))
                    return fail("cannot load " + file + ": " + why);
                it = images.emplace(file, std::move(img)).first;
            }
            const SImage& source = it->second;
            // The frame starts as the whole image. Each rect option crops from the original
            // source, so if there are several rects, the last one wins.
            f.image = source;
            while (k < t.size()) {
                const std::string key = t[k++];
                if (key == "rect") {
                    int32_t x, y, w, h;
                    // A rect may reach outside the image, and the crop fills that part with
                    // transparent pixels.
                    if (!num(x) || !num(y) || !num(w) || !num(h) || w < 0 || h < 0)
                        return fail("rect needs x y width height");
                    // A frame must fit a page, so a larger one is refused here, before its
                    // pixels are allocated.
                    if (w > kMaxPageSize || h > kMaxPageSize)
                        return fail("rect width and height must be 0 to " + std::to_string(kMaxPageSize));
                    f.image = source.crop(x, y, w, h);
                } else if (key == "offset") {
                    if (!num(f.offsetX) || !num(f.offsetY))
                        return fail("offset needs x y");
                } else if (key == "adjust") {
                    if (!num(f.adjustX) || !num(f.adjustY))
                        return fail("adjust needs x y");
                } else if (key == "full") {
                    if (!num(f.fullWidth) || !num(f.fullHeight))
                        return fail("full needs width height");
                } else if (key == "name") {
                    if (!need(1))
                        return fail("name needs a word");
                    f.name = t[k++];
                } else if (key == "newpage") {
                    f.newPage = true;
                } else if (key == "hidden") {
                    f.hidden = true;
                } else {
                    return fail("unknown frame option " + key);
                }
            }
            desc.frames.push_back(std::move(f));
        } else if (cmd == "piece") {
            SPieceDesc p;
            if (!num(p.id))
                return fail("piece <id> columns <n> frames <id>... [offset x y] [adjust x y] [name n]");
            while (k < t.size()) {
                const std::string key = t[k++];
                if (key == "columns") {
                    if (!num(p.columns))
                        return fail("columns needs a number");
                } else if (key == "frames") {
                    int32_t id;
                    // Takes ids for as long as the tokens parse as numbers, and the first token
                    // that does not parse is read as the next option. For example, "frames 1 2 3
                    // offset 4 5" gives ids 1, 2 and 3 and then an offset.
                    while (k < t.size() && toInt(t[k], id)) {
                        p.frameIds.push_back(id);
                        ++k;
                    }
                } else if (key == "offset") {
                    if (!num(p.offsetX) || !num(p.offsetY))
                        return fail("offset needs x y");
                } else if (key == "adjust") {
                    if (!num(p.adjustX) || !num(p.adjustY))
                        return fail("adjust needs x y");
                } else if (key == "name") {
                    if (!need(1))
                        return fail("name needs a word");
                    p.name = t[k++];
                } else {
                    return fail("unknown piece option " + key);
                }
            }
            desc.pieces.push_back(std::move(p));
        } else if (cmd == "state") {
            SStateDesc s;
            if (!need(1))
                return fail("state <name> <image id>:<ms>[:<step offset>]...");
            s.name = t[k++];
            std::vector<bool> explicitOffset;
            for (; k < t.size(); ++k) {
                std::vector<std::string> parts;
                std::stringstream ss(t[k]);
                // Splits a step on ':'. "5:100" gives image 5 and 100 ms, and "5:100:-2" adds an
                // explicit step offset of -2.
                for (std::string part; std::getline(ss, part, ':');)
                    parts.push_back(part);
                // The default offset of 1 moves on to the next step.
                int32_t id, ms, off = 1;
                if (parts.size() < 2 || parts.size() > 3 || !toInt(parts[0], id) || !toInt(parts[1], ms) ||
                    (parts.size() == 3 && !toInt(parts[2], off)))
                    return fail("bad step " + t[k] + " (want <image id>:<ms>[:<step offset>])");
                s.imageIds.push_back(id);
                s.durationsMs.push_back(ms);
                s.stepOffsets.push_back(off);
                explicitOffset.push_back(parts.size() == 3);
            }
            // Without an explicit offset the last step loops back to the first.
            if (!s.imageIds.empty() && !explicitOffset.back())
                s.stepOffsets.back() = -int32_t(s.imageIds.size() - 1);
            desc.states.push_back(std::move(s));
        } else {
            return fail("unknown command " + cmd);
        }
    }
    return true;
}

// Pixels are read straight into image.pixels, which is sized from the header before libpng writes
// to it. A row stride of 0 tells libpng that rows are packed tightly, at width*4 bytes.
bool loadPng(const std::string& path, SImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_BGRA; // little-endian words of alpha, red, green, blue
    image = SImage(int32_t(png.width), int32_t(png.height));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// Uses the same byte order as loadPng, so an image saved here loads back unchanged.
bool savePng(const std::string& path, const SImage& image, std::string& error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    return true;
}

// A file that cannot be opened also ends up here, because writing to a stream in a failed state
// fails.
bool writeFile(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    std::ofstream f(path, std::ios::binary);
    if (!f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Opened in binary mode, so line endings are not changed. parseManifest's whitespace split then
// drops any '\r'.
bool readTextFile(const std::string& path, std::string& text, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    return true;
}

} // namespace marrow::tools
