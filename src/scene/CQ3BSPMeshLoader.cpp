/*
 * Parses a Quake 3 IBSP version 46 map, read whole into memory, into a CMesh. The header's lump
 * directory is checked against the file size. Then each polygon or mesh face appends its vertices
 * to a buffer for its texture, and its mesh-vertex indices, which count from the face's first
 * vertex, are rebased onto that buffer. A buffer is finished (box computed, handed to the mesh)
 * when it would outgrow 16-bit indices or after the last face. Buffers with no triangles are
 * dropped.
 */
#include "scene/CQ3BSPMeshLoader.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "core/ILogger.h"
#include "io/IReadFile.h"
#include "scene/CMesh.h"

namespace brindle::scene {

using kiln::video::Vec3f;

namespace {

constexpr int kLumpCount = 17;
constexpr int kVertexLump = 10, kMeshVertLump = 11, kFaceLump = 13;
// A 4-byte magic and a 4-byte version, then 17 entries of offset and length at 8 bytes each: 8 +
// 17 * 8 = 144 bytes.
constexpr size_t kHeaderSize = 8 + kLumpCount * 8;
// The loader reads position at byte 0, texture coordinates at 12, normal at 28 and colour at 40 of
// each 44-byte vertex; bytes 20 to 27 are skipped.
constexpr size_t kVertexSize = 44, kFaceSize = 104;
constexpr int kPolygonFace = 1, kMeshFace = 3;

// Assembled byte by byte as little-endian, so neither host byte order nor alignment matters.
int32_t readI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
float readF32(const uint8_t* p) {
    const uint32_t v = uint32_t(readI32(p));
    float f;
    std::memcpy(&f, &v, 4);
    // NaN and infinity become 0 so vertex data stays finite for the bounding boxes.
    return std::isfinite(f) ? f : 0.f;
}

struct SLump {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Returns null so each failing check can end with return fail(...).
kiln::scene::IAnimatedMesh* fail(const char* name, const char* why) {
    kiln::logText((std::string("Could not load mesh, ") + why).c_str(), name, kiln::ELL_ERROR);
    return nullptr;
}

} // namespace

kiln::scene::IAnimatedMesh* loadQ3BSPMesh(kiln::io::IReadFile* file) {
    const char* name = file->getFileName();
    const int32_t fileSize = file->getSize();
    if (fileSize < int32_t(kHeaderSize))
        return fail(name, "the map file is too small");
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    if (!file->seek(0) || file->read(bytes.data(), fileSize) != fileSize)
        return fail(name, "the map file could not be read");
    if (std::memcmp(bytes.data(), "IBSP", 4) != 0 || readI32(bytes.data() + 4) != 46)
        return fail(name, "the file is no Quake 3 map (IBSP version 46)");

    SLump lumps[kLumpCount];
    for (int i = 0; i < kLumpCount; ++i) {
        const int32_t offset = readI32(bytes.data() + 8 + i * 8);
        const int32_t length = readI32(bytes.data() + 12 + i * 8);
        // The sum is taken in 64 bits so that, for example, offset 2147483647 with length 1 cannot
        // overflow and pass.
        if (offset < 0 || length < 0 || int64_t(offset) + length > fileSize)
            return fail(name, "a lump of the map lies outside the file");
        lumps[i] = {bytes.data() + offset, size_t(length)};
    }
    // Integer division drops any trailing partial record.
    const size_t vertexCount = lumps[kVertexLump].size / kVertexSize;
    const size_t meshVertCount = lumps[kMeshVertLump].size / 4;
    const size_t faceCount = lumps[kFaceLump].size / kFaceSize;

    // One buffer per texture; a buffer that would pass 16-bit indices is closed and a new one
    // started.
    auto* mesh = new CMesh();
    std::map<int32_t, CMeshBuffer*> open;
    for (size_t f = 0; f < faceCount; ++f) {
        const uint8_t* face = lumps[kFaceLump].data + f * kFaceSize;
        const int32_t texture = readI32(face);
        const int32_t type = readI32(face + 8);
        const int32_t firstVertex = readI32(face + 12);
        const int32_t faceVertices = readI32(face + 16);
        const int32_t firstMeshVert = readI32(face + 20);
        const int32_t meshVerts = readI32(face + 24);
        // Other face kinds (patches, billboards) are skipped.
        if (type != kPolygonFace && type != kMeshFace)
            continue;
        if (firstVertex < 0 || faceVertices <= 0 || size_t(firstVertex) + size_t(faceVertices) > vertexCount ||
            faceVertices > 65535 || firstMeshVert < 0 || meshVerts < 3 ||
            size_t(firstMeshVert) + size_t(meshVerts) > meshVertCount)
            continue;

        // The first face seen for a texture inserts a null entry, which the code below replaces
        // with a new buffer.
        CMeshBuffer*& buffer = open[texture];
        // Example: a buffer with 65000 vertices and a 600-vertex face reaches 65600 > 65535, so it
        // is finished and a fresh one started. Since one face has at most 65535 vertices, base +
        // index always fits uint16_t.
        if (buffer && buffer->vertices.size() + size_t(faceVertices) > 65535) {
            buffer->recalculateBoundingBox();
            mesh->addMeshBuffer(buffer);
            buffer = nullptr;
        }
        if (!buffer)
            buffer = new CMeshBuffer();
        const size_t base = buffer->vertices.size();
        for (int32_t v = 0; v < faceVertices; ++v) {
            const uint8_t* p = lumps[kVertexLump].data + (size_t(firstVertex) + size_t(v)) * kVertexSize;
            kiln::video::Vertex vertex;
            // File y and z are swapped to match the scene's axes; the normal gets the same swap.
            vertex.pos = Vec3f(readF32(p), readF32(p + 8), readF32(p + 4));
            vertex.u = readF32(p + 12);
            vertex.v = readF32(p + 16);
            vertex.normal = Vec3f(readF32(p + 28), readF32(p + 36), readF32(p + 32));
            vertex.color = kiln::video::ArgbColor(p[43], p[40], p[41], p[42]);
            buffer->vertices.push_back(vertex);
        }
        // A trailing group of fewer than three mesh vertices is ignored.
        for (int32_t i = 0; i + 2 < meshVerts; i += 3) {
            int32_t index[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                index[k] = readI32(lumps[kMeshVertLump].data + (size_t(firstMeshVert) + size_t(i + k)) * 4);
                inside = inside && index[k] >= 0 && index[k] < faceVertices;
            }
            // A triangle with any index outside the face's own vertices is dropped whole; its
            // vertices remain in the buffer.
            if (!inside)
                continue;
            for (int k = 0; k < 3; ++k)
                buffer->indices.push_back(uint16_t(base + size_t(index[k])));
        }
    }
    for (auto& [texture, buffer] : open) {
        if (!buffer)
            continue;
        // A buffer whose faces produced no valid triangle is released.
        if (buffer->indices.empty()) {
            buffer->drop();
            continue;
        }
        buffer->recalculateBoundingBox();
        mesh->addMeshBuffer(buffer);
    }
    // The new CMesh still holds its only reference, so it is dropped before failing.
    if (mesh->getMeshBufferCount() == 0) {
        mesh->drop();
        return fail(name, "the map holds no polygon faces");
    }
    // Every buffer's box was already computed when it was added, which this merge needs.
    mesh->recalculateBoundingBox();
    return new CAnimatedMesh(mesh);
}

} // namespace brindle::scene
