#pragma once
// Value types shared by the video driver, 2D content, the GUI and the 3D scene.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Math2D.h"

namespace kiln::video {

// One 32-bit word: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
struct ArgbColor {
    uint32_t color = 0;

    constexpr ArgbColor() = default;
    constexpr ArgbColor(uint32_t c) : color(c) {} // NOLINT: colours are passed as plain words everywhere
    constexpr ArgbColor(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
        : color(((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF)) {}

    constexpr uint32_t getAlpha() const { return color >> 24; }
    constexpr uint32_t getRed() const { return (color >> 16) & 0xFF; }
    constexpr uint32_t getGreen() const { return (color >> 8) & 0xFF; }
    constexpr uint32_t getBlue() const { return color & 0xFF; }
    constexpr void setAlpha(uint32_t a) { color = (color & 0x00FFFFFF) | ((a & 0xFF) << 24); }
    constexpr void setRed(uint32_t r) { color = (color & 0xFF00FFFF) | ((r & 0xFF) << 16); }
    constexpr void setGreen(uint32_t g) { color = (color & 0xFFFF00FF) | ((g & 0xFF) << 8); }
    constexpr void setBlue(uint32_t b) { color = (color & 0xFFFFFF00) | (b & 0xFF); }

    // 16-bit A1R5G5B5: the top five bits of each channel, bit 15 set when alpha is non-zero.
    constexpr uint16_t toA1R5G5B5() const {
        return uint16_t((getAlpha() ? 0x8000 : 0) | ((getRed() >> 3) << 10) | ((getGreen() >> 3) << 5) |
                        (getBlue() >> 3));
    }
    // Each 5-bit channel times 8; alpha 0xFF when bit 15 is set, else 0.
    static constexpr ArgbColor fromA1R5G5B5(uint16_t c) {
        return ArgbColor((c & 0x8000) ? 0xFF : 0, ((c >> 10) & 0x1F) << 3, ((c >> 5) & 0x1F) << 3, (c & 0x1F) << 3);
    }
    static constexpr ArgbColor fromR5G6B5(uint16_t c) {
        return ArgbColor(0xFF, ((c >> 11) & 0x1F) << 3, ((c >> 5) & 0x3F) << 2, (c & 0x1F) << 3);
    }

    constexpr bool operator==(const ArgbColor&) const = default;
};

// Four floats in 0..1.
struct FloatColor {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr FloatColor() = default;
    constexpr FloatColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr FloatColor(ArgbColor c)
        : r(c.getRed() * 0.003921569f), g(c.getGreen() * 0.003921569f), b(c.getBlue() * 0.003921569f),
          a(c.getAlpha() * 0.003921569f) {}

    ArgbColor toArgb() const {
        auto ch = [](float v) { return uint32_t(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255.f)); };
        return ArgbColor(ch(a), ch(r), ch(g), ch(b));
    }
    constexpr bool operator==(const FloatColor&) const = default;
};

struct Vec3f {
    float x = 0, y = 0, z = 0;

    constexpr Vec3f() = default;
    constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3f operator+(const Vec3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3f operator-(const Vec3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3f operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3f operator-() const { return {-x, -y, -z}; }
    constexpr float dot(const Vec3f& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vec3f cross(const Vec3f& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float getLength() const { return std::sqrt(dot(*this)); }
    Vec3f normalized() const {
        float l = getLength();
        return l > 0 ? *this * (1.f / l) : *this;
    }
    constexpr bool operator==(const Vec3f&) const = default;
};

// Axis-aligned box, for draw3DBox and the scene's bounding boxes.
struct Box3f {
    Vec3f minEdge, maxEdge;
};

// 4x4 matrix of 16 floats, identity on construction. Row-vector convention (a point is
// transformed as p * M), translation in elements 12, 13, 14; the same memory is a
// column-major matrix for column vectors, so it goes to GL unchanged.
struct Matrix4 {
    float m[16];

    Matrix4() { makeIdentity(); }
    Matrix4& makeIdentity() {
        std::memset(m, 0, sizeof(m));
        m[0] = m[5] = m[10] = m[15] = 1.f;
        return *this;
    }
    bool isIdentity() const { return *this == Matrix4(); }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }
    bool operator==(const Matrix4& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }

    // this * o: applies this first, then o.
    Matrix4 operator*(const Matrix4& o) const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += (*this)(i, k) * o(k, j);
                r(i, j) = s;
            }
        return r;
    }

    Matrix4& setTranslation(const Vec3f& t) {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
        return *this;
    }
    Vec3f getTranslation() const { return {m[12], m[13], m[14]}; }
    Matrix4& setScale(const Vec3f& s) {
        m[0] = s.x;
        m[5] = s.y;
        m[10] = s.z;
        return *this;
    }
    // Rotation in radians about X, then Y, then Z.
    Matrix4& setRotationRadians(const Vec3f& r) {
        const double cr = std::cos(r.x), sr = std::sin(r.x), cp = std::cos(r.y), sp = std::sin(r.y);
        const double cy = std::cos(r.z), sy = std::sin(r.z);
        m[0] = float(cp * cy);
        m[1] = float(cp * sy);
        m[2] = float(-sp);
        const double srsp = sr * sp, crsp = cr * sp;
        m[4] = float(srsp * cy - cr * sy);
        m[5] = float(srsp * sy + cr * cy);
        m[6] = float(sr * cp);
        m[8] = float(crsp * cy + sr * sy);
        m[9] = float(crsp * sy - sr * cy);
        m[10] = float(cr * cp);
        return *this;
    }
    Matrix4& setRotationDegrees(const Vec3f& d) {
        constexpr float k = 3.14159265358979f / 180.f;
        return setRotationRadians(d * k);
    }

    Vec3f transformPoint(const Vec3f& p) const {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
    Vec3f rotateVector(const Vec3f& p) const {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
                p.x * m[2] + p.y * m[6] + p.z * m[10]};
    }

    bool getInverse(Matrix4& out) const;
    Matrix4 getTransposed() const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r(i, j) = (*this)(j, i);
        return r;
    }

    // Left-handed projection and view matrices (the scene's convention: +z into the screen).
    Matrix4& buildProjectionMatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
    Matrix4& buildProjectionMatrixOrthoLH(float width, float height, float zNear, float zFar);
    Matrix4& buildCameraLookAtMatrixLH(const Vec3f& position, const Vec3f& target, const Vec3f& up);
};

// Vertex of the 3D and 2D triangle operations.
struct Vertex {
    Vec3f pos;
    Vec3f normal;
    ArgbColor color; // left as the caller sets it
    float u = 0, v = 0;

    Vertex() = default;
    Vertex(const Vec3f& p, const Vec3f& n, ArgbColor c, float u_, float v_) : pos(p), normal(n), color(c), u(u_), v(v_) {}
};

// Vertex with a second texture coordinate pair (lightmaps, post-processing).
struct Vertex2T {
    Vec3f pos;
    Vec3f normal;
    ArgbColor color;
    float u = 0, v = 0;
    float u2 = 0, v2 = 0;

    Vertex2T() = default;
    Vertex2T(const Vec3f& p, const Vec3f& n, ArgbColor c, float u_, float v_, float u2_, float v2_)
        : pos(p), normal(n), color(c), u(u_), v(v_), u2(u2_), v2(v2_) {}
};

enum ColorFormat : uint32_t {
    ECF_A1R5G5B5 = 0,
    ECF_R5G6B5 = 1,
    ECF_R8G8B8 = 2, // bytes in memory: red, green, blue
    ECF_A8R8G8B8 = 0x08101800, // one ArgbColor per pixel
};

enum TextureCreationFlag : uint32_t {
    ETCF_ALWAYS_16_BIT = 1,
    ETCF_ALWAYS_32_BIT = 2,
    ETCF_OPTIMIZED_FOR_QUALITY = 4,
    ETCF_OPTIMIZED_FOR_SPEED = 8,
    ETCF_CREATE_MIP_MAPS = 16,
};

enum DriverFeature : int {
    EVDF_RENDER_TO_TARGET = 0,
    EVDF_HARDWARE_TL = 1,
    EVDF_MULTITEXTURE = 2,
    EVDF_BILINEAR_FILTER = 3,
    EVDF_MIP_MAP = 4,
    EVDF_MIP_MAP_AUTO_UPDATE = 5,
    EVDF_STENCIL_BUFFER = 6,
    EVDF_VERTEX_SHADER_1_1 = 7,
    EVDF_VERTEX_SHADER_2_0 = 8,
    EVDF_VERTEX_SHADER_3_0 = 9,
    EVDF_PIXEL_SHADER_1_1 = 10,
    EVDF_PIXEL_SHADER_1_2 = 11,
    EVDF_PIXEL_SHADER_1_3 = 12,
    EVDF_PIXEL_SHADER_1_4 = 13,
    EVDF_PIXEL_SHADER_2_0 = 14,
    EVDF_PIXEL_SHADER_3_0 = 15,
};

enum TransformState : int {
    ETS_VIEW = 0,
    ETS_WORLD = 1,
    ETS_PROJECTION = 2,
    ETS_COUNT = 3,
};

// A light of the 3D scene; the driver keeps a list of them and hands them on.
struct DynamicLight {
    enum Type : int { POINT = 0, DIRECTIONAL = 1 };
    FloatColor ambientColor{0, 0, 0, 1};
    FloatColor diffuseColor{1, 1, 1, 1};
    FloatColor specularColor{1, 1, 1, 1};
    Vec3f position;
    Vec3f direction{0, 0, 1};
    float radius = 100.f;
    bool castShadows = true;
    Type type = POINT;
};

// Handles of the backend for code that must reach it directly.
struct SExposedVideoData {
    void* context = nullptr; // GL: the SDL_GLContext
    void* device = nullptr;  // unused by the GL driver
    void* window = nullptr;  // SDL_Window*
};

} // namespace kiln::video
