#pragma once
#include <cstdint>

#include "core/IUnknown.h"
#include "core/Math2D.h"
#include "core/Strings.h"
#include "video/VideoTypes.h"

namespace kiln::video {

// One live particle of an effect: a sprite state, a velocity, a colour and a scale that move
// from birth to death values over its lifetime, and an emitter that spawns further particles.
class IParticleState : public IUnknown {
public:
    // Gives back the sprite state, takes the particle off its package's live list and drops
    // the creator's reference: the particle is gone afterwards.
    virtual void release() = 0;
    // Advances by dt seconds and moves position by the velocity. False once the particle has
    // ended (its impacts have then been spawned); the owner releases it.
    virtual bool update(float dt, Vec3f& position) = 0;
    virtual void draw(const Pos2f& position, float sizeFactor) = 0;
    // Only particles of effects with the shadow flag draw one: black, alpha scaled by alphaFactor.
    virtual void drawShadow(const Pos2f& position, float sizeFactor, float alphaFactor) = 0;
    // The sprite at a position, unrotated, with the current scale and colour.
    virtual void drawPlain(const Pos2f& position) = 0;
    virtual Vec3f& getVelocity() = 0;
    // Reflects the velocity about the surface normal and scales it by the bounce factor. False
    // when that was one bounce too many (the impacts have then been spawned).
    virtual bool bounce(const Vec3f& position, const Vec3f& normal) = 0;
    virtual void addVelocity(const Vec3f& v) = 0;
    virtual void setVelocity(const Vec3f& v) = 0;
    virtual const stringc& getEffectName() const = 0;
    // The first name of the effect's sprite list ("" when the list is empty).
    virtual const stringc& getSpriteName() const = 0;
    virtual ArgbColor getColor() const = 0;
    virtual float getScale() const = 0;
    virtual bool getReportFlag() const = 0;
    virtual float getWeight() const = 0;
    virtual int32_t getDetailLevel() const = 0;
};

} // namespace kiln::video
