// One mesh reader on arbitrary bytes: fuzz_mesh_<kind> is built from this file with MESH_NAME
// set to a file name of that kind, which picks the reader (".bsp" the engine's own, the
// others Assimp through the engine's file adapter).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QuietChildProcess.h"
#include "io/IReadFile.h"
#include "scene/CAssimpMeshLoader.h"
#include "scene/IMesh.h"
#include "video/VideoTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* copy = new uint8_t[size ? size : 1];
    if (size)
        std::memcpy(copy, data, size);
    kiln::io::IReadFile* file = kiln::io::createMemoryReadFile(copy, int32_t(size), MESH_NAME, true);
    if (kiln::scene::IAnimatedMesh* mesh = brindle::scene::loadMeshFile(file, nullptr)) {
        // Walk every index into its vertices so a wrong count shows up under the sanitizer.
        kiln::scene::IMesh* frame = mesh->getMesh(0);
        volatile float sum = 0;
        for (int32_t b = 0; b < frame->getMeshBufferCount(); ++b) {
            const kiln::scene::IMeshBuffer* mb = frame->getMeshBuffer(b);
            const auto* vertices = static_cast<const kiln::video::Vertex*>(mb->getVertices());
            for (int32_t i = 0; i < mb->getIndexCount(); ++i) {
                if (mb->getIndices()[i] >= mb->getVertexCount())
                    __builtin_trap();
                sum += vertices[mb->getIndices()[i]].pos.x;
            }
        }
        mesh->drop();
    }
    file->drop();
    return 0;
}
