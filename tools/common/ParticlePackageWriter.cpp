/*
 * Reads a line-based text description of particle effects and writes the effects as a versioned
 * binary particle package. parseParticleText splits each line into words and sends every field
 * line inside an effect block through the fields() table, whose FieldReader closures parse words
 * into members of SParticleEffect; after all blocks it checks that spawn and impact names refer to
 * effects of the same text. writeParticlePackage then serializes every effect through writeEffect,
 * where the package version decides which fields are written and in what form. New effects start
 * from particleEffectDefaults.
 */
#include "ParticlePackageWriter.h"

#include "WholeNumber.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace marrow::tools {

using namespace brindle::video;

namespace {

// Appends to the caller's vector, which must outlive it: integers as 4 bytes little-endian, floats
// as their bit pattern through memcpy, strings with a terminating zero byte, flags as the integers
// 0 or 1.
struct CBytes {
    std::vector<uint8_t>& out;
    void i32(int32_t v) {
        const uint32_t u = uint32_t(v);
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(u >> (8 * k)));
    }
    void f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof(u));
        i32(int32_t(u));
    }
    void str(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void flag(bool b) { i32(b ? 1 : 0); }
};

// Names joined by slashes, e.g. {"a","b"} gives "a/b"; an empty list gives an empty string.
std::string joinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
        s += (s.empty() ? "" : "/") + n;
    return s;
}

// The order of writes is the file layout, and each version test leaves a field out of older
// packages; readers of a given version rely on exactly this sequence.
void writeEffect(CBytes& b, int32_t v, const SParticleEffect& e) {
    b.str(e.name);
    b.str(joinNames(e.sprites));
    if (v >= 6)
        b.str(joinNames(e.births));
    for (const SParticleWaveDef& w : e.waves) {
        // Before version 3 a wave is only its base, rounded to an integer.
        if (v < 3) {
            b.i32(int32_t(std::lround(w.base)));
            continue;
        }
        b.f32(w.base);
        // Frequency and phase are written multiplied by 1000, e.g. a frequency of 0.5 is stored as
        // 500.
        b.f32(w.frequency * 1000.f);
        b.f32(w.phase * 1000.f);
        b.i32(w.type);
        b.i32(w.mode);
    }
    if (v >= 4)
        b.flag(e.report);
    if (v >= 5) {
        b.flag(e.shadow);
        b.flag(e.normalise);
    }
    if (v >= 2) {
        for (int32_t x : {e.angleAMin, e.angleBMin, e.speedMin, e.angleAMax, e.angleBMax, e.speedMax})
            b.i32(x);
        b.f32(e.inherit);
    }
    b.f32(e.bounceFactor);
    b.i32(e.maxBounces);
    if (v >= 8)
        b.f32(e.weight);
    b.i32(e.lifetimeMinMs);
    if (v >= 3) {
        b.i32(e.lifetimeMaxMs);
        b.flag(e.delayedStart);
        b.flag(e.faceDirection);
        b.flag(e.followPath);
    }
    b.flag(e.endWithAnimation);
    // Each colour is four integers in the order red, green, blue, alpha.
    for (kiln::video::ArgbColor c : {e.birthColor, e.deathColor}) {
        b.i32(int32_t(c.getRed()));
        b.i32(int32_t(c.getGreen()));
        b.i32(int32_t(c.getBlue()));
        b.i32(int32_t(c.getAlpha()));
    }
    b.f32(e.birthScale);
    b.f32(e.deathScale);
    // From version 4 all impacts are written with a count; older packages hold exactly one string,
    // the first impact or an empty one.
    if (v >= 4) {
        b.i32(int32_t(e.impacts.size()));
        for (const std::string& s : e.impacts)
            b.str(s);
    } else {
        b.str(e.impacts.empty() ? std::string() : e.impacts.front());
    }
    // Rotation speed and the offsets below are rounded to whole numbers, dropping any fraction the
    // text gave.
    b.i32(int32_t(std::lround(e.rotationSpeed)));
    for (int32_t x : {e.spawnCountMin, e.spawnCountMax, e.burstMinMs, e.burstMaxMs, e.intervalMinMs, e.intervalMaxMs,
                      e.maxRounds})
        b.i32(x);
    for (float x : {e.offsetMin.x, e.offsetMin.y, e.offsetMin.z, e.offsetMax.x, e.offsetMax.y, e.offsetMax.z})
        b.i32(int32_t(std::lround(x)));
    b.i32(int32_t(e.spawns.size()));
    for (const std::string& s : e.spawns)
        b.str(s);
    if (v >= 7)
        b.i32(e.detailLevel);
}

bool toInt(const std::string& s, int32_t& v) { return parseInt32(s, v); }

// Rejects empty text, trailing characters ("1.5x"), range errors reported through errno, and
// infinities or NaN; v changes only on success.
bool toFloat(const std::string& s, float& v) {
    errno = 0;
    char* end = nullptr;
    const float x = std::strtof(s.c_str(), &end);
    if (s.empty() || *end || errno || !std::isfinite(x))
        return false;
    v = x;
    return true;
}

// The position in each list is the stored value, e.g. "sine" becomes 2 and "clamp" becomes 2.
const char* const kWaveTypes[] = {"constant", "linear", "sine", "triangle", "square", "impulse", "exp", "expneg"};
const char* const kWaveModes[] = {"keep", "abs", "clamp"};

// A name of the list or a plain number.
template <size_t N>
bool toNamedInt(const std::string& s, const char* const (&names)[N], int32_t& v) {
    // A plain number is accepted as well and is not checked against the length of the list.
    for (size_t i = 0; i < N; ++i)
        if (s == names[i]) {
            v = int32_t(i);
            return true;
        }
    return toInt(s, v);
}

// Empty parts are dropped, so "a//b/" gives {"a", "b"}.
std::vector<std::string> splitSlashes(const std::string& list) {
    std::vector<std::string> names;
    std::istringstream in(list);
    for (std::string part; std::getline(in, part, '/');)
        if (!part.empty())
            names.push_back(part);
    return names;
}

// One line of an effect block: the words after the field name.
using Words = std::vector<std::string>;
using FieldReader = std::function<bool(SParticleEffect&, const Words&)>;

// min [max]: max defaults to min.
FieldReader range(int32_t SParticleEffect::*lo, int32_t SParticleEffect::*hi) {
    // One or two words; with one, max takes the min, e.g. "speed 5" gives 5 and 5, "speed 5 9"
    // gives 5 and 9.
    return [=](SParticleEffect& e, const Words& w) {
        if (w.empty() || w.size() > 2 || !toInt(w[0], e.*lo))
            return false;
        return w.size() == 2 ? toInt(w[1], e.*hi) : (e.*hi = e.*lo, true);
    };
}

FieldReader integer(int32_t SParticleEffect::*field) {
    // The closures below, apart from list, take exactly one word.
    return [=](SParticleEffect& e, const Words& w) { return w.size() == 1 && toInt(w[0], e.*field); };
}

FieldReader real(float SParticleEffect::*field) {
    return [=](SParticleEffect& e, const Words& w) { return w.size() == 1 && toFloat(w[0], e.*field); };
}

FieldReader boolean(bool SParticleEffect::*field) {
    // Any nonzero integer sets the flag, e.g. "2" means true; words such as "yes" are rejected.
    return [=](SParticleEffect& e, const Words& w) {
        int32_t v = 0;
        if (w.size() != 1 || !toInt(w[0], v))
            return false;
        e.*field = v != 0;
        return true;
    };
}

FieldReader list(std::vector<std::string> SParticleEffect::*field) {
    // Any number of words, none included, replaces the whole list.
    return [=](SParticleEffect& e, const Words& w) {
        e.*field = w;
        return true;
    };
}

FieldReader slashList(std::vector<std::string> SParticleEffect::*field) {
    return [=](SParticleEffect& e, const Words& w) {
        if (w.size() != 1)
            return false;
        e.*field = splitSlashes(w[0]);
        return true;
    };
}

// red green blue alpha, 0..255 each.
FieldReader color(kiln::video::ArgbColor SParticleEffect::*field) {
    return [=](SParticleEffect& e, const Words& w) {
        // The text order is red green blue alpha, each 0 to 255; the constructor call takes alpha,
        // c[3], first.
        int32_t c[4];
        if (w.size() != 4)
            return false;
        for (int i = 0; i < 4; ++i)
            if (!toInt(w[size_t(i)], c[i]) || c[i] < 0 || c[i] > 255)
                return false;
        e.*field = kiln::video::ArgbColor(uint32_t(c[3]), uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]));
        return true;
    };
}

FieldReader vector3(kiln::video::Vec3f SParticleEffect::*field) {
    return [=](SParticleEffect& e, const Words& w) {
        // Only integers are accepted, so "1.5" fails; the values are stored as floats.
        int32_t v[3];
        if (w.size() != 3 || !toInt(w[0], v[0]) || !toInt(w[1], v[1]) || !toInt(w[2], v[2]))
            return false;
        e.*field = kiln::video::Vec3f(float(v[0]), float(v[1]), float(v[2]));
        return true;
    };
}

// base [wave <type>] [frequency <f>] [phase <p>] [mode <m>]
FieldReader wave(int index) {
    // The base is required; the words after it must come in key-value pairs, e.g. "accel_y -9.8
    // wave sine frequency 2" sets base -9.8, type 2 and frequency 2, while a key without a value
    // or an unknown key fails.
    return [=](SParticleEffect& e, const Words& w) {
        SParticleWaveDef& d = e.waves[index];
        if (w.empty() || !toFloat(w[0], d.base))
            return false;
        for (size_t k = 1; k < w.size(); k += 2) {
            if (k + 1 >= w.size())
                return false;
            const std::string& key = w[k];
            const std::string& value = w[k + 1];
            const bool ok = key == "wave"        ? toNamedInt(value, kWaveTypes, d.type)
                            : key == "mode"      ? toNamedInt(value, kWaveModes, d.mode)
                            : key == "frequency" ? toFloat(value, d.frequency)
                            : key == "phase"     ? toFloat(value, d.phase)
                                                 : false;
            if (!ok)
                return false;
        }
        return true;
    };
}

// usage is shown in the error when read rejects the words of a line.
struct SField {
    const char* usage;
    FieldReader read;
};

// Built once on first use; the keys are the field names as they appear in the text.
const std::map<std::string, SField>& fields() {
    static const std::map<std::string, SField> table = {
        {"sprites", {"sprites <state>[/<state>...]", slashList(&SParticleEffect::sprites)}},
        {"births", {"births <name>[/<name>...]", slashList(&SParticleEffect::births)}},
        {"speed_wave", {"speed_wave <base> [wave <type>] [frequency <f>] [phase <p>] [mode <m>]", wave(EPW_SPEED)}},
        {"accel_x", {"accel_x <base> [wave <type>] [frequency <f>] [phase <p>] [mode <m>]", wave(EPW_ACCEL_X)}},
        {"accel_y", {"accel_y <base> [wave <type>] [frequency <f>] [phase <p>] [mode <m>]", wave(EPW_ACCEL_Y)}},
        {"accel_z", {"accel_z <base> [wave <type>] [frequency <f>] [phase <p>] [mode <m>]", wave(EPW_ACCEL_Z)}},
        {"report", {"report 0|1", boolean(&SParticleEffect::report)}},
        {"shadow", {"shadow 0|1", boolean(&SParticleEffect::shadow)}},
        {"normalise", {"normalise 0|1", boolean(&SParticleEffect::normalise)}},
        {"angle_a", {"angle_a <min> [<max>]", range(&SParticleEffect::angleAMin, &SParticleEffect::angleAMax)}},
        {"angle_b", {"angle_b <min> [<max>]", range(&SParticleEffect::angleBMin, &SParticleEffect::angleBMax)}},
        {"speed", {"speed <min> [<max>]", range(&SParticleEffect::speedMin, &SParticleEffect::speedMax)}},
        {"inherit", {"inherit <share>", real(&SParticleEffect::inherit)}},
        {"bounce_factor", {"bounce_factor <factor>", real(&SParticleEffect::bounceFactor)}},
        {"max_bounces", {"max_bounces <count>", integer(&SParticleEffect::maxBounces)}},
        {"weight", {"weight <weight>", real(&SParticleEffect::weight)}},
        {"lifetime", {"lifetime <min ms> [<max ms>]", range(&SParticleEffect::lifetimeMinMs, &SParticleEffect::lifetimeMaxMs)}},
        {"delayed_start", {"delayed_start 0|1", boolean(&SParticleEffect::delayedStart)}},
        {"face_direction", {"face_direction 0|1", boolean(&SParticleEffect::faceDirection)}},
        {"follow_path", {"follow_path 0|1", boolean(&SParticleEffect::followPath)}},
        {"end_with_animation", {"end_with_animation 0|1", boolean(&SParticleEffect::endWithAnimation)}},
        {"birth_color", {"birth_color <red> <green> <blue> <alpha>", color(&SParticleEffect::birthColor)}},
        {"death_color", {"death_color <red> <green> <blue> <alpha>", color(&SParticleEffect::deathColor)}},
        {"birth_scale", {"birth_scale <scale>", real(&SParticleEffect::birthScale)}},
        {"death_scale", {"death_scale <scale>", real(&SParticleEffect::deathScale)}},
        {"impacts", {"impacts [<effect>|@<surface>]...", list(&SParticleEffect::impacts)}},
        {"rotation", {"rotation <degrees per second>", real(&SParticleEffect::rotationSpeed)}},
        {"spawn_count", {"spawn_count <min> [<max>]", range(&SParticleEffect::spawnCountMin, &SParticleEffect::spawnCountMax)}},
        {"burst", {"burst <min ms> [<max ms>]", range(&SParticleEffect::burstMinMs, &SParticleEffect::burstMaxMs)}},
        {"interval", {"interval <min ms> [<max ms>]", range(&SParticleEffect::intervalMinMs, &SParticleEffect::intervalMaxMs)}},
        {"rounds", {"rounds <max>", integer(&SParticleEffect::maxRounds)}},
        {"offset_min", {"offset_min <x> <y> <z>", vector3(&SParticleEffect::offsetMin)}},
        {"offset_max", {"offset_max <x> <y> <z>", vector3(&SParticleEffect::offsetMax)}},
        {"spawns", {"spawns <effect>...", list(&SParticleEffect::spawns)}},
        {"detail", {"detail <level>", integer(&SParticleEffect::detailLevel)}},
    };
    return table;
}

} // namespace

// White colours at birth and death, scale 1 at both, and a lifetime of 1000 ms for min and max;
// every other field keeps the initial value of SParticleEffect.
SParticleEffect particleEffectDefaults(const std::string& name) {
    SParticleEffect e;
    e.name = name;
    e.birthColor = e.deathColor = kiln::video::ArgbColor(0xFFFFFFFFu);
    e.birthScale = e.deathScale = 1.f;
    e.lifetimeMinMs = e.lifetimeMaxMs = 1000;
    return e;
}

bool writeParticlePackage(const SParticlePackageDesc& desc, std::vector<uint8_t>& out, std::string& error) {
    // Checked before out is cleared, so a bad version leaves out as it was.
    if (desc.version < 0 || desc.version > PARTICLE_PACKAGE_VERSION_MAX) {
        error = "version must be 0 to " + std::to_string(PARTICLE_PACKAGE_VERSION_MAX);
        return false;
    }
    out.clear();
    CBytes b{out};
    // The package is the version, the effect count, then each effect in order.
    b.i32(desc.version);
    b.i32(int32_t(desc.effects.size()));
    for (const SParticleEffect& e : desc.effects)
        writeEffect(b, desc.version, e);
    return true;
}

// Outside a block only "version" and "effect" lines are allowed; inside one, field lines until
// "end". Text after '#' is ignored and words split on whitespace. Effects are appended to desc,
// which is not reset first, and the first error stops parsing.
bool parseParticleText(const std::string& text, SParticlePackageDesc& desc, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Formats "line N: why" into error and returns false, so callers can write return fail(...).
    auto fail = [&](int at, const std::string& why) {
        error = "line " + std::to_string(at) + ": " + why;
        return false;
    };
    // Points at desc.effects.back(); it stays valid because effects are only added while no block
    // is open.
    SParticleEffect* current = nullptr;
    bool deathColorGiven = false, deathScaleGiven = false;
    std::set<std::string> names;
    std::vector<int> blockLines; // where each effect starts, for the checks at the end
    // Closes the open block; the death values copy the birth values unless the block gave its own.
    auto finish = [&] {
        // Death values follow the birth values unless the block gave its own.
        if (!deathColorGiven)
            current->deathColor = current->birthColor;
        if (!deathScaleGiven)
            current->deathScale = current->birthScale;
        current = nullptr;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream in(line);
        Words w;
        for (std::string word; in >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        const std::string key = w[0];
        w.erase(w.begin());
        if (!current) {
            if (key == "version") {
                // Version may appear before, between or after blocks; the last one seen wins.
                if (w.size() != 1 || !toInt(w[0], desc.version) || desc.version < 0 ||
                    desc.version > PARTICLE_PACKAGE_VERSION_MAX)
                    return fail(lineNo, "version needs a number from 0 to 8");
            } else if (key == "effect") {
                if (w.size() != 1)
                    return fail(lineNo, "effect needs one name");
                // The set holds the names of effects from this text, so a second block with the
                // same name fails.
                if (!names.insert(w[0]).second)
                    return fail(lineNo, "effect " + w[0] + " is defined twice");
                desc.effects.push_back(particleEffectDefaults(w[0]));
                blockLines.push_back(lineNo);
                current = &desc.effects.back();
                // Each block tracks its own explicit death values.
                deathColorGiven = deathScaleGiven = false;
            } else {
                return fail(lineNo, "expected `effect <name>` or `version <n>`, found " + key);
            }
            continue;
        }
        if (key == "end") {
            if (!w.empty())
                return fail(lineNo, "end takes nothing");
            finish();
            continue;
        }
        auto field = fields().find(key);
        if (field == fields().end())
            return fail(lineNo, "unknown field " + key);
        // A reader may have stored some words before rejecting the line, but the parse fails with
        // the field's usage anyway.
        if (!field->second.read(*current, w))
            return fail(lineNo, std::string("usage: ") + field->second.usage);
        // An explicit death value counts even when it equals the birth value, so finish leaves it
        // alone.
        deathColorGiven |= key == "death_color";
        deathScaleGiven |= key == "death_scale";
    }
    // A block still open at the end of the text is reported at the last line read.
    if (current)
        return fail(lineNo, "effect " + current->name + " has no end");
    // Spawn lists and impacts name effects of this package (impacts also "@" surfaces).
    for (size_t i = 0; i < desc.effects.size(); ++i) {
        const SParticleEffect& e = desc.effects[i];
        for (const std::string& s : e.spawns)
            if (!names.count(s))
                return fail(blockLines[i], "effect " + e.name + " spawns " + s + ", which is not an effect");
        for (const std::string& s : e.impacts)
            if (s[0] != '@' && !names.count(s))
                return fail(blockLines[i], "effect " + e.name + " has impact " + s + ", which is not an effect");
    }
    return true;
}

} // namespace marrow::tools
