#pragma once
#include <atomic>
#include <functional>
#include <string>

#include "core/CCriticalSection.h"
#include "core/ILogger.h"

namespace kiln::event {
class IEventReceiver;
}

namespace kiln {

// Writes to standard output, one write per message, safe from any thread. Tests may install
// a sink to capture messages instead.
class CLogger : public ILogger {
public:
    explicit CLogger(event::IEventReceiver* receiver = nullptr) : m_receiver(receiver) {}

    int getLogLevel() const override { return m_level; }
    void setLogLevel(int level) override { m_level = level; }
    void logv(const char16_t* format, int level, va_list args) override;
    void logv(const char* format, int level, va_list args) override;
    void log(const stringw& text, const stringw& hint, int level) override;
    void log(const char* text, const char* hint, int level) override;
    void logLocatedv(const char* format, const char* file, int line, int level, va_list args) override;

    void setReceiver(event::IEventReceiver* receiver) { m_receiver = receiver; }

    using Sink = std::function<void(int level, const std::string& message)>;
    // Also hands every written message to the sink (for tests).
    void setSink(Sink sink);

    static const char* levelName(int level);

private:
    void write(int level, const std::string& message);

    std::atomic<int> m_level{ELL_INFORMATION}; // read by every thread that logs
    event::IEventReceiver* m_receiver; // stored, not used for output
    core::CCriticalSection m_lock;
    Sink m_sink;
};

} // namespace kiln
