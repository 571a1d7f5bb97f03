// One mesh reader on arbitrary bytes: fuzz_mesh_<kind> is built from this file with MESH_NAME
// set to a file name of that kind, which picks the reader (".bsp" the engine's own, the
// others Assimp through the engine's file adapter).
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "io/IReadFile.h"
#include "scene/CAssimpMeshLoader.h"
#include "scene/IMesh.h"
#include "video/VideoTypes.h"

namespace {

// Assimp's readers run in a child process of the engine, and a child that crashes only costs
// that mesh: the engine sees a failed reader. The child inherits libFuzzer's crash handling,
// though, which would record the contained crash as a finding. In the child, crashes end the
// process quietly instead; what reaches the engine process is still found.
void quietReaderChild() {
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        std::signal(sig, SIG_DFL);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        ::dup2(devNull, STDERR_FILENO);
}

[[maybe_unused]] const int g_childHandler = pthread_atfork(nullptr, nullptr, quietReaderChild);

} // namespace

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
