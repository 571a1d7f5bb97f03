// What survives when the engine is stopped from outside: the real executable runs a headless
// game in a child process. Saves stay whole however often the process is killed in the middle
// of saving; two TERM signals in a row (GNU timeout sends one to the child and one to its
// group) still let gameClose finish, a third ends the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io/TempDir.h"
#include "io/ZipBuilder.h"

using marrow::test::TempDir;
using marrow::test::writeBytes;

namespace {

constexpr const char* kUnpacedHeadless = "settings { driver = NULL; headlessFrameRate = 0; }\n";

// The engine running one game folder, in its own process group, its output read as it comes.
class CChildEngine {
public:
    explicit CChildEngine(const std::string& gameFolder) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            if (chdir(gameFolder.c_str()) != 0)
                _exit(126);
            setenv("ALSOFT_DRIVERS", "null", 1);
            execl(MARROW_EXECUTABLE, MARROW_EXECUTABLE, gameFolder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_out = fds[0];
        if (m_pid > 0)
            setpgid(m_pid, m_pid); // also here: the signals below must not wait for the child
    }
    ~CChildEngine() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    bool started() const { return m_pid > 0; }
    // Reads output until it holds text (true) or the time is up or the output ends (false).
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (m_output.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            m_output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Reads what arrives within ms; false at the end of the output or when nothing came.
    bool drain(int ms) {
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return false;
        }
        m_output.append(buffer, static_cast<size_t>(n));
        return true;
    }
    void signalGroup(int sig) { kill(-m_pid, sig); }
    void signal(int sig) { kill(m_pid, sig); }
    // Waits for the end (bounded; killed after the limit) and returns the wait status.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            drain(10); // the child must never block on a full pipe
        }
        m_exited = true;
        while (drain(100)) // what is left in the pipe
            ;
        return status;
    }
    const std::string& output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_exited = false;
    std::string m_output;
};

bool makeGame(const TempDir& game, const std::string& script) {
    return std::filesystem::create_directory(game / "marrow") && writeBytes(game / "marrow.cfg", kUnpacedHeadless) &&
           writeBytes(game / "marrow/main.lua", script);
}

// A save of `count` 32-bit words: generation, count, count copies of the generation, end mark.
const char kSavingGame[] = R"lua(
local COUNT = 6000 -- 24 KB: several buffer flushes per save
local function save(generation)
    local f = WriteFile("save.dat")
    f:writeInt(generation)
    f:writeInt(COUNT)
    for i = 1, COUNT do
        f:writeInt(generation)
    end
    f:writeInt(0x5EED)
    f:close()
end
local generation = 1
save(generation)
local check = ReadFile("save.dat")
if check:readInt() ~= generation then print("FAIL the first save does not read back") end
check:close()
print("SAVING")
hook.add("frameUpdate", function()
    for k = 1, 5 do
        generation = generation + 1
        save(generation)
    end
end)
)lua";

// Empty when the save is whole, else what is wrong with it.
std::string checkSave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "no save file";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t i) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        return v;
    };
    if (bytes.size() < 12)
        return "save of " + std::to_string(bytes.size()) + " bytes";
    const int32_t generation = word(0), count = word(1);
    if (count != 6000 || bytes.size() != 4 * (static_cast<size_t>(count) + 3))
        return "save of " + std::to_string(bytes.size()) + " bytes with count " + std::to_string(count);
    for (int32_t i = 0; i < count; ++i)
        if (word(2 + static_cast<size_t>(i)) != generation)
            return "word " + std::to_string(i) + " of generation " + std::to_string(generation) + " differs";
    if (word(2 + static_cast<size_t>(count)) != 0x5EED)
        return "no end mark";
    return "";
}

} // namespace

TEST(KillSafety, SavesStayWholeWhenTheEngineIsKilledWhileSaving) {
    TempDir game;
    ASSERT_TRUE(makeGame(game, kSavingGame));
    std::mt19937 random(29);
    std::uniform_int_distribution<int> delayMs(0, 60);
    constexpr int kKills = 40;
    int damaged = 0, generationsSeen = 0;
    for (int run = 0; run < kKills; ++run) {
        SCOPED_TRACE("kill " + std::to_string(run));
        CChildEngine engine(game.path());
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.waitForOutput("SAVING")) << engine.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        engine.signal(SIGKILL);
        engine.wait();
        EXPECT_EQ(engine.output().find("FAIL"), std::string::npos) << engine.output();
        const std::string problem = checkSave(game / "save.dat");
        if (!problem.empty()) {
            ++damaged;
            ADD_FAILURE() << problem;
        }
        std::ifstream in(game / "save.dat", std::ios::binary);
        int32_t generation = 0;
        in.read(reinterpret_cast<char*>(&generation), 4);
        generationsSeen += generation > 1 ? 1 : 0;
    }
    std::printf("%d kills while saving, %d damaged saves, %d after more than the first save\n", kKills, damaged,
                generationsSeen);
    EXPECT_EQ(damaged, 0);
    // The kills came while the game was saving, not before it began.
    EXPECT_GT(generationsSeen, kKills / 2);
}

TEST(KillSafety, SecondTermLetsGameCloseFinishAndAThirdEndsTheEngine) {
    const char* script = R"lua(
hook.add("frameUpdate", function()
    if not ready then ready = true print("READY") end
end)
hook.add("gameClose", function()
    print("CLOSING")
    local untilTime = os.clock() + 0.5 -- a slow close: long enough for more signals to arrive
    while os.clock() < untilTime do end
    local f = WriteFile("closed.txt")
    f:writeString("closed")
    f:close()
    print("CLOSED")
end)
)lua";
    struct Case {
        const char* what;
        int signalsWhileClosing; // after the first TERM, once gameClose has begun
        bool sentTogether;       // both of a pair to the group at once, as timeout does
        bool closes;
    };
    const Case cases[] = {
        {"a pair sent to the group at once", 0, true, true},
        {"one more while closing", 1, false, true},
        {"two more while closing", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        ASSERT_TRUE(makeGame(game, script));
        CChildEngine engine(game.path());
        ASSERT_TRUE(engine.started());
        ASSERT_TRUE(engine.waitForOutput("READY")) << engine.output();
        if (c.sentTogether) {
            engine.signal(SIGTERM);
            engine.signalGroup(SIGTERM);
        } else {
            engine.signal(SIGTERM);
            ASSERT_TRUE(engine.waitForOutput("CLOSING")) << engine.output();
            for (int i = 0; i < c.signalsWhileClosing; ++i) {
                engine.signal(SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        const int status = engine.wait();
        if (c.closes) {
            EXPECT_TRUE(WIFEXITED(status)) << engine.output();
            EXPECT_NE(engine.output().find("CLOSED"), std::string::npos) << engine.output();
            EXPECT_TRUE(std::filesystem::exists(game / "closed.txt"));
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << engine.output();
            EXPECT_EQ(engine.output().find("CLOSED"), std::string::npos) << engine.output();
        }
    }
}
