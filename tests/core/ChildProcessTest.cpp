// Work run in a child process: its bytes come back whole, and a child that crashes, hangs,
// sends too much or ends halfway through its result is told apart and never harms the caller.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core/ChildProcess.h"

using kiln::core::CByteReader;
using kiln::core::CByteWriter;
using kiln::core::runInChildProcess;
using kiln::core::SChildResult;

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(ChildProcess, OutcomeOfEachWayAChildEnds) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> work;
        SChildResult::EOutcome outcome;
    } cases[] = {
        {"returns bytes", [] { return bytesOf("mesh"); }, SChildResult::Finished},
        {"returns nothing", [] { return std::vector<uint8_t>(); }, SChildResult::Finished},
        {"null pointer read",
         [] {
             ::raise(SIGSEGV);
             return bytesOf("never");
         },
         SChildResult::Died},
        {"abort", [] () -> std::vector<uint8_t> { ::abort(); }, SChildResult::Died},
        {"exits before its result", [] () -> std::vector<uint8_t> { ::_exit(0); }, SChildResult::Died},
        {"hangs",
         [] {
             ::sleep(30);
             return bytesOf("late");
         },
         SChildResult::TimedOut},
        {"sends too much", [] { return std::vector<uint8_t>(4096, 7); }, SChildResult::TooBig},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const SChildResult r = runInChildProcess(c.work, std::chrono::milliseconds(1500), 1024);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
        if (c.outcome == SChildResult::Finished)
            EXPECT_EQ(r.bytes, c.work()) << c.name;
        else
            EXPECT_TRUE(r.bytes.empty()) << c.name;
    }
}

TEST(ChildProcess, ByteReaderRefusesToReadPastTheEnd) {
    CByteWriter w;
    w.put<uint32_t>(7);
    w.putString("shader");
    std::vector<uint8_t> bytes = w.bytes();
    {
        CByteReader r(bytes);
        uint32_t n = 0;
        std::string s;
        EXPECT_TRUE(r.take(n) && r.takeString(s));
        EXPECT_EQ(n, 7u);
        EXPECT_EQ(s, "shader");
        EXPECT_FALSE(r.take(n));
    }
    // A string whose length runs past the bytes that came, as a damaged result would have.
    bytes.pop_back();
    CByteReader r(bytes);
    uint32_t n = 0;
    std::string s;
    EXPECT_TRUE(r.take(n));
    EXPECT_FALSE(r.takeString(s));
}

} // namespace
