#pragma once
// Writes particle packages: marrow-particlepack uses it, and so do the engine's tests, so the
// packages the engine is tested on are the ones game makers get. The effect records are the
// engine's own (video/content/ParticlePackageRecords.h).
#include <cstdint>
#include <string>
#include <vector>

#include "video/content/ParticlePackageRecords.h"

namespace marrow::tools {

using brindle::video::SParticleEffect;

struct SParticlePackageDesc {
    int32_t version = brindle::video::PARTICLE_PACKAGE_VERSION_MAX;
    std::vector<SParticleEffect> effects; // written in this order (the reader sorts them)
};

// Writes the effects in the file layout of desc.version (0 to 8). A version leaves out the
// fields it does not have; before version 3 the wave controllers keep only their base value
// (rounded), before version 4 only the first impact is written. False with a reason when the
// version is out of range.
bool writeParticlePackage(const SParticlePackageDesc& desc, std::vector<uint8_t>& out, std::string& error);

// Reads the text form of a package (see README, "Content tools"): a `version` line, then one
// `effect <name>` ... `end` block per effect with one field per line. Fields not given keep
// the defaults of particleEffectDefaults. Fails with "line N: reason" on an unknown field, a
// bad number, a duplicate effect name or a spawn or impact entry that names no effect.
bool parseParticleText(const std::string& text, SParticlePackageDesc& desc, std::string& error);

// What an effect block starts as: white and opaque, scale 1, one second of life, a constant
// speed controller of 0 and no acceleration.
SParticleEffect particleEffectDefaults(const std::string& name);

} // namespace marrow::tools
