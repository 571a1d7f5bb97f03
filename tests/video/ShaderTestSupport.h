#pragma once
// Helpers of the shader material tests: a constant callback that records its calls and sets
// registers and names, and a full-screen quad drawn with a material type.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "video/CImage.h"
#include "VideoTestSupport.h"

namespace videotest {

// Sets the constants it holds each time the material is set.
class RecordingCallback : public IShaderConstantSetCallBack {
public:
    struct Constant {
        bool pixel = true;
        int reg = -1;          // by register when >= 0
        std::string name;      // by name otherwise
        std::vector<float> values;
    };
    std::vector<Constant> constants;
    int calls = 0;
    int32_t lastUserData = -1;
    std::vector<bool> byNameResults;

    void pixelRegister(int reg, std::vector<float> v) { constants.push_back({true, reg, "", std::move(v)}); }
    void vertexRegister(int reg, std::vector<float> v) { constants.push_back({false, reg, "", std::move(v)}); }
    void pixelName(const std::string& n, std::vector<float> v) { constants.push_back({true, -1, n, std::move(v)}); }
    void vertexName(const std::string& n, std::vector<float> v) { constants.push_back({false, -1, n, std::move(v)}); }

    void onSetConstants(IMaterialRendererServices* services, int32_t userData) override {
        ++calls;
        lastUserData = userData;
        byNameResults.clear();
        for (const Constant& c : constants) {
            const int32_t count = int32_t((c.values.size() + 3) / 4);
            std::vector<float> padded(c.values);
            padded.resize(size_t(count) * 4, 0.f);
            if (c.reg >= 0) {
                if (c.pixel)
                    services->setPixelShaderConstant(padded.data(), c.reg, count);
                else
                    services->setVertexShaderConstant(padded.data(), c.reg, count);
            } else {
                byNameResults.push_back(c.pixel ? services->setPixelShaderConstant(c.name.c_str(), padded.data(), count)
                                                : services->setVertexShaderConstant(c.name.c_str(), padded.data(),
                                                                                    count));
            }
        }
    }
};

// A texture of one colour.
inline ITexture* solidTexture(IVideoDriver* driver, const char* name, ArgbColor color, Size2i size = Size2i(8, 8)) {
    brindle::video::CImage image(ECF_A8R8G8B8, size);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.setPixel(x, y, color);
    driver->setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
    return driver->addTexture(name, &image);
}

// Draws a quad over the whole viewport (identity transforms) with the material type and the
// textures (stage 0, and stage 1 when given), white vertices, and returns the colour at the
// centre without its alpha.
inline uint32_t drawQuad(GLWindow& window, int32_t type, ITexture* texture, ArgbColor vertexColor = 0xFFFFFFFF,
                         ArgbColor clear = 0xFF000000, ITexture* texture2 = nullptr) {
    CVideoOpenGL* d = window.driver;
    d->beginScene(true, true, clear);
    for (TransformState t : {ETS_WORLD, ETS_VIEW, ETS_PROJECTION})
        d->setTransform(t, Matrix4());
    Material m;
    m.materialType = type;
    m.texture1 = texture;
    m.texture2 = texture2;
    m.lighting = false;
    m.backfaceCulling = false;
    m.zBuffer = false;
    d->setMaterial(m);
    const Vertex v[4] = {Vertex(Vec3f(-1, 1, 0.5f), Vec3f(0, 0, 1), vertexColor, 0, 0),
                         Vertex(Vec3f(1, 1, 0.5f), Vec3f(0, 0, 1), vertexColor, 1, 0),
                         Vertex(Vec3f(1, -1, 0.5f), Vec3f(0, 0, 1), vertexColor, 1, 1),
                         Vertex(Vec3f(-1, -1, 0.5f), Vec3f(0, 0, 1), vertexColor, 0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    d->drawIndexedTriangleList(v, 4, indices, 2);
    const Size2i size = d->getScreenSize();
    const uint32_t pixel = window.pixel(size.width / 2, size.height / 2) & 0xFFFFFF;
    d->endScene();
    return pixel;
}

inline bool nearColor(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace videotest
