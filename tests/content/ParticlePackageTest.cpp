// The particle package reader: every version's record layout (fixtures written by the particle
// tool's writer from its text form), sorting and lookup, and damaged files.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "content/ParticleTestSupport.h"
#include "io/LogCapture.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::video::CParticlePackage;
using brindle::video::SParticleEffect;
using brindle::video::SParticleWaveDef;

namespace {

// One effect that sets every field away from its default, and one it spawns.
const char* const kFullEffect = R"(
effect full
    sprites         dot//blink/
    births          puff/smoke
    speed_wave      2.5 wave sine frequency 2 phase 0.25 mode abs
    accel_x         1
    accel_y         9.81
    accel_z         -3 wave square mode clamp
    report          1
    shadow          1
    normalise       0
    angle_a         10 20
    angle_b         30 40
    speed           50 60
    inherit         0.5
    bounce_factor   0.75
    max_bounces     3
    weight          2.5
    lifetime        300 700
    delayed_start   1
    face_direction  1
    follow_path     1
    end_with_animation 1
    birth_color     10 20 30 40
    death_color     50 60 70 80
    birth_scale     1.5
    death_scale     0.5
    impacts         other @water full
    rotation        90
    spawn_count     1 2
    burst           100 200
    interval        300 400
    rounds          5
    offset_min      -1 -2 -3
    offset_max      4 5 6
    spawns          other full
    detail          2
end
effect other
    sprites dot
end
)";

// What the reader gives for the full effect written at version v: the fields a version lacks
// have their defaults.
SParticleEffect expectedAt(SParticleEffect e, int32_t v) {
    // Births are read only from version 6 on, so every older version gives back an empty birth
    // list.
    if (v < 6)
        e.births.clear();
    // Before version 3 each wave comes back as a rounded constant with frequency 1, phase 0, type
    // 0 and mode 0: the speed wave's 2.5 becomes 3 (std::round rounds halves away from zero) and
    // accel_y's 9.81 becomes 10.
    if (v < 3)
        for (SParticleWaveDef& w : e.waves)
            w = SParticleWaveDef{std::round(w.base), 1.f, 0.f, 0, 0};
    // Versions below 4 give no report flag and keep only the first impact entry of "other @water
    // full".
    if (v < 4) {
        e.report = false;
        e.impacts.resize(1);
    }
    // Shadow and normalise arrive in version 5, so older reads give no shadow and normalising on.
    if (v < 5) {
        e.shadow = false;
        e.normalise = true;
    }
    // The angle and speed ranges and inheritance arrive in version 2; before that all six ranges
    // read 0 and inherit reads 0.
    if (v < 2) {
        e.angleAMin = e.angleBMin = e.speedMin = e.angleAMax = e.angleBMax = e.speedMax = 0;
        e.inherit = 0.f;
    }
    // Weight is read only from version 8 and otherwise defaults to 1.
    if (v < 8)
        e.weight = 1.f;
    // Before version 3 there is one lifetime, so the maximum equals the minimum (300 and 300
    // here), and the three flags read false.
    if (v < 3) {
        e.lifetimeMaxMs = e.lifetimeMinMs;
        e.delayedStart = e.faceDirection = e.followPath = false;
    }
    // The detail level arrives in version 7.
    if (v < 7)
        e.detailLevel = 0;
    // e was taken by value, so the caller's parsed effect stays as written for the next version in
    // the loop.
    return e;
}

// Compares field by field so that a failure names the field, and for waves its index; wave
// frequency and phase are compared within 1e-6, while bases and the other floats use
// EXPECT_FLOAT_EQ.
void expectSameEffect(const SParticleEffect& got, const SParticleEffect& want) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.sprites, want.sprites);
    EXPECT_EQ(got.births, want.births);
    // Four wave slots are checked, as many as the text sets wave fields: speed_wave and accel_x,
    // accel_y and accel_z.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(got.waves[i].base, want.waves[i].base) << "wave " << i;
        EXPECT_NEAR(got.waves[i].frequency, want.waves[i].frequency, 1e-6) << "wave " << i;
        EXPECT_NEAR(got.waves[i].phase, want.waves[i].phase, 1e-6) << "wave " << i;
        EXPECT_EQ(got.waves[i].type, want.waves[i].type) << "wave " << i;
        EXPECT_EQ(got.waves[i].mode, want.waves[i].mode) << "wave " << i;
    }
    EXPECT_EQ(got.report, want.report);
    EXPECT_EQ(got.shadow, want.shadow);
    EXPECT_EQ(got.normalise, want.normalise);
    EXPECT_EQ(got.angleAMin, want.angleAMin);
    EXPECT_EQ(got.angleBMin, want.angleBMin);
    EXPECT_EQ(got.speedMin, want.speedMin);
    EXPECT_EQ(got.angleAMax, want.angleAMax);
    EXPECT_EQ(got.angleBMax, want.angleBMax);
    EXPECT_EQ(got.speedMax, want.speedMax);
    EXPECT_FLOAT_EQ(got.inherit, want.inherit);
    EXPECT_FLOAT_EQ(got.bounceFactor, want.bounceFactor);
    EXPECT_EQ(got.maxBounces, want.maxBounces);
    EXPECT_FLOAT_EQ(got.weight, want.weight);
    EXPECT_EQ(got.lifetimeMinMs, want.lifetimeMinMs);
    EXPECT_EQ(got.lifetimeMaxMs, want.lifetimeMaxMs);
    EXPECT_EQ(got.delayedStart, want.delayedStart);
    EXPECT_EQ(got.faceDirection, want.faceDirection);
    EXPECT_EQ(got.followPath, want.followPath);
    EXPECT_EQ(got.endWithAnimation, want.endWithAnimation);
    EXPECT_EQ(got.birthColor, want.birthColor);
    EXPECT_EQ(got.deathColor, want.deathColor);
    EXPECT_FLOAT_EQ(got.birthScale, want.birthScale);
    EXPECT_FLOAT_EQ(got.deathScale, want.deathScale);
    EXPECT_EQ(got.impacts, want.impacts);
    EXPECT_FLOAT_EQ(got.rotationSpeed, want.rotationSpeed);
    EXPECT_EQ(got.spawnCountMin, want.spawnCountMin);
    EXPECT_EQ(got.spawnCountMax, want.spawnCountMax);
    EXPECT_EQ(got.burstMinMs, want.burstMinMs);
    EXPECT_EQ(got.burstMaxMs, want.burstMaxMs);
    EXPECT_EQ(got.intervalMinMs, want.intervalMinMs);
    EXPECT_EQ(got.intervalMaxMs, want.intervalMaxMs);
    EXPECT_EQ(got.maxRounds, want.maxRounds);
    EXPECT_EQ(got.offsetMin, want.offsetMin);
    EXPECT_EQ(got.offsetMax, want.offsetMax);
    EXPECT_EQ(got.spawns, want.spawns);
    EXPECT_EQ(got.detailLevel, want.detailLevel);
}

// Whether the bytes load (the package is dropped again).
bool loads(const std::vector<uint8_t>& bytes) {
    // A failed load gives null; a successful one is dropped at once, so loops over many byte
    // vectors keep no packages alive.
    CParticlePackage* p = loadParticles(bytes);
    if (p)
        p->drop();
    // After the drop only the pointer's nullness is used; it is never dereferenced.
    return p != nullptr;
}

// Writes v little-endian into four bytes starting at offset at, for example 3 as 03 00 00 00 and
// -1 as FF FF FF FF; operator[] is unchecked, so at + 4 must not exceed the size.
void putInt(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int k = 0; k < 4; ++k)
        bytes[at + size_t(k)] = uint8_t(u >> (8 * k));
}

} // namespace

// Writes the same two effects at every version from 0 to 8 and checks that the reader keeps what
// that version stores and defaults the rest, as expectedAt describes.
TEST(ParticlePackage, EveryVersionReadsItsFieldsAndDefaultsTheRest) {
    const SParticlePackageDesc desc = parseEffects(kFullEffect);
    ASSERT_EQ(desc.effects.size(), 2u);
    // The text as written: the names split at slashes, thousandths for the wave clock.
    const SParticleEffect& full = desc.effects[0];
    // "dot//blink/" yields two names: the empty pieces between and after the slashes are dropped.
    EXPECT_EQ(full.sprites, (std::vector<stringc>{"dot", "blink"}));
    // The text gives red, green, blue, alpha while ArgbColor takes alpha first, so 10 20 30 40
    // becomes (40, 10, 20, 30).
    EXPECT_EQ(full.birthColor, ArgbColor(40, 10, 20, 30));

    for (int32_t v = 0; v <= 8; ++v) {
        SCOPED_TRACE("version " + std::to_string(v));
        // A copy, so each pass changes only the version and leaves desc as parsed.
        SParticlePackageDesc at = desc;
        at.version = v;
        CParticlePackage* p = loadParticles(buildParticles(at));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getVersion(), v);
        ASSERT_EQ(p->getEffects().size(), 2u);
        // Only "full" is compared field by field; "other" is only counted.
        expectSameEffect(*p->findEffect("full"), expectedAt(full, v));
        p->drop();
    }
}

// The version is the first int of the file, at offset 0; 9, 100 and -1 each must fail with exactly
// one log line.
TEST(ParticlePackage, VersionsAboveEightAndBelowZeroFailWithALogLine) {
    const SParticlePackageDesc desc = parseEffects(kFullEffect);
    std::vector<uint8_t> bytes = buildParticles(desc);
    for (int32_t version : {9, 100, -1}) {
        // The same bytes are reused, and each write replaces the previous bad version.
        putInt(bytes, 0, version);
        // A fresh capture for each pass, so the count covers only this load.
        LogCapture log;
        EXPECT_FALSE(loads(bytes)) << version;
        EXPECT_EQ(log.count("Unsupported particle package version"), 1) << version;
    }
}

// The order is a plain byte comparison with a shorter prefix first: "" leads, "B" (0x42) comes
// before "a" (0x61), "a" before "ab", and the two-byte é, starting 0xC3, after every ASCII name.
TEST(ParticlePackage, EffectsAreSortedByBytesThenLengthAndFoundByName) {
    SParticlePackageDesc desc;
    for (const char* name : {"b", "ab", "a", "B", "", "\xC3\xA9"})
        desc.effects.push_back(marrow::tools::particleEffectDefaults(name));
    // Index 1 is "ab" in push order, before the package sorts the effects.
    desc.effects[1].detailLevel = 7; // "ab", to tell it apart after sorting
    CParticlePackage* p = loadParticles(buildParticles(desc));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getEffectNames(), (std::vector<stringc>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    for (const stringc& name : p->getEffectNames()) {
        ASSERT_NE(p->findEffect(name), nullptr) << name;
        EXPECT_EQ(p->findEffect(name)->name, name);
    }
    EXPECT_EQ(p->findEffect("ab")->detailLevel, 7);
    EXPECT_EQ(p->findEffect("c"), nullptr);
    // Lookup is exact and case-sensitive: "A" is not found although "a" exists.
    EXPECT_EQ(p->findEffect("A"), nullptr);
    p->drop();
}

// Birth names are gathered over all effects with empty pieces dropped; "b" appears in both effects
// but is listed once, and the result is ordered a, b, c.
TEST(ParticlePackage, BirthNamesOfAllEffectsEachOnce) {
    const SParticlePackageDesc desc = parseEffects(R"(
        effect one
            births a/b
        end
        effect two
            births b//c/
        end
    )");
    CParticlePackage* p = loadParticles(buildParticles(desc));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getBirthNames(), (std::vector<stringc>{"a", "b", "c"}));
    p->drop();
}

TEST(ParticlePackage, DamagedFilesFailToLoad) {
    const std::vector<uint8_t> good = buildParticles(parseEffects(kFullEffect));
    // The unchanged bytes must load, or the failures below would prove nothing.
    ASSERT_TRUE(loads(good));

    // Cut short anywhere: every prefix fails (the last byte is the second effect's detail level).
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_FALSE(loads(std::vector<uint8_t>(good.begin(), good.begin() + long(n)))) << n;

    // One int written over the good file: a label for the failure message, a byte offset and the
    // value.
    struct SCase {
        const char* what;
        size_t at;
        int32_t value;
    };
    // Offset 4 is the int after the version, the effect count, which is 2 here: 3 claims one
    // effect more than the bytes hold, and the two extremes are a negative count and one far too
    // large.
    const SCase cases[] = {
        {"a count of 2^31 (negative)", 4, INT32_MIN},
        {"a count of 2^31 - 1", 4, INT32_MAX},
        {"one effect more than the file holds", 4, 3},
    };
    for (const SCase& c : cases) {
        // A fresh copy for each case, so the damage does not stack.
        std::vector<uint8_t> bytes = good;
        putInt(bytes, c.at, c.value);
        EXPECT_FALSE(loads(bytes)) << c.what;
    }

    // The first string runs to the end of the file without its zero.
    std::vector<uint8_t> unterminated = {8, 0, 0, 0, 1, 0, 0, 0};
    // Version 8 and a count of 1, then 400 'x' bytes with no zero byte after them.
    unterminated.insert(unterminated.end(), 400, 'x');
    EXPECT_FALSE(loads(unterminated));
}

// Overwrites the int counts of the spawn and impact lists with values the remaining bytes cannot
// hold.
TEST(ParticlePackage, ListCountsThatTheFileCannotHoldFail) {
    SParticlePackageDesc desc;
    desc.effects.push_back(marrow::tools::particleEffectDefaults("e"));
    desc.effects[0].spawns = {"e"};
    desc.effects[0].impacts = {"e"};
    const std::vector<uint8_t> good = buildParticles(desc);
    // The spawn count sits before the spawn name and the detail level; the impact count
    // before its name, the rotation and the 13 ints of spawning and offsets.
    const size_t spawnCount = good.size() - 4 - 2 - 4;
    // From there back: 24 bytes for the six offset values, 28 for the seven spawning ints, 4 for
    // the rotation, 2 for "e" and its zero, and 4 for the impact count, 66 bytes in all.
    const size_t impactCount = spawnCount - 24 - 28 - 4 - 2 - 4;
    ASSERT_TRUE(loads(good));
    for (size_t at : {spawnCount, impactCount})
        for (int32_t count : {INT32_MAX, INT32_MIN, -1, 1000}) {
            std::vector<uint8_t> bytes = good;
            putInt(bytes, at, count);
            EXPECT_FALSE(loads(bytes)) << at << " " << count;
        }
}

// A NaN birth scale and an infinite wave base are written as they are and come back from the
// reader as 0.
TEST(ParticlePackage, NonFiniteFloatsReadAsZero) {
    SParticlePackageDesc desc;
    desc.effects.push_back(marrow::tools::particleEffectDefaults("e"));
    desc.effects[0].birthScale = std::nanf("");
    desc.effects[0].waves[1].base = INFINITY;
    CParticlePackage* p = loadParticles(buildParticles(desc));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->findEffect("e")->birthScale, 0.f);
    EXPECT_EQ(p->findEffect("e")->waves[1].base, 0.f);
    p->drop();
}

TEST(ParticlePackageTool, TextErrorsNameTheLine) {
    struct SCase {
        const char* text;
        const char* error;
    };
    const SCase cases[] = {
        {"effect a\n  colour 1\nend\n", "line 2: unknown field colour"},
        {"effect a\n  lifetime ten\nend\n", "line 2: usage: lifetime <min ms> [<max ms>]"},
        {"effect a\n  birth_color 1 2 3 256\nend\n", "line 2: usage: birth_color <red> <green> <blue> <alpha>"},
        {"effect a\n  accel_y 1 wave sawtooth\nend\n", "line 2: usage: accel_y"},
        {"effect a\nend\neffect a\nend\n", "line 3: effect a is defined twice"},
        {"effect a\n  spawns b\nend\n", "line 1: effect a spawns b, which is not an effect"},
        {"effect a\n  impacts @water b\nend\n", "line 1: effect a has impact b, which is not an effect"},
        {"effect a\n", "line 1: effect a has no end"},
        {"version 9\n", "line 1: version needs a number from 0 to 8"},
        {"sprites a\n", "line 1: expected `effect <name>` or `version <n>`, found sprites"},
    };
    for (const SCase& c : cases) {
        SParticlePackageDesc desc;
        std::string error;
        EXPECT_FALSE(marrow::tools::parseParticleText(c.text, desc, error)) << c.text;
        // Any text may follow the expected prefix.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Death colour and scale follow the birth values when only those are given; effect b shows the
// defaults (opaque white, 1000 ms at both ends, normalising on, weight 1), and '#' starts a
// comment.
TEST(ParticlePackageTool, DefaultsAndDeathValuesFollowingBirth) {
    const SParticlePackageDesc desc = parseEffects(R"(
        version 5
        effect a
            birth_color 1 2 3 4
            birth_scale 2
        end
        effect b # a comment
        end
    )");
    EXPECT_EQ(desc.version, 5);
    ASSERT_EQ(desc.effects.size(), 2u);
    EXPECT_EQ(desc.effects[0].deathColor, ArgbColor(4, 1, 2, 3));
    EXPECT_EQ(desc.effects[0].deathScale, 2.f);
    const SParticleEffect& b = desc.effects[1];
    EXPECT_EQ(b.birthColor, ArgbColor(0xFFFFFFFFu));
    EXPECT_EQ(b.lifetimeMinMs, 1000);
    EXPECT_EQ(b.lifetimeMaxMs, 1000);
    EXPECT_TRUE(b.normalise);
    EXPECT_EQ(b.weight, 1.f);
}
