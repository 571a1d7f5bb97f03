/*
 * Runs a job in a forked child and collects its result through a pipe. The child writes a 64-bit
 * length followed by the bytes, then exits with _exit. The parent reads the pipe until end of
 * stream, the deadline or the size cap. It kills the child if it stopped early, then reaps it. It
 * accepts the bytes only when the child exited with status 0 and the length prefix matches what
 * arrived.
 */
#include "core/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kiln::core {

namespace {

// Loops over partial writes and retries on EINTR; any other failure, or a zero-byte write, returns
// false, and the child then exits with status 1.
bool writeAll(int fd, const uint8_t* p, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The child's bytes follow their count, so a child that dies halfway through writing is told
// apart from one that finished.
void runChild(int fd, const std::function<std::vector<uint8_t>()>& work) {
    const std::vector<uint8_t> result = work();
    const uint64_t size = result.size();
    const bool sent = writeAll(fd, reinterpret_cast<const uint8_t*>(&size), sizeof(size)) &&
                      writeAll(fd, result.data(), result.size());
    ::_exit(sent ? 0 : 1);
}

} // namespace

SChildResult runInChildProcess(const std::function<std::vector<uint8_t>()>& work, std::chrono::milliseconds timeout,
                               size_t maxBytes) {
    SChildResult result;
    int fds[2];
    if (::pipe(fds) != 0)
        return result;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], work);
    }
    ::close(fds[1]);

    std::vector<uint8_t> in;
    // Died is the default; only end of stream followed by a checked exit status and length turns
    // it into Finished.
    result.outcome = SChildResult::Died;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    uint8_t chunk[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The poll wait is recomputed from the fixed deadline on each pass, so repeated reads and
        // EINTR retries never extend the total time.
        if (left.count() <= 0) {
            result.outcome = SChildResult::TimedOut;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            result.outcome = SChildResult::TimedOut;
            break;
        }
        if (ready < 0)
            break;
        const ssize_t n = ::read(fds[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The cap also counts the 8-byte length prefix; e.g. maxBytes 100 lets up to 108 bytes
        // through.
        if (in.size() + size_t(n) > maxBytes + sizeof(uint64_t)) {
            result.outcome = SChildResult::TooBig;
            break;
        }
        in.insert(in.end(), chunk, chunk + n);
    }
    ::close(fds[0]);
    // A child stopped after a timeout or overflow is killed, so the waitpid below cannot block on
    // it.
    if (result.outcome != SChildResult::Died)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (result.outcome != SChildResult::Died)
        return result;

    uint64_t size = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.size() < sizeof(size))
        return result;
    std::memcpy(&size, in.data(), sizeof(size));
    if (size != in.size() - sizeof(size))
        return result;
    result.bytes.assign(in.begin() + sizeof(size), in.end());
    result.outcome = SChildResult::Finished;
    return result;
}

} // namespace kiln::core
