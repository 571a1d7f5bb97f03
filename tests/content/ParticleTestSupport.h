#pragma once
// Particle packages for the tests: effects written as the particle tool's text, built with its
// writer, loaded from memory; a manager that writes down what the package hands it; and a
// small sprite package for the particles to draw with.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ParticlePackageWriter.h"
#include "content/ContentTestSupport.h"
#include "video/content/CParticlePackage.h"
#include "video/content/CParticleState.h"
#include "video/content/IParticleManager.h"

namespace marrow::test {

using marrow::tools::SParticlePackageDesc;

inline SParticlePackageDesc parseEffects(const std::string& text) {
    SParticlePackageDesc desc;
    std::string error;
    EXPECT_TRUE(marrow::tools::parseParticleText(text, desc, error)) << error;
    return desc;
}

inline std::vector<uint8_t> buildParticles(const SParticlePackageDesc& desc) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(marrow::tools::writeParticlePackage(desc, bytes, error)) << error;
    return bytes;
}

// Loads a package from bytes; null when the load fails.
inline brindle::video::CParticlePackage* loadParticles(const std::vector<uint8_t>& bytes) {
    kiln::io::IReadFile* file = memoryFile(bytes, "test.ppk");
    auto* package = new brindle::video::CParticlePackage();
    const bool ok = package->load(file);
    file->drop();
    if (!ok) {
        package->drop();
        return nullptr;
    }
    return package;
}

// Two sprite states: "dot", a 2 x 2 white frame centred on its hotspot, shown for ever, and
// "blink", two frames of 100 ms each that loop.
inline SPackageDesc particleSprites() {
    SPackageDesc desc;
    desc.pageSize = 16;
    desc.frames = {frame(1, SImage(2, 2, 0xFFFFFFFFu), -1, -1), frame(2, SImage(2, 2, 0xFF808080u), -1, -1)};
    desc.states = {state("dot", {1}, {0}, {-1}), state("blink", {1, 2}, {1, -1}, {100, 100})};
    return desc;
}

// Keeps what the package hands over; answers surface queries from `surface` ("" for none).
class CRecordingManager : public kiln::video::IParticleManager {
public:
    struct SAdded {
        kiln::video::IParticleState* particle;
        kiln::video::Vec3f position;
    };
    ~CRecordingManager() override { releaseAll(); }

    void addParticle(kiln::video::IParticleState* particle, const kiln::video::Vec3f& position) override {
        added.push_back({particle, position});
    }
    bool getSurfaceName(const kiln::video::Vec3f&, kiln::stringc& name) override {
        ++surfaceQueries;
        name = surface;
        return !surface.empty();
    }
    void onBirth(const kiln::stringc& name, const kiln::video::Vec3f& position) override {
        births.push_back(name);
        birthPositions.push_back(position);
    }
    // The effect names of the particles handed over, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const SAdded& a : added)
            out.push_back(a.particle->getEffectName());
        return out;
    }
    void releaseAll() {
        for (SAdded& a : added)
            a.particle->release();
        added.clear();
    }

    std::vector<SAdded> added;
    std::string surface;
    int surfaceQueries = 0;
    std::vector<std::string> births;
    std::vector<kiln::video::Vec3f> birthPositions;
};

} // namespace marrow::test
