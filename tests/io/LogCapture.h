/*
 * Swaps in a fresh process logger for as long as the object lives and keeps every message its sink
 * receives, so tests can search them. The destructor switches back to the earlier logger before
 * dropping its own.
 */
#pragma once
// Installs a process logger whose messages tests can inspect; restores the previous one.
#include <string>
#include <vector>

#include "core/CLogger.h"

namespace marrow::test {

class LogCapture {
public:
    LogCapture() : m_previous(kiln::getLogger()) {
        m_logger = new kiln::CLogger();
        m_logger->setSink([this](int level, const std::string& message) { m_lines.push_back(message); });
        kiln::setLogger(m_logger);
    }
    ~LogCapture() {
        kiln::setLogger(m_previous);
        m_logger->drop();
    }
    // Counts matching lines, not occurrences, so a line holding the needle twice adds one.
    int count(const std::string& needle) const {
        int n = 0;
        for (const std::string& line : m_lines)
            if (line.find(needle) != std::string::npos)
                ++n;
        return n;
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    kiln::ILogger* m_previous;
    kiln::CLogger* m_logger;
    std::vector<std::string> m_lines;
};

} // namespace marrow::test
