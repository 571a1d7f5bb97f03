#pragma once
// Small mesh files for the scene tests. OBJ, 3DS and X come from Assimp's exporters; MD2, MS3D
// and Quake 3 BSP have no exporter, so they are written here byte by byte. Each holds one
// square of side 20 centred on the line of sight of a camera at the origin looking along +z,
// 50 units away, facing the camera, with texture coordinates 0..1 and a white material.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scenetest {

// Writes the square with Assimp's exporter ("obj", "3ds", "x") to path; true on success.
bool exportSquare(const std::string& formatId, const std::string& path);

std::vector<uint8_t> md2Square();
std::vector<uint8_t> ms3dSquare();
std::vector<uint8_t> bspSquare();

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> data;
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void patch32(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            data[at + size_t(k)] = uint8_t(v >> (8 * k));
    }
    size_t size() const { return data.size(); }
};

} // namespace scenetest
