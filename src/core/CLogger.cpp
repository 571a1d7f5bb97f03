/*
 * Formats log messages and hands them to the published logger, and feeds the debug trace. The free
 * helpers read the atomic logger pointer and return at once when none is set. ILogger::logf and
 * the helpers pass va_lists into CLogger's logv forms, which drop messages below the minimum level
 * before formatting. write then sends each message plus a newline to standard output, and to the
 * sink, under one lock. Wide formats are narrowed and parsed by hand, because the narrow printf
 * family cannot take char16_t strings.
 */
#include "core/CLogger.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace kiln {

namespace {
std::atomic<ILogger*> g_logger{nullptr};

// Formats in up to two passes. The first tries a 512-byte stack buffer on a copy of args, so args
// stays unread for a second vsnprintf into a heap buffer of exactly n + 1 bytes when the text is
// longer; e.g. 600 characters give n = 600 and a 601-byte buffer. A format error (negative n)
// yields an empty string.
std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

// Wide formats are rare (script-visible messages); they are narrowed and formatted as narrow
// text, with %s arguments taken as narrow strings and %ls as char16_t strings.
std::string vformatWide(const char16_t* format, va_list args) {
    std::u16string f(format ? format : u"");
    std::string narrow = wideToNarrow(f);
    std::string out;
    va_list ap;
    va_copy(ap, args);
    for (size_t i = 0; i < narrow.size(); ++i) {
        if (narrow[i] != '%') {
            out.push_back(narrow[i]);
            continue;
        }
        // Collects flags, width and precision into conversion; e.g. "%-5ld" gathers "%-5", then
        // the 'l' below marks the argument as long and the conversion becomes "%-5ld".
        size_t j = i + 1;
        std::string conversion = "%";
        while (j < narrow.size() && std::string("-+ #0123456789.").find(narrow[j]) != std::string::npos)
            conversion.push_back(narrow[j++]);
        bool isLong = false;
        while (j < narrow.size() && (narrow[j] == 'l' || narrow[j] == 'h')) {
            isLong = isLong || narrow[j] == 'l';
            conversion.push_back(narrow[j++]);
        }
        // A format ending inside a conversion stops the output there, with no argument read.
        if (j >= narrow.size())
            break;
        char conv = narrow[j];
        char buf[128];
        // The number, pointer, float and string cases each read exactly one argument of the type
        // the conversion needs; formatted results longer than 127 characters are cut at the
        // buffer.
        switch (conv) {
        case '%': out.push_back('%'); break;
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
            conversion.push_back(conv);
            if (isLong)
                std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, long));
            else
                std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, int));
            out += buf;
            break;
        case 'p':
            std::snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
            out += buf;
            break;
        case 'f': case 'g': case 'e':
            conversion.push_back(conv);
            std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(ap, double));
            out += buf;
            break;
        case 's':
            if (isLong) {
                const char16_t* w = va_arg(ap, const char16_t*);
                out += utf16ToUtf8(w ? w : u"(null)");
            } else {
                const char* s = va_arg(ap, const char*);
                out += s ? s : "(null)";
            }
            break;
        // An unknown conversion is copied as '%' and its letter, dropping any flags and reading no
        // argument.
        default:
            out.push_back('%');
            out.push_back(conv);
        }
        // Leaves i on the conversion letter; the loop's ++i moves past it.
        i = j;
    }
    va_end(ap);
    return out;
}
} // namespace

ILogger* getLogger() { return g_logger.load(); }
void setLogger(ILogger* logger) { g_logger.store(logger); }

void ILogger::logf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(format, level, args);
    va_end(args);
}

const char* CLogger::levelName(int level) {
    switch (level) {
    case ELL_INFORMATION: return "INFO";
    case ELL_WARNING: return "WARN";
    case ELL_ERROR: return "ERR";
    default: return "NONE";
    }
}

void CLogger::setSink(Sink sink) {
    core::CScopedLock guard(m_lock);
    m_sink = std::move(sink);
}

void CLogger::write(int level, const std::string& message) {
    if (level < m_level)
        return;
    std::string line = message;
    line.push_back('\n');
    // The lock also covers the sink, so sink calls never overlap and arrive in the same order as
    // the writes.
    core::CScopedLock guard(m_lock);
    // One write call per message, so lines from different threads never interleave.
    ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
    (void)ignored;
    if (m_sink)
        m_sink(level, message);
}

void CLogger::logv(const char16_t* format, int level, va_list args) {
    // Each logv tests the level before formatting, so suppressed messages cost no formatting work.
    if (level < m_level)
        return;
    write(level, vformatWide(format, args));
}

void CLogger::logv(const char* format, int level, va_list args) {
    if (level < m_level)
        return;
    write(level, vformat(format ? format : "", args));
}

void CLogger::log(const stringw& text, const stringw& hint, int level) {
    log(wideToNarrow(text).c_str(), wideToNarrow(hint).c_str(), level);
}

void CLogger::log(const char* text, const char* hint, int level) {
    if (level < m_level)
        return;
    // Joins as "text: hint", with a null text or hint counting as empty; e.g. ("Loading", null)
    // gives "Loading: ".
    std::string message = text ? text : "";
    message += ": ";
    message += hint ? hint : "";
    write(level, message);
}

void CLogger::logLocatedv(const char* format, const char* file, int line, int level, va_list args) {
    if (level < m_level)
        return;
    std::string body = vformat(format ? format : "", args);
    char head[64];
    // Builds a head such as "WARN@(" and then appends file, line and body, e.g.
    // "WARN@(mesh.cpp:42) bad index".
    std::snprintf(head, sizeof head, "%s@(", levelName(level));
    std::string message = head;
    message += file ? file : "";
    message += ":" + std::to_string(line) + ") " + body;
    write(level, message);
}

void logText(const char* text, int level) {
    // Passes the text through "%s", so percent signs in it are printed, not read as conversions.
    if (ILogger* l = getLogger())
        l->logf(level, "%s", text ? text : "");
}

void logText(const stringw& text, int level) {
    if (ILogger* l = getLogger())
        l->logf(level, "%s", utf16ToUtf8(text).c_str());
}

void logText(const char* text, const char* hint, int level) {
    if (ILogger* l = getLogger())
        l->log(text, hint, level);
}

void logFormat(int level, const char* format, ...) {
    ILogger* l = getLogger();
    if (!l)
        return;
    va_list args;
    va_start(args, format);
    l->logv(format, level, args);
    va_end(args);
}

void logLocated(const char* file, int line, int level, const char* format, ...) {
    ILogger* l = getLogger();
    if (!l)
        return;
    va_list args;
    va_start(args, format);
    l->logLocatedv(format, file, line, level, args);
    va_end(args);
}

namespace {
// A function-local static is constructed on first use, so it exists even for trace calls made
// during static initialization.
std::function<void(const std::string&)>& traceSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void setTraceSink(std::function<void(const std::string&)> sink) { traceSink() = std::move(sink); }

void trace(const char* format, ...) {
    // The environment is read once, on the first trace call; setting MARROW_TRACE later has no
    // effect in this process.
    static const bool enabled = std::getenv("MARROW_TRACE") != nullptr;
    auto& sink = traceSink();
    if (!enabled && !sink)
        return;
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    // The sink gets the text as formatted, without the "trace: " prefix or an added newline.
    if (sink)
        sink(text);
    if (!enabled)
        return;
    std::fprintf(stderr, "trace: %s", text.c_str());
    // Adds a newline only when the text lacks one, so each trace ends its own line on standard
    // error.
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
}

} // namespace kiln
