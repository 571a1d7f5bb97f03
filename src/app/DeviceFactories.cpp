#include "app/PlaceholderServices.h"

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
    // Audio and network devices: none until their subsystems provide factories.
}

} // namespace marrow
