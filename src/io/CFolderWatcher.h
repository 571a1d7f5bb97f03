#pragma once
// Tells which files under a folder were saved (written and closed, or moved into place),
// through inotify, without blocking: the engine polls it once a frame (`marrow --watch`).
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kiln::io {

// Paths written by the engine itself (saved games, screenshots): a watcher ignores them, so a
// game that saves while it starts does not restart itself for ever. Absolute paths.
void noteWrittenByEngine(const std::string& absolutePath);
bool wasWrittenByEngine(const std::string& absolutePath);

class CFolderWatcher {
public:
    // Watches root (absolute) and every folder below it, also those made later.
    explicit CFolderWatcher(const std::string& root);
    ~CFolderWatcher();
    CFolderWatcher(const CFolderWatcher&) = delete;
    CFolderWatcher& operator=(const CFolderWatcher&) = delete;

    bool isWatching() const { return m_fd >= 0; }

    // The files saved since the last answer, relative to the root, once no further save has
    // come for settleTime (an editor's save is several events: one answer for all of them).
    // Empty while nothing was saved or the saves are still coming. Editors' backup and swap
    // files (names starting with '.', ending in '~', ".swp", ".swx", vim's "4913") and files
    // the engine wrote do not count.
    std::vector<std::string> takeSavedFiles(std::chrono::milliseconds settleTime = std::chrono::milliseconds(100));

private:
    void addFolder(const std::string& path);
    void readEvents();

    int m_fd = -1;
    std::string m_root;
    std::map<int, std::string> m_folders; // watch descriptor -> folder (absolute)
    std::vector<std::string> m_pending;
    std::set<uint32_t> m_movedByEngine; // rename cookies of files the engine wrote
    std::chrono::steady_clock::time_point m_lastEvent;
};

} // namespace kiln::io
