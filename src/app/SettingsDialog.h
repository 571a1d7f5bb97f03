#pragma once
// The device settings dialog: a small window of its own, shown before the game window exists,
// whose controls are the engine's GUI elements in the default skin (the plain skin when the
// skin package is missing). The device reaches it through deviceFactories().runSettingsDialog,
// which installDeviceFactories() sets.
#include <functional>
#include <vector>

#include "core/Strings.h"
#include "device/DeviceServices.h"

namespace kiln {
class IBrindleDevice;
}
namespace kiln::gui {
class IGUIEnvironment;
}

namespace marrow {

// Blocks until OK (true), Cancel or the window is closed (false). The choice holds the
// defaults on entry and the player's picks afterwards; the dialog's window is gone either way.
bool runSettingsDialog(kiln::IBrindleDevice& device, const std::vector<kiln::stringw>& languages,
                       kiln::SSettingsDialogChoice& choice);

// Tests drive the dialog: the hook runs once per dialog frame (from 0) after the GUI is drawn
// and before the frame is shown, so it may read the pixels back, look at the controls and push
// SDL events, which the dialog reads in its next frame. An empty hook removes it.
using SettingsDialogFrameHook = std::function<void(int frame, kiln::gui::IGUIEnvironment& env)>;
void setSettingsDialogFrameHook(SettingsDialogFrameHook hook);

} // namespace marrow
