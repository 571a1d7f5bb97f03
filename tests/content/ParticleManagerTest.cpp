// The engine's particle manager and the driver's particle package cache: started effects and
// their ids, spawning during updates, loops of spawns held at the package's limit, drawing
// (recorded on the null driver, and on a real GL context).
#include <cmath>

#include <gtest/gtest.h>

#include "content/ParticleTestSupport.h"
#include "content/RecordingDriver.h"
#include "io/LogCapture.h"
#include "io/TempDir.h"
#include "video/VideoTestSupport.h"
#include "video/content/CParticleManager.h"

using namespace marrow::test;
using namespace kiln;
using namespace kiln::video;
using brindle::video::CParticleManager;
using brindle::video::CParticlePackage;

namespace {

// Writes the package and the sprites into a folder and loads both through a driver.
struct SParticleFiles {
    // Both files are written into this folder, so tests can build further paths next to them, such
    // as FX.ppk.
    TempDir dir;

    // Writes the sprite package and the effects package, gets both through the driver and attaches
    // the sprites to the effects, so effects can name sprites such as dot. A failed load is
    // recorded by the EXPECTs and returns null.
    IParticlePackage* load(IVideoDriver& driver, const std::string& effects) {
        std::string error;
        EXPECT_TRUE(marrow::tools::writeFile(dir / "sprites.spr", buildPackage(particleSprites()), error)) << error;
        EXPECT_TRUE(marrow::tools::writeFile(dir / "fx.ppk", buildParticles(parseEffects(effects)), error)) << error;
        IParticlePackage* package = driver.getParticlePackage(dir / "fx.ppk");
        ISpritePackage* sprites = driver.getSpritePackage(dir / "sprites.spr", 0);
        EXPECT_NE(package, nullptr);
        EXPECT_NE(sprites, nullptr);
        if (package)
            package->attachSpritePackage(sprites);
        return package;
    }
};

class ParticleManager : public ::testing::Test {
protected:
    void SetUp() override {
        brindle::video::registerSpritePackageFactory();
        brindle::video::registerParticlePackageFactory();
    }
    void TearDown() override {
        // Clears the manager's particles before the driver, which holds the packages, is dropped.
        manager.clear();
        driver->drop();
    }
    IParticlePackage& load(const std::string& effects) {
        IParticlePackage* p = files.load(*driver, effects);
        // Links the package to this test's manager.
        p->setParticleManager(&manager);
        return *p;
    }

    SParticleFiles files;
    CRecordingDriver* driver = new CRecordingDriver();
    CParticleManager manager;
};

} // namespace

TEST_F(ParticleManager, TheDriverCachesPackagesByLowerCaseNameAndLogsFailures) {
    IParticlePackage& p = load("effect e\nend\n");
    // The cache lookup ignores case, so FX.ppk finds the package loaded as fx.ppk.
    EXPECT_EQ(driver->findParticlePackage(files.dir / "FX.ppk"), &p);
    EXPECT_EQ(driver->getParticlePackage(files.dir / "fx.ppk"), &p);
    {
        LogCapture log;
        EXPECT_EQ(driver->getParticlePackage(files.dir / "missing.ppk"), nullptr);
        EXPECT_EQ(log.count("Could not open file of particle package"), 1);
        EXPECT_EQ(log.count("Could not load particle package"), 1);
        std::string error;
        // A short file with unreadable contents opens but does not load, so only the load-failure
        // count rises.
        ASSERT_TRUE(marrow::tools::writeFile(files.dir / "bad.ppk", {9, 0, 0, 0, 0, 0, 0, 0}, error));
        EXPECT_EQ(driver->getParticlePackage(files.dir / "bad.ppk"), nullptr);
        EXPECT_EQ(log.count("Could not load particle package"), 2);
    }
    // Removal ignores case as well.
    driver->removeParticlePackage(files.dir / "FX.PPK");
    EXPECT_EQ(driver->findParticlePackage(files.dir / "fx.ppk"), nullptr);
    load("effect e\nend\n");
    driver->removeAllParticlePackages();
    EXPECT_EQ(driver->findParticlePackage(files.dir / "fx.ppk"), nullptr);
}

TEST_F(ParticleManager, StartedEffectsAreMovedAndStoppedByIdWhileTheirSpawnsLiveOn) {
    IParticlePackage& p = load(R"(
        effect emitter
            lifetime 0
            spawn_count 1
            interval 100
            spawns puff
        end
        effect puff
            sprites dot
            lifetime 1000
        end)");
    // A started effect gets a positive id; an unknown effect name gives 0 and adds nothing.
    const int64_t id = manager.start(&p, "emitter", Vec3f(10.f, 20.f, 0.f));
    ASSERT_GT(id, 0);
    EXPECT_EQ(manager.start(&p, "nothing", Vec3f()), 0);
    EXPECT_EQ(manager.getCount(), 1u);
    // The emitter lives on (lifetime 0) and spawns one puff every 100 ms; after 0.05 s it has
    // spawned its first puff.
    manager.update(0.05f);
    EXPECT_EQ(manager.getCount(), 2u); // the emitter and its first puff
    EXPECT_TRUE(manager.move(id, Vec3f(50.f, 60.f, 0.f)));
    Vec3f at;
    ASSERT_TRUE(manager.getPosition(id, at));
    EXPECT_EQ(at, Vec3f(50.f, 60.f, 0.f));
    manager.update(0.05f); // the second round: at the new position
    EXPECT_EQ(manager.getCount(), 3u);
    // Stopping removes only the emitter; a second stop, or a move of the stopped id, returns
    // false.
    EXPECT_TRUE(manager.stop(id));
    EXPECT_FALSE(manager.isAlive(id));
    EXPECT_FALSE(manager.stop(id));
    EXPECT_FALSE(manager.move(id, Vec3f()));
    EXPECT_EQ(manager.getCount(), 2u);
    // The package's live count follows the manager's count.
    EXPECT_EQ(p.getLiveParticleCount(), 2);
    // The puffs end after their second.
    for (int i = 0; i < 30; ++i)
        manager.update(0.05f);
    EXPECT_EQ(manager.getCount(), 0u);
    EXPECT_EQ(p.getLiveParticleCount(), 0);
}

TEST_F(ParticleManager, EffectsThatSpawnEachOtherStopGrowingAtThePackageLimit) {
    IParticlePackage& p = load(R"(
        effect a
            sprites dot
            lifetime 0
            spawn_count 3
            interval 0
            spawns b a
        end
        effect b
            sprites dot
            lifetime 0
            spawn_count 2
            interval 0
            spawns a
            impacts a b
        end)");
    // a spawns b and a, and b spawns a, so the count would grow without end; the limit of 500 caps
    // both the manager and the package.
    p.setParticleLimit(500);
    manager.start(&p, "a", Vec3f());
    for (int i = 0; i < 200; ++i)
        manager.update(1.f / 60.f);
    EXPECT_EQ(manager.getCount(), 500u);
    EXPECT_EQ(p.getLiveParticleCount(), 500);
}

TEST_F(ParticleManager, CallbacksMayStopClearAndStartDuringTheUpdate) {
    IParticlePackage& p = load(R"(
        effect drop
            sprites dot
            lifetime 10
            impacts spark
        end
        effect spark
            sprites dot
            births born
        end)");
    int64_t first = 0;
    int births = 0;
    // The handler runs inside update; after it stops, clears and starts, only the new drop is
    // left.
    manager.setBirthHandler([&](const stringc&, const Vec3f&) {
        // The particle being updated goes, and everything else with it; a new one comes.
        ++births;
        manager.stop(first);
        manager.clear();
        manager.start(&p, "drop", Vec3f());
    });
    first = manager.start(&p, "drop", Vec3f());
    // The drop's 10 ms lifetime ends within 0.02 s, and its impacts line spawns a spark.
    manager.update(0.02f); // the drop ends, its spark is spawned
    manager.update(0.02f); // the spark's birth clears everything and starts a drop
    EXPECT_EQ(births, 1);
    EXPECT_EQ(manager.getCount(), 1u);
    EXPECT_EQ(p.getLiveParticleCount(), 1);
}

TEST_F(ParticleManager, ParticlesFlyingOffToInfinityEnd) {
    IParticlePackage& p = load(R"(
        effect away
            sprites dot
            lifetime 0
            speed 1000
            accel_x 1 wave exp frequency 100
        end)");
    // Exponential acceleration grows without bound; the particle must be gone within 60 updates of
    // 0.1 s.
    manager.start(&p, "away", Vec3f());
    for (int i = 0; i < 60 && manager.getCount(); ++i)
        manager.update(0.1f);
    EXPECT_EQ(manager.getCount(), 0u);
}

TEST_F(ParticleManager, DrawsRotatedMirroredFollowingThePathAndShadowsInBlack) {
    IParticlePackage& p = load(R"(
        effect plain
            sprites dot
            lifetime 0
            birth_scale 2
            birth_color 255 0 0 200
            shadow 1
        end
        effect facing
            sprites dot
            lifetime 0
            face_direction 1
        end
        effect path
            sprites dot
            lifetime 0
            follow_path 1
        end)");
    const int64_t plain = manager.start(&p, "plain", Vec3f(10.f, 10.f, 0.f));
    manager.draw();
    ASSERT_EQ(driver->quads.size(), 1u);
    // The 2 x 2 dot centred on its hotspot, at scale 2: 4 x 4 around (10, 10), in red.
    EXPECT_EQ(driver->quads[0].corners[0], Pos2f(8.f, 8.f));
    EXPECT_EQ(driver->quads[0].corners[3], Pos2f(12.f, 12.f));
    EXPECT_EQ(driver->quads[0].colors[0], ArgbColor(200, 255, 0, 0));
    driver->clear();
    manager.drawShadows(3.f, 4.f, 0.5f);
    ASSERT_EQ(driver->quads.size(), 1u);
    // drawShadows(3, 4, 0.5) shifts the quad by (3, 4) to (11, 12) and draws it black with alpha
    // 200 x 0.5 = 100.
    EXPECT_EQ(driver->quads[0].corners[0], Pos2f(11.f, 12.f));
    EXPECT_EQ(driver->quads[0].colors[0], ArgbColor(100, 0, 0, 0));
    manager.stop(plain);

    driver->clear();
    const int64_t facing = manager.start(&p, "facing", Vec3f(10.f, 10.f, 0.f));
    // A velocity pointing left makes face_direction mirror the sprite.
    manager.setVelocity(facing, Vec3f(-1.f, 0.f, 0.f));
    manager.draw();
    ASSERT_EQ(driver->quads.size(), 1u);
    // Mirrored: the right screen corners take the left texture corners.
    EXPECT_GT(driver->quads[0].corners[0].x, driver->quads[0].corners[1].x);
    manager.stop(facing);

    driver->clear();
    const int64_t path = manager.start(&p, "path", Vec3f(10.f, 10.f, 0.f));
    manager.draw();
    // follow_path needs a previous position to find the heading.
    EXPECT_TRUE(driver->quads.empty()) << "the first draw only records where the particle was";
    manager.move(path, Vec3f(10.f, 20.f, 0.f));
    manager.draw();
    ASSERT_EQ(driver->quads.size(), 1u);
    // Heading down the screen: turned a quarter clockwise, the upper-left corner goes right.
    EXPECT_NEAR(driver->quads[0].corners[0].x, 11.f, 1e-4);
    EXPECT_NEAR(driver->quads[0].corners[0].y, 19.f, 1e-4);
}

TEST_F(ParticleManager, KeptParticlesMoveFadeAndDrawAsTheParticleItselfDoes) {
    // The manager runs plain updates and draws in its own arrays; a particle updated and drawn
    // by itself must give the same quads, step by step, to the end of its life.
    IParticlePackage& p = load(R"(
        effect fade
            sprites dot
            lifetime 900
            speed 30
            angle_a 40
            accel_y 9.81
            birth_color 255 200 100 255
            death_color 0 50 250 0
            birth_scale 1
            death_scale 3
            rotation 90
        end
        effect push
            sprites dot
            lifetime 0
            speed 10
            angle_a 200
            angle_b 30
            speed_wave 0.5
            normalise 0
            accel_z 2
            rotation 45
        end
        effect pull
            sprites dot
            lifetime 700
            speed 20
            speed_wave -0.75
            birth_scale 2
            death_scale 0.5
        end)");
    // Each effect is run in the manager and as a lone particle side by side.
    for (const char* effect : {"fade", "push", "pull"}) {
        SCOPED_TRACE(effect);
        const Vec3f start(100.f, 80.f, 5.f);
        manager.start(&p, effect, start);
        IParticleState* alone = p.createParticle(effect);
        ASSERT_NE(alone, nullptr);
        Vec3f at = start;
        for (int step = 0; step < 80; ++step) {
            // Every third step uses 0.037 s instead of 1/60 s, so the time steps are uneven.
            const float dt = step % 3 == 0 ? 0.037f : 1.f / 60.f;
            manager.update(dt);
            // The lone particle's update moves at itself, and its result tells whether it still
            // lives.
            const bool alive = alone->update(dt, at);
            ASSERT_EQ(manager.getCount(), alive ? 1u : 0u) << "step " << step;
            if (!alive)
                break;
            driver->clear();
            // Both draws get the same argument, 1.5, and the same position, so their quads must
            // match corner for corner.
            manager.draw(1.5f);
            alone->draw(Pos2f(at.x, at.y), 1.5f);
            ASSERT_EQ(driver->quads.size(), 2u);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(driver->quads[0].corners[k], driver->quads[1].corners[k]) << "step " << step;
                EXPECT_EQ(driver->quads[0].colors[k], driver->quads[1].colors[k]) << "step " << step;
            }
        }
        // Releases the lone particle and clears the manager before the next effect.
        alone->release();
        manager.clear();
    }
}

TEST(ParticlePixels, AParticleIsDrawnWithItsColourAndScaleOnGL) {
    brindle::video::registerSpritePackageFactory();
    brindle::video::registerParticlePackageFactory();
    videotest::GLWindow window(64, 48);
    // The pixel checks below need a working GL window.
    REQUIRE_GL(window);
    SParticleFiles files;
    IParticlePackage* p = files.load(*window.driver, R"(
        effect red
            sprites dot
            lifetime 1000
            birth_color 255 0 0 255
            death_color 0 0 255 255
            birth_scale 2
            death_scale 4
        end)");
    ASSERT_NE(p, nullptr);
    CParticleManager manager;
    p->setParticleManager(&manager);
    manager.start(p, "red", Vec3f(20.f, 20.f, 0.f));

    auto* d = window.driver;
    d->beginScene(true, true, 0xFF000000);
    manager.draw();
    // The pixels are read before endScene.
    const std::vector<uint32_t> young = d->readPixels(Rect2i(0, 0, 64, 48));
    d->endScene();
    // Half its life later: purple, 3 times the sprite's size (6 x 6 around the hotspot).
    manager.update(0.25f);
    manager.update(0.25f);
    d->beginScene(true, true, 0xFF000000);
    manager.draw();
    const std::vector<uint32_t> half = d->readPixels(Rect2i(0, 0, 64, 48));
    d->endScene();
    manager.clear();

    // Checks every pixel: inside the square it must be exactly the given colour, and outside it
    // the black clear colour.
    auto expectSquare = [](const std::vector<uint32_t>& frame, int x0, int y0, int size, uint32_t color) {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool inside = x >= x0 && x < x0 + size && y >= y0 && y < y0 + size;
                ASSERT_EQ(frame[size_t(y * 64 + x)], inside ? color : 0xFF000000u) << x << "," << y;
            }
    };
    // The 2 x 2 dot at scale 2 is 4 pixels wide, centred on 20, so it covers 18 to 21.
    expectSquare(young, 18, 18, 4, 0xFFFF0000u);
    // At scale 3 it is 6 pixels wide, covering 17 to 22.
    expectSquare(half, 17, 17, 6, 0xFF7F007Fu);
}
