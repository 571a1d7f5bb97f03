#pragma once
#include <cstdarg>
#include <functional>
#include <string>

#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln {

enum ELogLevel : int {
    ELL_INFORMATION = 0,
    ELL_WARNING = 1,
    ELL_ERROR = 2,
    ELL_NONE = 3, // always shown
};

// The process-wide logger. A message is written only when its level is at least the minimum
// level; each message goes out in one call to standard output followed by "\n".
class ILogger : public IUnknown {
public:
    virtual int getLogLevel() const = 0;
    virtual void setLogLevel(int level) = 0;
    virtual void logv(const char16_t* format, int level, va_list args) = 0;
    virtual void logv(const char* format, int level, va_list args) = 0;
    virtual void log(const stringw& text, const stringw& hint, int level) = 0;
    virtual void log(const char* text, const char* hint, int level) = 0;
    virtual void logLocatedv(const char* format, const char* file, int line, int level, va_list args) = 0;

    void logf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

// The published logger; null until a device creates one.
ILogger* getLogger();
void setLogger(ILogger* logger);

// Free helpers: do nothing when no logger exists.
void logText(const char* text, int level = ELL_INFORMATION);
void logText(const stringw& text, int level = ELL_INFORMATION);
void logText(const char* text, const char* hint, int level);
void logFormat(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logLocated(const char* file, int line, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Debug trace: many places feed it diagnostic text. It produces no output unless the
// environment variable MARROW_TRACE is set, then it writes to standard error.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Also hands every trace text to the sink, whether or not MARROW_TRACE is set (for tests);
// an empty function removes it. Called from the main thread only.
void setTraceSink(std::function<void(const std::string&)> sink);

} // namespace kiln

#define MARROW_LOG_LOCATED(level, ...) ::kiln::logLocated(__FILE__, __LINE__, level, __VA_ARGS__)
