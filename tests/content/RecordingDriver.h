/*
 * Subclasses the null driver so that each 2D blit, 2D quad and indexed triangle draw is stored in
 * public fields instead of drawn, letting tests compare what sprite code asked for. Blits and
 * quads pile up across calls until clear(). Each triangle draw replaces the stored vertices and
 * indices, and keeps the world transform and the material from the latest setMaterial at that
 * moment.
 */
#pragma once
// The null driver with its 2D and 3D draw calls written down, so tests can check what sprite
// and font code asks the driver to draw.
#include <vector>

#include "video/CVideoNull.h"

namespace marrow::test {

// One draw2DImage call. clipped records only whether a clip rectangle was passed, not its bounds.
struct SBlit {
    kiln::video::ITexture* texture;
    kiln::Pos2i position;
    kiln::Rect2i source;
    bool clipped;
    kiln::video::ArgbColor color;
    bool useAlpha;
};

struct SQuad {
    kiln::video::ITexture* texture;
    kiln::Pos2f corners[4]; // upper-left, upper-right, lower-left, lower-right
    kiln::Rect2i source;
    kiln::video::ArgbColor colors[4]; // upper-left, lower-left, lower-right, upper-right
    bool useAlpha;
};

class CRecordingDriver : public brindle::video::CVideoNull {
public:
    // A fixed 640 x 480 screen size; the tests never read it.
    CRecordingDriver() : CVideoNull(nullptr, kiln::Size2i(640, 480)) {}

    void draw2DImage(kiln::video::ITexture* texture, const kiln::Pos2i& pos, const kiln::Rect2i& source,
                     const kiln::Rect2i* clip, kiln::video::ArgbColor color, bool useAlpha) override {
        blits.push_back({texture, pos, source, clip != nullptr, color, useAlpha});
    }
    void draw2DImageQuad(kiln::video::ITexture* texture, const kiln::Pos2f& ul, const kiln::Pos2f& ur,
                         const kiln::Pos2f& ll, const kiln::Pos2f& lr, const kiln::Rect2i& source,
                         const kiln::video::ArgbColor* colors, bool useAlpha) override {
        // colors starts value-initialised and is filled below, so a null colour pointer is
        // recorded as four opaque white entries.
        SQuad q{texture, {ul, ur, ll, lr}, source, {}, useAlpha};
        for (int i = 0; i < 4; ++i)
            q.colors[i] = colors ? colors[i] : kiln::video::ArgbColor(0xFFFFFFFF);
        quads.push_back(q);
    }
    void drawIndexedTriangleList(const kiln::video::Vertex* v, int32_t vertexCount, const uint16_t* indices,
                                 int32_t triangleCount) override {
        vertices.assign(v, v + vertexCount);
        // Three indices per triangle, so two triangles copy six. Only the latest draw is kept.
        triangleIndices.assign(indices, indices + triangleCount * 3);
        worldAtDraw = getTransform(kiln::video::ETS_WORLD);
        materialAtDraw = material;
    }
    void setMaterial(const kiln::video::Material& m) override {
        material = m;
        // Passing the material on keeps the base driver's own state in step with the copy kept
        // here.
        CVideoNull::setMaterial(m);
    }
    // worldAtDraw and both materials are left as they are; only the recorded draw lists are
    // emptied.
    void clear() {
        blits.clear();
        quads.clear();
        vertices.clear();
        triangleIndices.clear();
    }

    std::vector<SBlit> blits;
    std::vector<SQuad> quads;
    std::vector<kiln::video::Vertex> vertices;
    std::vector<uint16_t> triangleIndices;
    kiln::video::Matrix4 worldAtDraw;
    kiln::video::Material material, materialAtDraw;
};

} // namespace marrow::test
