// Where the engine finds the default GUI skin package, and the plain skin when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/DefaultSkin.h"
#include "app/DeviceFactories.h"
#include "device/CDeviceSDL.h"
#include "device/IOSOperator.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUISkin.h"
#include "io/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using namespace kiln;

// A scratch folder under the system temp folder, removed with its contents when the object is
// destroyed.
struct TempFolder {
    // The process id in the name keeps test processes running at the same time from sharing a
    // folder.
    TempFolder() : path(fs::temp_directory_path() / ("marrow-skin-" + std::to_string(::getpid()))) {
        // Clears anything an earlier run with the same process id left, so each folder starts
        // empty.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    void write(const fs::path& name, const std::string& bytes) const {
        // Creates the parent folders first, so a nested name such as game/content/guiskin.spr can
        // be written in one call.
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    fs::path path;
};

TEST(DefaultSkin, PackageIsFoundBesideTheExecutableOrInTheBuildTree) {
    struct Case {
        const char* exe;
        std::vector<const char*> files;
        const char* found; // relative to the folder, "" for none
    };
    // Each case places an executable and some files, then names the one package the search must
    // return. When two candidates exist, cases three and four fix which one wins. The last two
    // cases show that a package outside the searched places, or a folder with the package's name,
    // is not found.
    const Case cases[] = {
        {"game/marrow", {"game/content/guiskin.spr"}, "game/content/guiskin.spr"},
        {"build/src/app/marrow", {"build/content/guiskin.spr"}, "build/content/guiskin.spr"},
        {"usr/bin/marrow", {"usr/share/marrow/content/guiskin.spr", "content/guiskin.spr"},
         "usr/share/marrow/content/guiskin.spr"},
        {"build/src/app/marrow", {"build/src/app/content/guiskin.spr", "build/content/guiskin.spr"},
         "build/src/app/content/guiskin.spr"},
        {"game/marrow", {"content/guiskin.spr", "game/guiskin.spr"}, ""},
        {"game/marrow", {"game/content/guiskin.spr/"}, ""}, // a folder of that name is no package
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        // A fresh folder for each case, so no case sees another's files.
        TempFolder t;
        // The executable is an empty file; candidate packages get one byte each.
        t.write(c.exe, "");
        for (const char* f : c.files) {
            // A trailing slash makes the entry a folder instead of a file.
            if (std::string(f).back() == '/')
                fs::create_directories(t.path / f);
            else
                t.write(f, "x");
        }
        const std::string found = marrow::findDefaultSkinPackage((t.path / c.exe).string());
        // The found path must equal the canonical form of the expected one; an empty string means
        // no package was found.
        if (*c.found)
            EXPECT_EQ(fs::path(found), fs::weakly_canonical(t.path / c.found));
        else
            EXPECT_EQ(found, "");
    }
}

// Gives each test a device with the factories installed and a 320 x 240 window, plus its GUI
// environment to load skins into. TearDown drops the device and resets the global factories, so
// later tests start without them.
class DefaultSkinLoad : public ::testing::Test {
protected:
    void SetUp() override {
        marrow::installDeviceFactories();
        device = new brindle::CDeviceSDL("0.7");
        device->setDriverType(0);
        ASSERT_TRUE(device->createWindow({320, 240}, 32, false, false, false, 101));
        env = dynamic_cast<gui::IGUIEnvironment*>(device->getGUIEnvironment());
        ASSERT_NE(env, nullptr);
    }
    void TearDown() override {
        device->drop();
        deviceFactories() = SDeviceFactories{};
    }
    brindle::CDeviceSDL* device = nullptr;
    gui::IGUIEnvironment* env = nullptr;
};

TEST_F(DefaultSkinLoad, TheBuiltPackageBecomesTheSkin) {
    // This test runs from the build tree, where the build made the package.
    ASSERT_TRUE(marrow::loadDefaultSkin(*env, device->getOSOperator()->getModuleFileName()));
    EXPECT_NE(env->getSkin()->getSpritePackage(), nullptr);
}

TEST_F(DefaultSkinLoad, MissingOrBrokenPackageLeavesThePlainSkin) {
    TempFolder t;
    t.write("broken/content/guiskin.spr", "not a sprite package");
    // Two failures: no package file at all, and a file in the right place that is not a sprite
    // package. Both must return false and keep the skin without a sprite package.
    for (const char* exe : {"missing/marrow", "broken/marrow"}) {
        SCOPED_TRACE(exe);
        // A new capture for each attempt, so the message must appear exactly once per failure.
        marrow::test::LogCapture log;
        EXPECT_FALSE(marrow::loadDefaultSkin(*env, (t.path / exe).string()));
        EXPECT_EQ(env->getSkin()->getSpritePackage(), nullptr);
        EXPECT_EQ(log.count("The default GUI skin (content/guiskin.spr) could not be loaded"), 1);
    }
}

} // namespace
