/*
 * Fills the process-wide table from kiln::deviceFactories() with one forwarding function per
 * subsystem, each calling the brindle implementation, and adds the settings dialog. main calls
 * this before it makes the game main.
 */
#include "app/DeviceFactories.h"
#include "app/SettingsDialog.h"
#include "audio/AudioFactory.h"
#include "gui/GUIEnvironmentFactory.h"
#include "net/CSocketNetworkDevice.h"
#include "scene/SceneManagerFactory.h"
#include "video/VideoDriverFactory.h"
#include "video/content/CParticlePackage.h"
#include "video/content/CSpritePackage.h"

namespace marrow {

void installDeviceFactories() {
    kiln::SDeviceFactories& f = kiln::deviceFactories();
    // The driver caches sprite and particle packages but only the content layer can make them.
    brindle::video::registerSpritePackageFactory();
    // The package factories are registered before any video driver is made, so a driver created
    // later through this table can produce sprite and particle packages.
    brindle::video::registerParticlePackageFactory();
    // The lambdas capture nothing and only convert the brindle result to the kiln device interface
    // the table expects.
    f.createVideoDriver = [](const kiln::SVideoDriverParams& p) -> kiln::video::IDeviceVideoDriver* {
        return brindle::video::createVideoDriver(p);
    };
    f.createGUIEnvironment = [](kiln::IBrindleDevice& device) -> kiln::gui::IDeviceGUIEnvironment* {
        return brindle::gui::createGUIEnvironment(device);
    };
    f.createSceneManager = [](kiln::IBrindleDevice& device) -> kiln::scene::IDeviceSceneManager* {
        return brindle::scene::createSceneManager(device);
    };
    f.createAudioDriver = [](kiln::IBrindleDevice& device) -> kiln::audio::IDeviceAudioDriver* {
        return brindle::audio::createAudioDriver(device);
    };
    // runSettingsDialog already has the table's signature, so it is stored directly.
    f.runSettingsDialog = runSettingsDialog;
    // The device argument is not used; only the name and type reach the network factory.
    f.createNetworkDevice = [](kiln::IBrindleDevice&, const std::string& name, int type) -> kiln::net::IDeviceNetworkDevice* {
        return brindle::net::createNetworkDevice(name, type);
    };
}

} // namespace marrow
