#include "device/GLDriverModules.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARROW_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MARROW_LEAK_CHECKED 1
#endif

#if MARROW_LEAK_CHECKED
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace brindle {

#if MARROW_LEAK_CHECKED
namespace {

// The GL loader (libEGL / libGL and their vendor libraries) and the driver it loads from a
// "dri" folder. SDL opens the loader when it makes a GL window and closes it again when the
// window goes or its video subsystem stops, which unloads the whole chain.
bool isGLDriverModule(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return std::strncmp(name, "libEGL", 6) == 0 || std::strncmp(name, "libGL", 5) == 0 ||
           std::strstr(path, "/dri/") != nullptr;
}

int pinModule(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && info->dlpi_name[0] && isGLDriverModule(info->dlpi_name))
        // RTLD_NOLOAD opens nothing new; RTLD_NODELETE turns the loaded module's later unload
        // into a no-op. The handle is deliberately never closed.
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

} // namespace
#endif

// Mesa keeps a few blocks for the life of the process, reachable only from its own globals
// (its EGL platform state, for one). Once SDL has closed the GL loader those globals are
// unmapped, and LeakSanitizer reports the blocks as leaks from an "<unknown module>" that no
// suppression can name. Kept mapped, the blocks stay reachable and are not reported, while leak
// checking stays on for everything else (our code is linked into the executable, not into these
// modules). Only the checked build does this: it changes nothing but when the modules unload.
void keepGLDriverModulesLoadedForLeakCheck() {
#if MARROW_LEAK_CHECKED
    dl_iterate_phdr(pinModule, nullptr);
#endif
}

} // namespace brindle
