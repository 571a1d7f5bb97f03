#pragma once
#include <cstdint>
#include <vector>

#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln::io {
class IReadFile;
}

namespace kiln::video {

class IParticleManager;
class IParticleState;
class ISpritePackage;

// A loaded particle package: named effect definitions. It makes particles of them, drawn
// through an attached sprite package and handed to the particle manager its owner sets.
// Cached and owned by the video driver (getParticlePackage).
class IParticlePackage : public IUnknown {
public:
    virtual bool load(io::IReadFile* file) = 0;
    // Effect names, sorted (byte order, a prefix before the longer name).
    virtual const std::vector<stringc>& getEffectNames() const = 0;
    // Every name that any effect's birth list holds, each once, in file order.
    virtual const std::vector<stringc>& getBirthNames() = 0;
    // The package keeps a reference to the sprite package its particles draw with.
    virtual void attachSpritePackage(ISpritePackage* sprites) = 0;
    // A new particle (one reference, the caller's) or null: unknown effect, no sprite package,
    // or the package's live particles at their limit.
    virtual IParticleState* createParticle(const stringc& effect) = 0;
    // Takes a particle off the live list (its release does this).
    virtual void removeParticle(IParticleState* particle) = 0;
    // A number the owner keeps with the package; the package does not use it.
    virtual void setNumber(int32_t number) = 0;
    virtual IParticleManager* getParticleManager() const = 0;
    // Whether an effect of that name exists and its detail level is not above the package's.
    virtual bool maySpawn(const stringc& effect) const = 0;

    // Set by the owner; null stops spawning (particles still live and end).
    virtual void setParticleManager(IParticleManager* manager) = 0;
    virtual int32_t getNumber() const = 0;
    // Effects above this detail level are not spawned (default: all are).
    virtual void setDetailLevel(int32_t level) = 0;
    virtual int32_t getDetailLevel() const = 0;
    // The most particles of this package alive at once; creating more gives null.
    virtual void setParticleLimit(int32_t limit) = 0;
    virtual int32_t getParticleLimit() const = 0;
    virtual int32_t getLiveParticleCount() const = 0;
};

} // namespace kiln::video
