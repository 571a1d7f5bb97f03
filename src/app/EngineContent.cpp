/*
 * Resolves engine content by trying three folders relative to the executable's folder, and reads
 * the running executable's path from Linux's /proc.
 */
#include "app/EngineContent.h"

#include <filesystem>
#include <system_error>

namespace marrow {

std::string findEngineContent(const std::string& exePath, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(exePath).parent_path();
    const fs::path candidates[] = {
        folder / "content" / name,
        folder / ".." / "share" / "marrow" / "content" / name,
        folder / ".." / ".." / "content" / name,
    };
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // An existence check that fails counts as absent, and the search moves on to the next
        // candidate. weakly_canonical removes the ".." parts, so /usr/bin/marrow yields
        // /usr/share/marrow/content/<name>.
        if (fs::exists(candidate, error))
            return fs::weakly_canonical(candidate, error).string();
    }
    return {};
}

std::string currentExecutablePath() {
    std::error_code error;
    // On failure the path is empty. findEngineContent then gets an empty parent folder, and its
    // candidates become relative to the working directory, such as "content/<name>".
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

} // namespace marrow
