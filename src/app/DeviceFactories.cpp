#include "app/PlaceholderServices.h"
#include "audio/AudioFactory.h"

namespace marrow {

void installDeviceFactories() {
    kiln::SDeviceFactories& f = kiln::deviceFactories();
    f.createVideoDriver = [](const kiln::SVideoDriverParams& p) -> kiln::video::IDeviceVideoDriver* {
        return new CPlaceholderVideoDriver(p.size, p.fullscreen);
    };
    f.createGUIEnvironment = [](kiln::IBrindleDevice&) -> kiln::gui::IDeviceGUIEnvironment* {
        return new CPlaceholderGUIEnvironment();
    };
    f.createSceneManager = [](kiln::IBrindleDevice&) -> kiln::scene::IDeviceSceneManager* {
        return new CPlaceholderSceneManager();
    };
    f.createAudioDriver = [](kiln::IBrindleDevice& device) -> kiln::audio::IDeviceAudioDriver* {
        return brindle::audio::createAudioDriver(device);
    };
    // Network devices: none until their subsystem provides a factory.
}

} // namespace marrow
