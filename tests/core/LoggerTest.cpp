/*
 * Tests for CLogger that swap standard output for a capturing sink, so each message the logger
 * passes on is recorded as a (level, text) pair. They cover the level threshold, the "text: hint"
 * join for both narrow and char16_t input, the located prefix added by the free logLocated once
 * setLogger has installed a logger, char16_t printf-style formatting through logv, and whether
 * concurrent logf calls each reach the sink as one whole message.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/CLogger.h"

using kiln::CLogger;

namespace {
struct Captured {
    std::vector<std::pair<int, std::string>> lines;
};

// Packs the variadic arguments into a va_list so the char16_t format path of logv can be called
// directly. ELL_NONE is level 3, which passes whatever threshold is set.
void logWide(CLogger& logger, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    logger.logv(format, kiln::ELL_NONE, args);
    va_end(args);
}
} // namespace

TEST(Logger, LevelsHintsAndLocatedMessages) {
    CLogger logger;
    Captured cap;
    logger.setSink([&](int level, const std::string& m) { cap.lines.emplace_back(level, m); });
    logger.setLogLevel(kiln::ELL_WARNING);
    logger.logf(kiln::ELL_INFORMATION, "hidden %d", 1);
    logger.logf(kiln::ELL_WARNING, "shown %d", 2);
    logger.log("text", "hint", kiln::ELL_ERROR);
    logger.log(u"wide", u"hint", kiln::ELL_NONE);
    // The free functions only reach a logger installed here. After setLogger(nullptr), logText has
    // no target and must return without output.
    kiln::setLogger(&logger);
    kiln::logLocated("file.cpp", 12, kiln::ELL_ERROR, "broke %s", "here");
    kiln::logLocated("file.cpp", 13, kiln::ELL_INFORMATION, "below the level");
    kiln::setLogger(nullptr);
    kiln::logText("no logger: nothing happens");

    // Trace: the WARNING threshold (1) drops the INFORMATION line (0) and the second located line.
    // The wide pair arrives narrowed at level 3. The located error gets the ERR@(file:line) prefix
    // ahead of its formatted text.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "shown 2"}, {2, "text: hint"}, {3, "wide: hint"}, {2, "ERR@(file.cpp:12) broke here"}};
    EXPECT_EQ(cap.lines, expected);
    EXPECT_STREQ(CLogger::levelName(0), "INFO");
    EXPECT_STREQ(CLogger::levelName(1), "WARN");
    EXPECT_STREQ(CLogger::levelName(3), "NONE");
}

TEST(Logger, WideFormatsConsumeEveryArgument) {
    CLogger logger;
    Captured cap;
    logger.setSink([&](int, const std::string& m) { cap.lines.emplace_back(0, m); });
    int x = 0;
    // A pointer or octal conversion must consume its argument, or the ones after it shift.
    logWide(logger, u"%p|%o|%d|%ls|%s|%5.1f|%%", static_cast<void*>(&x), 8, 42, u"w\u00e9", "n", 2.25);
    ASSERT_EQ(cap.lines.size(), 1u);
    const std::string& m = cap.lines[0].second;
    const size_t bar = m.find('|');
    ASSERT_NE(bar, std::string::npos);
    // The comparison starts at the first bar because %p output differs by platform. Octal 8 prints
    // as 10, %5.1f pads to width five, and %% leaves one percent sign.
    EXPECT_EQ(m.substr(bar), "|10|42|w\xC3\xA9|n|  2.2|%");
}

TEST(Logger, EveryMessageIsWrittenWholeFromManyThreads) {
    CLogger logger;
    std::vector<std::string> seen;
    logger.setSink([&](int, const std::string& m) { seen.push_back(m); }); // under the logger's lock
    logger.setLogLevel(kiln::ELL_NONE); // keep standard output quiet: only level 3 passes
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 200; ++i)
                logger.logf(i % 2 ? kiln::ELL_INFORMATION : kiln::ELL_NONE, "thread %d message %d", t, i);
        });
    for (auto& t : threads)
        t.join();
    // Four threads each log 200 messages. Only the even-numbered ones at ELL_NONE pass, giving 4 ×
    // 100 = 400. Each must start with "thread ", so none was split or interleaved.
    EXPECT_EQ(seen.size(), 400u);
    for (const auto& m : seen)
        EXPECT_EQ(m.rfind("thread ", 0), 0u) << m;
}
