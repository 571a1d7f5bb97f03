#pragma once
// A real window device with a small video driver of the test's own, so tests see what the
// device asks of a driver.
#include <vector>

#include "core/IEventReceiver.h"
#include "device/CDeviceSDL.h"
#include "device/DeviceServices.h"

namespace testing_device {

// Render size is a fixed virtual resolution, so window events can be told apart from the
// client size.
struct RecordingDriver : kiln::video::IDeviceVideoDriver {
    kiln::Size2i renderSize{400, 300};
    std::vector<kiln::Size2i> resizes;
    bool fullscreen = false;
    void onResize(const kiln::Size2i& size) override { resizes.push_back(size); }
    bool isFullscreen() const override { return fullscreen; }
    bool setFullscreen(bool on) override {
        fullscreen = on;
        return true;
    }
    kiln::Size2i getRenderScreenSize() const override { return renderSize; }
};

struct EventLog : kiln::event::IEventReceiver {
    std::vector<kiln::event::SEvent> events;
    bool OnEvent(const kiln::event::SEvent& e) override {
        events.push_back(e);
        return false;
    }
    std::vector<kiln::event::SEvent> ofType(int type) const {
        std::vector<kiln::event::SEvent> out;
        for (const auto& e : events)
            if (e.type == type)
                out.push_back(e);
        return out;
    }
};

// Installs the recording driver factory for the lifetime of the object.
struct DriverFactoryScope {
    RecordingDriver* last = nullptr;
    DriverFactoryScope() {
        kiln::deviceFactories().createVideoDriver = [this](const kiln::SVideoDriverParams&) {
            last = new RecordingDriver();
            return last;
        };
    }
    ~DriverFactoryScope() { kiln::deviceFactories() = kiln::SDeviceFactories{}; }
};

} // namespace testing_device
