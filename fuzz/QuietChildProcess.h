#pragma once
// For targets whose parser runs in a child process of the engine (meshes through Assimp, HLSL
// through glslang): a child that crashes only costs that file, and the engine sees a failed
// read. The child inherits libFuzzer's crash handling, though, which would record the contained
// crash as a finding. Included once per target, this makes crashes in a forked child end the
// process quietly instead; what reaches the engine process is still found.
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace fuzzsupport {

inline void quietChild() {
    __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        std::signal(sig, SIG_DFL);
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0)
        ::dup2(devNull, STDERR_FILENO);
}

[[maybe_unused]] inline const int g_quietChild = pthread_atfork(nullptr, nullptr, quietChild);

} // namespace fuzzsupport
