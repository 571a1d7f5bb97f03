#pragma once
#include <memory>

#include "app/CGameState.h"
#include "core/ITimer.h"
#include "device/IBrindleDevice.h"

namespace kiln::game {

// The game main: owns the device and the one current state, switches states by id and runs one
// frame per update call.
class CGameMain {
public:
    // Frames of an inactive window sleep this long.
    static constexpr int kInactiveSleepMs = 20;

    CGameMain();
    virtual ~CGameMain();

    virtual void shutdown();
    // Called after the state's update in every frame with dt > 0.
    virtual void onFrame(float dt) {}
    // 0 on success; the derived class creates the device here.
    virtual int init() = 0;
    virtual void update();
    // Makes the state of an id, or null for an id without one.
    virtual CGameState* createState(int id) = 0;
    // True when every named file opens (or there is no list or device); otherwise shows which
    // file is missing and returns false. names ends with a null pointer.
    virtual bool checkRequiredFiles(const char* const* names);

    // Deletes the current state and builds the state of id (1: stop running).
    void setState(int id);

    bool isRunning() const { return m_running; }
    CGameState* getState() const { return m_state.get(); }
    IBrindleDevice* getDevice() const { return m_device; }
    // Frame times come from this timer instead of the device's (borrowed; null: the device's).
    void setTimer(ITimer* timer) { m_timer = timer; }

protected:
    bool m_running = false;
    std::unique_ptr<CGameState> m_state;
    IBrindleDevice* m_device = nullptr;
    bool m_sleepWhenInactive = true;
    double m_lastTime = 0.0;

private:
    ITimer* m_timer = nullptr;
    bool m_ownsSubscriberList = false;
};

} // namespace kiln::game
