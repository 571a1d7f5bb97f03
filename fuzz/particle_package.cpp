// Feeds arbitrary bytes to the particle package loader, then plays every effect of a loaded
// package for a few dozen frames through the engine's particle manager (spawns, bursts,
// impacts on a surface and without one, bounces), drawing nothing.
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/IReadFile.h"
#include "video/content/CParticleManager.h"
#include "video/content/CParticlePackage.h"
#include "video/content/CSpritePackage.h"
#include "video/content/IParticleState.h"

namespace {

kiln::io::IReadFile* memoryFile(const uint8_t* data, size_t size, const char* name) {
    auto* copy = new uint8_t[size + 1];
    if (size)
        std::memcpy(copy, data, size);
    return kiln::io::createMemoryReadFile(copy, int32_t(size), name, true);
}

// A sprite package without pages whose one state, "dot", has no steps: particles of any
// effect get a sprite state, and drawing them is a no-op.
brindle::video::CSpritePackage* spritePackage() {
    std::vector<uint8_t> bytes(28, 0);
    bytes[24] = 1; // one state
    for (char c : std::string("dot"))
        bytes.push_back(uint8_t(c));
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0});
    kiln::io::IReadFile* file = memoryFile(bytes.data(), bytes.size(), "fuzz.spr");
    auto* package = new brindle::video::CSpritePackage(nullptr, 0);
    package->load(file, "fuzz.spr");
    file->drop();
    return package;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    static brindle::video::CSpritePackage* sprites = spritePackage();
    kiln::io::IReadFile* file = memoryFile(data, size, "fuzz.ppk");
    auto* package = new brindle::video::CParticlePackage();
    if (package->load(file)) {
        package->attachSpritePackage(sprites);
        package->setParticleLimit(2000);
        package->setRandomSeed(uint32_t(size));
        (void)package->getBirthNames();
        brindle::video::CParticleManager manager;
        int query = 0;
        manager.setSurfaceQuery([&](const kiln::video::Vec3f&, kiln::stringc& name) {
            name = ++query % 2 ? "@water" : "";
            return !name.empty();
        });
        package->setParticleManager(&manager);
        for (const kiln::stringc& name : package->getEffectNames()) {
            const int64_t id = manager.start(package, name, kiln::video::Vec3f(10.f, 20.f, 0.f));
            for (int frame = 0; frame < 30 && manager.getCount(); ++frame) {
                manager.update(frame % 7 ? 1.f / 60.f : 0.25f);
                manager.draw();
            }
            if (kiln::video::IParticleState* p = package->createParticle(name)) {
                kiln::video::Vec3f at;
                for (int i = 0; i < 3 && p->bounce(at, kiln::video::Vec3f(0.f, -1.f, 0.f)); ++i) {
                }
                p->release();
            }
            manager.stop(id);
            manager.clear();
        }
        package->setParticleManager(nullptr);
    }
    package->drop();
    file->drop();
    return 0;
}
