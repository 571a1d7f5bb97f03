#pragma once
#include "audio/IAudioDriver.h"

namespace kiln {
class IBrindleDevice;
}

namespace brindle::audio {

// The driver a device creates on the first request for its audio driver: OpenAL Soft, reading
// sound and music files through the device's file system. Never null; without a sound device
// the driver is silent.
kiln::audio::IAudioDriver* createAudioDriver(kiln::IBrindleDevice& device);

} // namespace brindle::audio
