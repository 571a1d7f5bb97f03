#pragma once
// Starts the real executable for the command-line tests: to the end (runProcess), or in the
// background while the test acts on its files (CRunningProcess). Output is standard output and
// error together.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace marrow::test {

struct SProcessResult {
    int exitCode = -1;
    std::string output; // standard output and error
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// A child running argv in cwd, its output on a pipe. environment: "NAME=value" entries that
// replace the whole environment when given (ALSOFT_DRIVERS=null is always set).
class CRunningProcess {
public:
    CRunningProcess(const std::vector<std::string>& argv, const std::string& cwd,
                    const std::vector<std::string>* environment = nullptr) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        m_start = std::chrono::steady_clock::now();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(pipeFds[1], 1);
            dup2(pipeFds[1], 2);
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            if (environment) {
                clearenv();
                for (const std::string& entry : *environment)
                    putenv(const_cast<char*>(entry.c_str()));
            }
            setenv("ALSOFT_DRIVERS", "null", 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(pipeFds[1]);
        if (m_pid < 0)
            close(pipeFds[0]);
        else
            m_fd = pipeFds[0];
    }
    ~CRunningProcess() {
        if (m_pid > 0 && m_exitCode == -2) {
            kill(m_pid, SIGKILL);
            finish();
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    CRunningProcess(const CRunningProcess&) = delete;
    CRunningProcess& operator=(const CRunningProcess&) = delete;

    // Reads output until it holds text (after position from) or seconds pass; true when found.
    bool waitFor(const std::string& text, double seconds, size_t from = 0) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        while (m_output.find(text, from) == std::string::npos) {
            if (!readSome(deadline))
                return m_output.find(text, from) != std::string::npos;
        }
        return true;
    }
    // Reads until the child closes its output (or seconds pass: then it is killed), and reaps it.
    SProcessResult wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        while (readSome(deadline)) {
        }
        if (m_open) {
            kill(m_pid, SIGKILL);
            m_output += "\n[killed after " + std::to_string(seconds) + " s]";
        }
        return finish();
    }
    void signal(int number) {
        if (m_pid > 0)
            kill(m_pid, number);
    }
    const std::string& output() const { return m_output; }
    bool started() const { return m_pid > 0; }

private:
    // False at the deadline or once the output has ended.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        if (m_fd < 0 || !m_open)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            m_open = false;
            return false;
        }
        m_output.append(buffer, static_cast<size_t>(n));
        return true;
    }
    SProcessResult finish() {
        SProcessResult result;
        result.output = m_output;
        if (m_pid <= 0)
            return result;
        int status = 0;
        rusage usage{};
        wait4(m_pid, &status, 0, &usage);
        result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        result.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                            usage.ru_stime.tv_usec * 1e-6;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_exitCode = result.exitCode;
        return result;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_open = true;
    int m_exitCode = -2; // -2: not reaped yet
    std::string m_output;
    std::chrono::steady_clock::time_point m_start;
};

// Runs argv with cwd as working directory to its end; kills it after timeoutSeconds.
inline SProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                                 int timeoutSeconds = 30, const std::vector<std::string>* environment = nullptr) {
    CRunningProcess process(argv, cwd, environment);
    return process.wait(timeoutSeconds);
}

} // namespace marrow::test
