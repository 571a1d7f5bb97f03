/*
 * Creates a new OpenAL-backed audio driver on the heap, reading files through the device's file
 * system.
 */
#include "audio/AudioFactory.h"

#include "audio/COpenALDriver.h"
#include "device/IBrindleDevice.h"

namespace brindle::audio {

kiln::audio::IAudioDriver* createAudioDriver(kiln::IBrindleDevice& device) {
    return new COpenALDriver(device.getFileSystem());
}

} // namespace brindle::audio
