// A particle's life: wave controllers, colour and scale over the lifetime, emission rounds
// and bursts, impacts with surface conditions, bounces, births and the package's limits.
#include <cmath>

#include <gtest/gtest.h>

#include "content/ParticleTestSupport.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::video::CParticlePackage;
using brindle::video::CParticleState;
using brindle::video::CSpritePackage;
using brindle::video::SParticleWaveDef;
using brindle::video::SParticleWaveState;

namespace {

// Each test builds a sprite package; a particle package is made by make or by hand, and spawned
// particles and births go to the recording manager.
class ParticleLife : public ::testing::Test {
protected:
    // Releases the held particles first, then the manager's, then drops the particle package and
    // finally the sprites.
    void TearDown() override {
        for (CParticleState* p : own)
            p->release();
        manager.releaseAll();
        // Stays null when a test loads no package; sprites always exist, since the member
        // initializer builds them.
        if (package)
            package->drop();
        sprites->drop();
    }

    // Loads the text, attaches the sprites and the manager, and fixes the seed at 12345 for the
    // random draws.
    CParticlePackage& make(const std::string& text) {
        package = loadParticles(buildParticles(parseEffects(text)));
        EXPECT_NE(package, nullptr);
        package->attachSpritePackage(sprites);
        package->setParticleManager(&manager);
        package->setRandomSeed(12345);
        return *package;
    }

    // A particle the test holds and releases itself.
    CParticleState& start(const char* effect) {
        // createParticle returns the interface; the cast reaches the state's getters, and own
        // makes TearDown release it.
        auto* p = static_cast<CParticleState*>(package->createParticle(effect));
        EXPECT_NE(p, nullptr) << effect;
        own.push_back(p);
        return *p;
    }

    // Updates n times by dt; the number of updates after which the particle was still alive.
    int run(CParticleState& p, int n, float dt) {
        // The position is shared by all n updates and starts at the origin.
        Vec3f position;
        // Returns the index of the update that reported the end, so 0 means it ended on the first
        // update, and returns n if it lived through all of them.
        for (int i = 0; i < n; ++i)
            if (!p.update(dt, position))
                return i;
        return n;
    }

    // Built by the member initializer before any test body, so every test has sprites, including
    // those that build packages by hand.
    CSpritePackage* sprites = loadPackage(buildPackage(particleSprites()));
    CParticlePackage* package = nullptr;
    CRecordingManager manager;
    std::vector<CParticleState*> own;
};

} // namespace

// Each case is a wave with base 2 and frequency 1, advanced by steps of 0.25 s, whose value is 2
// times the shape at x = t + phase; mode 1 makes it positive, mode 2 raises negatives to 0, and
// mode 7 and type 8 show how unknown values behave.
TEST(ParticleWave, ValueByTypeModeAndTime) {
    // Computed in double and narrowed, so the exponential cases compare against float values of e.
    const float e = float(std::exp(1.0));
    struct SCase {
        int32_t type, mode;
        float phase;
        int steps; // of 0.25 s each
        float want;
    };
    // Base 2, frequency 1: x = t + phase.
    const SCase cases[] = {
        {0, 0, 0.f, 3, 2.f},           // constant
        {1, 0, 0.f, 2, 1.f},           // linear at x 0.5
        {1, 0, -1.f, 2, -1.f},         // x -0.5, kept
        {1, 1, -1.f, 2, 1.f},          // turned positive
        {1, 2, -1.f, 2, 0.f},          // raised to 0
        {1, 7, -1.f, 2, -1.f},         // unknown modes keep it
        {2, 0, float(M_PI / 2) - 0.5f, 2, 2.f}, // sine at pi/2
        {3, 0, 0.f, 1, 1.f},           // triangle at 0.25: 0.5
        {3, 0, 0.f, 4, 0.f},           // at 1: 0
        {3, 0, 0.f, 5, -1.f},          // at 1.25: -0.5
        {3, 1, 0.f, 5, 1.f},
        {3, 0, 0.f, 6, -2.f},          // at 1.5: -1
        {3, 0, 0.f, 10, 2.f},          // at 2.5: 1
        {3, 0, -2.f, 2, 2.f},          // at -1.5, a period below 0.5: 1
        {4, 0, 0.f, 1, 2.f},           // square at 0.25
        {4, 0, 0.f, 3, -2.f},          // at 0.75
        {4, 2, 0.f, 3, 0.f},
        {5, 0, 0.f, 1, 8.f},           // impulse: a start from exactly 0 gives 1/dt
        {5, 0, 0.f, 2, 0.f},           // no integer crossed
        {5, 0, 0.f, 4, -8.f},          // crosses 1 (odd)
        {5, 2, 0.f, 4, 0.f},
        {5, 0, 0.f, 8, 8.f},           // crosses 2
        {6, 0, 0.f, 4, 2.f * e},       // e^1
        {7, 0, 0.f, 4, 2.f / e},       // e^-1
        {8, 0, 0.f, 4, 0.f},           // unknown type
    };
    for (const SCase& c : cases) {
        // The state keeps a pointer to def, which lives only for this pass of the loop, as long as
        // w does.
        const SParticleWaveDef def{2.f, 1.f, c.phase, c.type, c.mode};
        SParticleWaveState w;
        w.def = &def;
        float value = 0.f;
        for (int i = 0; i < c.steps; ++i)
            value = w.advance(0.25f);
        EXPECT_NEAR(value, c.want, 1e-4) << "type " << c.type << " mode " << c.mode << " phase " << c.phase
                                         << " t " << c.steps * 0.25;
        EXPECT_EQ(w.value, value);
        // The clock advances by dt for every type except the constant, whose clock stays at 0.
        EXPECT_EQ(w.t, c.type == 0 ? 0.f : c.steps * 0.25f) << "a constant does not run its clock";
    }
}

// Colour and scale move linearly with age over the lifetime; the colour text is red, green, blue,
// alpha, and ArgbColor takes alpha first.
TEST_F(ParticleLife, ColourAndScaleAtHalfTheLifetime) {
    make(R"(
        effect e
            sprites dot
            lifetime 1000
            birth_color 0 100 200 255
            death_color 200 0 100 55
            birth_scale 1
            death_scale 3
        end)");
    CParticleState& p = start("e");
    EXPECT_EQ(p.getColor(), ArgbColor(255, 0, 100, 200));
    EXPECT_EQ(p.getScale(), 1.f);
    // Two updates of 0.25 s make the age 0.5 s, half of 1000 ms: alpha goes 255 to 155, red 0 to
    // 100, green 100 to 50, blue 200 to 150, and the scale goes from 1 to 2.
    EXPECT_EQ(run(p, 2, 0.25f), 2);
    EXPECT_EQ(p.getColor(), ArgbColor(155, 100, 50, 150));
    EXPECT_FLOAT_EQ(p.getScale(), 2.f);
    // The age reaches the lifetime at 1 s: the particle ends on that update.
    EXPECT_EQ(run(p, 3, 0.25f), 1);
}

// A version 2 record stores one lifetime, so the maximum equals the minimum and every particle
// lives exactly 0.3 s.
TEST_F(ParticleLife, AVersionTwoRecordLivesExactlyItsMinimum) {
    SParticlePackageDesc desc = parseEffects("effect e\n sprites dot\n lifetime 300 900\nend\n");
    desc.version = 2;
    package = loadParticles(buildParticles(desc));
    ASSERT_NE(package, nullptr);
    package->attachSpritePackage(sprites);
    for (int i = 0; i < 20; ++i) {
        CParticleState& p = start("e");
        EXPECT_FLOAT_EQ(p.getLifetime(), 0.3f);
    }
    // Version 3 draws from 300 to 899 ms.
    desc.version = 3;
    // A second package outside the fixture: its particles are released in the loop and it is
    // dropped at the end.
    CParticlePackage* v3 = loadParticles(buildParticles(desc));
    v3->attachSpritePackage(sprites);
    float lo = 1.f, hi = 0.f;
    for (int i = 0; i < 200; ++i) {
        IParticleState* p = v3->createParticle("e");
        lo = std::min(lo, static_cast<CParticleState*>(p)->getLifetime());
        hi = std::max(hi, static_cast<CParticleState*>(p)->getLifetime());
        p->release();
    }
    // Draws fall in 300 to 899 ms; over 200 draws the lowest must be under 0.4 s and the highest
    // over 0.8 s.
    EXPECT_GE(lo, 0.3f);
    EXPECT_LT(lo, 0.4f);
    EXPECT_LE(hi, 0.899f + 1e-6f);
    EXPECT_GT(hi, 0.8f);
    v3->drop();
}

// A negative lifetime ends the particle on its first update, and its impact effect i is still
// spawned.
TEST_F(ParticleLife, NegativeLifetimesEndAtTheFirstUpdate) {
    make("effect e\n sprites dot\n lifetime -50 -20\n impacts i\nend\neffect i\nend\n");
    EXPECT_EQ(run(start("e"), 5, 0.01f), 0);
    EXPECT_EQ(manager.names(), (std::vector<std::string>{"i"}));
}

// Lifetime 0 keeps the particle alive through all the updates here; velocity y after i updates of
// 0.5 s is 9.81 × 0.5 × i.
TEST_F(ParticleLife, ConstantGravityAddsBaseTimesDtEachUpdate) {
    make("effect e\n sprites dot\n lifetime 0\n accel_y 9.81\nend\n");
    CParticleState& p = start("e");
    Vec3f position(10.f, 20.f, 0.f);
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(p.update(0.5f, position));
        EXPECT_FLOAT_EQ(p.getVelocity().y, 9.81f * 0.5f * float(i));
    }
    // Moved by the velocity after each update: 0.5 x 9.81 x 0.5 x (1 + 2 + 3 + 4).
    EXPECT_FLOAT_EQ(position.y, 20.f + 9.81f * 0.25f * 10.f);
    EXPECT_EQ(position.x, 10.f);
    // A zero or negative step changes nothing.
    EXPECT_TRUE(p.update(0.f, position));
    EXPECT_TRUE(p.update(-1.f, position));
    // Neither call changed the velocity, which stays 9.81 × 4 × 0.5 = 19.62.
    EXPECT_FLOAT_EQ(p.getVelocity().y, 9.81f * 2.f);
}

// Speed points along x; angle A of 90 turns it to y and angle B of 90 turns it to z.
TEST_F(ParticleLife, StartVelocityFromAnglesAndSpeedControllers) {
    make(R"(
        effect down
            speed 10 10
            angle_a 90 90
        end
        effect up_z
            speed 10 10
            angle_b 90 90
        end
        effect faster
            speed 10 10
            lifetime 0
            speed_wave 1
        end
        effect faster_raw
            speed 10 10
            lifetime 0
            speed_wave 1
            normalise 0
        end)");
    // Speed along x, turned by B towards z and by A towards y.
    const Vec3f down = start("down").getVelocity(), upZ = start("up_z").getVelocity();
    EXPECT_NEAR(down.x, 0.f, 1e-4);
    EXPECT_NEAR(down.y, 10.f, 1e-4);
    EXPECT_NEAR(upZ.x, 0.f, 1e-4);
    EXPECT_NEAR(upZ.z, 10.f, 1e-4);
    // A speed controller of 1 adds dt per second along the direction; without normalising it
    // grows the velocity by its own dt share.
    CParticleState& n = start("faster");
    CParticleState& r = start("faster_raw");
    run(n, 1, 0.5f);
    run(r, 1, 0.5f);
    // Normalised: 10 + 1 × 0.5 = 10.5. Raw: the velocity grows by its own share, 10 + 10 × 1 × 0.5
    // = 15.
    EXPECT_FLOAT_EQ(n.getVelocity().x, 10.5f);
    EXPECT_FLOAT_EQ(r.getVelocity().x, 15.f);
}

// 90 degrees per second for four updates of 0.25 s gives π/2 radians; a negative rotation, or
// following the path, leaves the angle at 0.
TEST_F(ParticleLife, RotationTurnsOnlyForwardAndNotWhenFollowingThePath) {
    make(R"(
        effect spin
            lifetime 0
            rotation 90
        end
        effect back
            lifetime 0
            rotation -90
        end
        effect path
            lifetime 0
            rotation 90
            follow_path 1
        end)");
    CParticleState &spin = start("spin"), &back = start("back"), &path = start("path");
    for (CParticleState* p : {&spin, &back, &path})
        run(*p, 4, 0.25f);
    EXPECT_NEAR(spin.getAngle(), float(M_PI / 2), 1e-4);
    EXPECT_EQ(back.getAngle(), 0.f);
    EXPECT_EQ(path.getAngle(), 0.f);
}

// once: velocity (3, -4), normal (0, 2) taken as (0, 1); y is reflected to 4 and then scaled by
// 0.5, giving (1.5, 2), and no impact is spawned.
TEST_F(ParticleLife, BouncesReflectAndEndAfterTheMaximum) {
    make(R"(
        effect once
            lifetime 0
            bounce_factor 0.5
            max_bounces 1
            impacts hit
        end
        effect never
            lifetime 0
            max_bounces 0
            impacts hit
        end
        effect always
            lifetime 0
            bounce_factor 1
            max_bounces -1
            impacts hit
        end
        effect hit
        end)");
    CParticleState& once = start("once");
    once.setVelocity(Vec3f(3.f, -4.f, 0.f));
    // The floor's normal points up (y grows downwards on screen); its length does not matter.
    EXPECT_TRUE(once.bounce(Vec3f(), Vec3f(0.f, 2.f, 0.f)));
    EXPECT_EQ(once.getVelocity(), Vec3f(1.5f, 2.f, 0.f));
    EXPECT_TRUE(manager.added.empty());
    // A second bounce passes max_bounces 1: it still reflects and scales, giving (0.75, -1),
    // returns false and spawns hit at the position given.
    EXPECT_FALSE(once.bounce(Vec3f(7.f, 8.f, 0.f), Vec3f(0.f, -1.f, 0.f)));
    EXPECT_EQ(once.getVelocity(), Vec3f(0.75f, -1.f, 0.f));
    ASSERT_EQ(manager.names(), (std::vector<std::string>{"hit"}));
    EXPECT_EQ(manager.added[0].position, Vec3f(7.f, 8.f, 0.f));

    // A maximum of 0 fails the first bounce and spawns hit too, the second spawn so far.
    EXPECT_FALSE(start("never").bounce(Vec3f(), Vec3f(1.f, 0.f, 0.f)));
    EXPECT_EQ(manager.added.size(), 2u);

    // -1 sets no limit; with factor 1, x flips on each of the 100 bounces, so an even count ends
    // back at (1, 1).
    CParticleState& always = start("always");
    always.setVelocity(Vec3f(1.f, 1.f, 0.f));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(always.bounce(Vec3f(), Vec3f(1.f, 0.f, 0.f)));
    EXPECT_EQ(always.getVelocity(), Vec3f(1.f, 1.f, 0.f));
    EXPECT_EQ(always.getBounceCount(), 100);
}

TEST_F(ParticleLife, OneSpawnEveryIntervalAndADelayedStartWaitsOneInterval) {
    make(R"(
        effect every
            lifetime 0
            spawn_count 1 1
            interval 200
            spawns child
        end
        effect delayed
            lifetime 0
            spawn_count 1 1
            interval 200
            delayed_start 1
            spawns child
        end
        effect child
        end)");
    const float dt = 1.f / 64.f;
    for (const char* name : {"every", "delayed"}) {
        // Clears the spawns between the two effects; the first particle is still held in own.
        manager.releaseAll();
        CParticleState& p = start(name);
        std::vector<int> spawnFrames;
        Vec3f position;
        for (int frame = 1; frame <= 58; ++frame) { // 0.906 s
            const size_t before = manager.added.size();
            ASSERT_TRUE(p.update(dt, position));
            // A frame counts as a spawn frame when the manager gained a particle during it.
            if (manager.added.size() > before)
                spawnFrames.push_back(frame);
        }
        // The first round runs on the first update; the timer carries what each frame
        // overshoots, so the next rounds come on the frames that reach 0.2, 0.4, 0.6 and 0.8 s
        // (12.8, 25.6, 38.4 and 51.2 frames of 1/64 s).
        if (name == std::string("every"))
            EXPECT_EQ(spawnFrames, (std::vector<int>{1, 13, 26, 39, 52})) << name;
        else
            EXPECT_EQ(spawnFrames, (std::vector<int>{13, 26, 39, 52})) << name;
    }
}

// One spawn at once, then three more over a 500 ms burst, about 166 ms apart; interval 10000 keeps
// a second round out of this run.
TEST_F(ParticleLife, ABurstSpawnsItsCountOverItsDuration) {
    make(R"(
        effect burst
            lifetime 0
            spawn_count 4
            burst 500 501
            interval 10000
            spawns child
        end
        effect child
        end)");
    CParticleState& p = start("burst");
    // One at once (the minimum's first), then three in a 500 ms burst: 166 ms apart.
    EXPECT_EQ(run(p, 1, 0.125f), 1);
    EXPECT_EQ(manager.added.size(), 1u);
    EXPECT_EQ(run(p, 1, 0.125f), 1);
    EXPECT_EQ(manager.added.size(), 1u);
    // The second spawn is due about 166 ms after the first, so it comes on the third update at
    // 0.375 s; 30 more updates finish the count of 4.
    EXPECT_EQ(run(p, 1, 0.125f), 1);
    EXPECT_EQ(manager.added.size(), 2u);
    EXPECT_EQ(run(p, 30, 0.125f), 30);
    EXPECT_EQ(manager.added.size(), 4u);
}

// spawn_count 3 6 gives one at once plus 2 to 4, so each first update adds 3 to 5; interval 100000
// keeps it to one round.
TEST_F(ParticleLife, SpawnsAtOnceWithinTheCountRangeAndOffsetsAndInheritance) {
    make(R"(
        effect many
            lifetime 0
            speed 100
            spawn_count 3 6
            interval 100000
            offset_min 10 20 0
            offset_max 20 20 0
            spawns child
        end
        effect child
            inherit 0.5
        end)");
    std::vector<size_t> counts;
    for (int i = 0; i < 40; ++i) {
        manager.releaseAll();
        CParticleState& p = start("many");
        Vec3f position(100.f, 100.f, 0.f);
        ASSERT_TRUE(p.update(0.01f, position));
        counts.push_back(manager.added.size());
        for (const CRecordingManager::SAdded& a : manager.added) {
            // At the parent's new position plus the offset: x from 10 to 20, y exactly 20.
            EXPECT_GE(a.position.x, 111.f - 1e-3f);
            EXPECT_LT(a.position.x, 121.f);
            EXPECT_FLOAT_EQ(a.position.y, 120.f);
            // The child inherits 0.5 of the parent's speed of 100.
            EXPECT_FLOAT_EQ(a.particle->getVelocity().x, 50.f);
        }
    }
    // One at once, then 2 + 0..2.
    EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), 3u);
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 5u);
}

// Rounds at 0, 100 and 200 ms fall on updates 1, 3 and 5 of 50 ms; the fourth, due at 300 ms on
// update 6, ends the particle and spawns its impact gone.
TEST_F(ParticleLife, EmissionRoundsEndTheParticleWithItsImpacts) {
    make(R"(
        effect rounds
            lifetime 0
            spawn_count 1
            interval 100
            rounds 3
            spawns child
            impacts gone
        end
        effect child
        end
        effect gone
        end)");
    CParticleState& p = start("rounds");
    // Rounds on the first update and 100 and 200 ms later; the fourth, at 300 ms (the
    // sixth update), ends it.
    EXPECT_EQ(run(p, 100, 0.05f), 5);
    EXPECT_EQ(manager.names(), (std::vector<std::string>{"child", "child", "child", "gone"}));
}

// The surface comes from the manager: names before the first @ condition serve an empty surface;
// "@water" matches any letter case; "@lava", and "water" without @, get nothing; a list without
// conditions serves every surface.
TEST_F(ParticleLife, ImpactsServeTheSurfaceTheyNameAndListsWithoutConditionsServeAll) {
    make(R"(
        effect cond
            lifetime 10
            impacts spark @water splash
        end
        effect plain
            lifetime 10
            impacts spark splash
        end
        effect spark
        end
        effect splash
        end)");
    struct SCase {
        const char* effect;
        const char* surface;
        std::vector<std::string> spawned;
    };
    const SCase cases[] = {
        {"cond", "", {"spark"}},
        {"cond", "@Water", {"splash"}},
        {"cond", "@WATER", {"splash"}},
        {"cond", "@lava", {}},
        {"cond", "water", {}},
        {"plain", "", {"spark", "splash"}},
        {"plain", "@water", {"spark", "splash"}},
    };
    for (const SCase& c : cases) {
        manager.releaseAll();
        manager.surface = c.surface;
        CParticleState& p = start(c.effect);
        // A lifetime of 10 ms ends on the first update of 20 ms, so run gives 0 and the impacts
        // fire.
        EXPECT_EQ(run(p, 2, 0.02f), 0);
        EXPECT_EQ(manager.names(), c.spawned) << c.effect << " on '" << c.surface << "'";
    }
}

// Over five updates the manager hears one birth, one of the two names, at the position passed to
// the first update.
TEST_F(ParticleLife, TheFirstUpdateTellsTheManagerOneBirthName) {
    make("effect e\n births puff/smoke\n lifetime 0\nend\n");
    CParticleState& p = start("e");
    Vec3f position(5.f, 6.f, 7.f);
    for (int i = 0; i < 5; ++i)
        p.update(0.1f, position);
    ASSERT_EQ(manager.births.size(), 1u);
    EXPECT_TRUE(manager.births[0] == "puff" || manager.births[0] == "smoke");
    EXPECT_EQ(manager.birthPositions[0], Vec3f(5.f, 6.f, 7.f));
}

// blink has two 100 ms steps and wraps at 200 ms; the fourth update of 50 ms reaches it, so run
// gives 3, while loop lives through all 20 updates.
TEST_F(ParticleLife, EndWithAnimationEndsWhenTheSpriteWraps) {
    make(R"(
        effect anim
            sprites blink
            lifetime 0
            end_with_animation 1
        end
        effect loop
            sprites blink
            lifetime 0
        end)");
    // Two steps of 100 ms: the state wraps to its first step at 200 ms.
    EXPECT_EQ(run(start("anim"), 20, 0.05f), 3);
    EXPECT_EQ(run(start("loop"), 20, 0.05f), 20);
}

// Before any setDetailLevel, detail 3 may spawn; at level 2 only levels up to 2 may; an unknown
// name neither may spawn nor is made.
TEST_F(ParticleLife, DetailLevelLimitAndMissingSpritesDecideWhatIsMade) {
    make(R"(
        effect low
            detail 0
        end
        effect high
            detail 3
        end)");
    EXPECT_TRUE(package->maySpawn("high"));
    package->setDetailLevel(2);
    EXPECT_TRUE(package->maySpawn("low"));
    EXPECT_FALSE(package->maySpawn("high"));
    EXPECT_FALSE(package->maySpawn("none"));
    EXPECT_EQ(package->createParticle("none"), nullptr);

    package->setParticleLimit(3);
    for (int i = 0; i < 3; ++i)
        start("low");
    EXPECT_EQ(package->getLiveParticleCount(), 3);
    EXPECT_EQ(package->createParticle("low"), nullptr);
    own.back()->release();
    own.pop_back();
    EXPECT_EQ(package->getLiveParticleCount(), 2);

    CParticlePackage* bare = loadParticles(buildParticles(parseEffects("effect low\nend\n")));
    // A package with no sprite package attached makes no particle.
    EXPECT_EQ(bare->createParticle("low"), nullptr) << "no sprite package attached";
    bare->drop();
}

// A spawn count of INT32_MAX over two spawns, one of them not an effect, still leaves the live
// count at or under the limit of 1000 after more than 100 spawns.
TEST_F(ParticleLife, AHugeSpawnCountStopsAtTheLimit) {
    SParticlePackageDesc desc = parseEffects("effect e\n lifetime 0\nend\neffect c\nend\n");
    desc.effects[0].spawnCountMin = desc.effects[0].spawnCountMax = INT32_MAX;
    desc.effects[0].spawns = {"c", "unknown"};
    package = loadParticles(buildParticles(desc));
    package->attachSpritePackage(sprites);
    package->setParticleManager(&manager);
    package->setParticleLimit(1000);
    CParticleState& p = start("e");
    EXPECT_EQ(run(p, 3, 0.1f), 3);
    EXPECT_LE(package->getLiveParticleCount(), 1000);
    EXPECT_GT(manager.added.size(), 100u);
}

// After its package is dropped, a particle's update reports the end and its effect name reads
// empty; it still has to be released.
TEST_F(ParticleLife, ParticlesOutlivingTheirPackageEndQuietly) {
    make("effect e\n lifetime 0\n sprites dot\nend\n");
    auto* p = package->createParticle("e");
    package->drop();
    package = nullptr;
    Vec3f position;
    EXPECT_FALSE(p->update(0.1f, position));
    EXPECT_EQ(p->getEffectName(), "");
    p->release();
}
