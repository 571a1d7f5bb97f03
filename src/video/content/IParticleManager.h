#pragma once
#include "core/Strings.h"
#include "video/VideoTypes.h"

namespace kiln::video {

class IParticleState;

// What a particle package asks of whoever keeps its live particles: store a new particle at a
// position, name the surface at a position for impacts, and hear of births.
class IParticleManager {
public:
    virtual ~IParticleManager() = default;
    // Takes the particle's one reference; from now on the manager updates, draws and finally
    // releases it.
    virtual void addParticle(IParticleState* particle, const Vec3f& position) = 0;
    // The surface at a position ("@water", ...), or false for none.
    virtual bool getSurfaceName(const Vec3f& position, stringc& name) = 0;
    // A particle's first update picked this name of its birth list.
    virtual void onBirth(const stringc& name, const Vec3f& position) = 0;
};

} // namespace kiln::video
