// The script library `particles` in a headless game: packages and handles, started effects,
// the surface and birth callbacks (and errors in them), argument errors, and a restart that
// finds the driver's cached packages again.
#include <gtest/gtest.h>

#include <string>

#include "ParticlePackageWriter.h"
#include "SpritePackageWriter.h"
#include "harness/GameHarness.h"
#include "io/TempDir.h"

namespace {

using namespace marrow::tools;

// A drop lives 10 and its impact is spark, or splash on a surface matching @water; spark and
// splash carry the birth names the script records, and emitter spawns one puff per update.
const char* const kEffects = R"(
effect drop
    sprites dot
    lifetime 10
    impacts spark @water splash
end
effect spark
    sprites dot
    births sparked
end
effect splash
    sprites dot
    births splashed
end
effect emitter
    lifetime 0
    spawn_count 1
    interval 0
    spawns puff
end
effect puff
    sprites dot
    lifetime 100
end
)";

// Every failed check prints a line starting with FAIL, which the test requires to be absent.
// Counting for frame 1: three started (two drops and the emitter); after one update the two drops
// are gone, a spark and a splash replace them, and the emitter adds a puff, giving 4. Births are
// reported one update later, hence "sparked@50,splashed@150" on frame 2. The callback returns
// "@Water", yet the drop at x 150 still gets the splash, so the surface match ignores case.
// getEffectNames returns the names sorted, not in definition order.
const char* const kMain = R"lua(
local function check(ok, what) if not ok then print("FAIL " .. what) end end
local fx, emitter
local frame = 0
local born = {}

hook.add("gameInit", function()
    fx = particles.loadPackage("fx.ppk", "sprites.spr")
    check(fx == 0, "handle " .. tostring(fx))
    check(particles.loadPackage("fx.ppk", "sprites.spr") == fx, "same package, same handle")
    check(particles.loadPackage("missing.ppk", "sprites.spr") == -1, "missing package")
    check(particles.loadPackage("fx.ppk", "missing.spr") == -1, "missing sprites")
    local names = table.concat(particles.getEffectNames(fx), ",")
    check(names == "drop,emitter,puff,spark,splash", "names " .. names)
    check(#particles.getEffectNames(7) == 0, "names of an unknown handle")
    check(particles.start(fx, "nothing", 0, 0) == -1, "unknown effect")
    check(particles.start(99, "drop", 0, 0) == -1, "unknown package")
    check(not pcall(particles.start, fx), "missing arguments raise")
    check(not pcall(particles.setSurfaceCallback, 5), "a callback must be a function")
    particles.setBirthCallback(function(name, x, y) born[#born + 1] = name .. "@" .. x end)
    particles.setSurfaceCallback(function(x, y) if x > 100 then return "@Water" end end)
    particles.start(fx, "drop", 50, 10)  -- no surface: a spark
    particles.start(fx, "drop", 150, 10) -- water: a splash
    emitter = particles.start(fx, "emitter", 10, 20)
    check(emitter > 0 and particles.isAlive(emitter), "emitter started")
    check(particles.getCount() == 3, "three started, count " .. particles.getCount())
end)

hook.add("frameUpdate", function(dt)
    frame = frame + 1
    if frame < 5 then
        particles.update(dt)
    else
        -- From a coroutine that is gone by the next update: the callbacks run all the same.
        coroutine.wrap(function() particles.update(dt) end)()
    end
    if frame == 1 then
        -- The drops ended and spawned their impacts; the emitter its first puff.
        check(particles.getCount() == 4, "after one update " .. particles.getCount())
        check(#born == 0, "not born before their first update")
        check(particles.move(emitter, 30, 40), "move")
        local x, y, z = particles.getPosition(emitter)
        check(x == 30 and y == 40 and z == 0, "position " .. tostring(x) .. "," .. tostring(y))
        check(particles.setVelocity(emitter, 5, 0), "velocity")
    elseif frame == 2 then
        check(table.concat(born, ",") == "sparked@50,splashed@150", "births " .. table.concat(born, ","))
        check(particles.stop(emitter), "stop")
        check(not particles.isAlive(emitter) and not particles.stop(emitter), "stopped")
        check(particles.getPosition(emitter) == nil, "no position once stopped")
        particles.setSurfaceCallback(function() error("no surface today") end)
        particles.start(fx, "drop", 150, 10)
    elseif frame == 4 then
        -- The drop ended on the third update; the raising callback counted as no surface,
        -- so its impact was a spark, born on this update.
        check(born[#born] == "sparked@150", "after the error " .. tostring(born[#born]))
        particles.clear()
        check(particles.getCount() == 0, "cleared")
        particles.setSurfaceCallback(nil)
        particles.setBirthCallback(nil)
        print("particles done")
    elseif frame == 5 then
        -- An error value that is no string still says where it came from.
        particles.setBirthCallback(function() error({}) end)
        particles.start(fx, "drop", 50, 10)
    end
end)

hook.add("frameRender", function()
    particles.renderShadows(2, 2, 0.5)
    particles.render(1.5)
end)
)lua";

// Writes fx.ppk, built from kEffects, together with a one-frame sprites.spr and main.lua into
// dir/marrow, and points the game's source folder at dir. EXPECT is used instead of ASSERT because
// gtest's ASSERT macros only compile in functions returning void.
marrow::testing::SGameOptions writeGame(const marrow::test::TempDir& dir) {
    std::string error;
    SParticlePackageDesc effects;
    EXPECT_TRUE(parseParticleText(kEffects, effects, error)) << error;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeParticlePackage(effects, bytes, error)) << error;
    std::filesystem::create_directories(dir / "marrow");
    EXPECT_TRUE(writeFile(dir / "marrow/fx.ppk", bytes, error)) << error;

    SPackageDesc sprites;
    sprites.pageSize = 16;
    SFrameDesc dot;
    dot.id = 1;
    dot.image = SImage(2, 2, 0xFFFFFFFFu);
    sprites.frames = {dot};
    sprites.states = {SStateDesc{"dot", {1}, {0}, {-1}}};
    EXPECT_TRUE(writeSpritePackage(sprites, bytes, error)) << error;
    EXPECT_TRUE(writeFile(dir / "marrow/sprites.spr", bytes, error)) << error;
    // Copies the script without its terminating zero.
    std::vector<uint8_t> main(kMain, kMain + std::strlen(kMain));
    EXPECT_TRUE(writeFile(dir / "marrow/main.lua", main, error)) << error;

    marrow::testing::SGameOptions options;
    options.sourceFolder = dir.path();
    return options;
}

} // namespace

// Eight frames cover the script's schedule through frame 5, plus later updates in which the drop
// started on frame 5 produces a birth whose callback raises.
TEST(ParticleLibrary, EffectsCallbacksAndErrorsFromAScriptAndAgainAfterARestart) {
    marrow::test::TempDir dir;
    marrow::testing::CGameHarness game("particles", writeGame(dir));
    ASSERT_TRUE(game.runFrames(8));
    EXPECT_EQ(game.count("particles done"), 1) << game.transcript();
    // Only the callback installed on frame 2 raises, and one drop reaches it, so exactly one
    // surface error is expected.
    EXPECT_EQ(game.linesStartingWith("particles: surface callback:").size(), 1u) << game.transcript();
    // A table raised: the message still names the callback and the script line that was running.
    const auto birthErrors = game.linesStartingWith("particles: birth callback: (error object is a table value) (at ");
    ASSERT_EQ(birthErrors.size(), 1u) << game.transcript();
    EXPECT_NE(birthErrors[0].find("main.lua:"), std::string::npos) << birthErrors[0];
    // Restarts the game; the whole script runs again, so "particles done" must then have been
    // printed twice in total.
    game.pressCtrlR();
    ASSERT_TRUE(game.runFrames(8));
    EXPECT_EQ(game.count("particles done"), 2) << game.transcript();
    // Covers checks from both runs, before and after the restart.
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}
