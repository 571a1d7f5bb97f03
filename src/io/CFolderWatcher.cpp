/*
 * Turns inotify events under a root folder into a settled list of files saved by something other
 * than the engine. The constructor watches the root and each folder below it without blocking.
 * readEvents drains every queued event, adds watches for new folders and gathers saved paths in
 * m_pending, which takeSavedFiles hands out once events pause. A process-wide set, guarded by
 * s_writtenLock, holds the engine's own writes, and every watcher skips them.
 */
#include "io/CFolderWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace kiln::io {

namespace {

std::mutex s_writtenLock;
std::set<std::string>& writtenByEngine() {
    static std::set<std::string> paths;
    return paths;
}

bool isEditorScratch(const std::string& name) {
    auto endsWith = [&name](const char* tail) {
        const std::string t(tail);
        return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    return name.empty() || name[0] == '.' || endsWith("~") || endsWith(".swp") || endsWith(".swx") || name == "4913";
}

// IN_CREATE is needed only for new folders; a new file counts once it is closed after writing or
// moved in.
constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE;

} // namespace

void noteWrittenByEngine(const std::string& absolutePath) {
    std::lock_guard<std::mutex> lock(s_writtenLock);
    writtenByEngine().insert(absolutePath);
}

bool wasWrittenByEngine(const std::string& absolutePath) {
    std::lock_guard<std::mutex> lock(s_writtenLock);
    return writtenByEngine().count(absolutePath) != 0;
}

CFolderWatcher::CFolderWatcher(const std::string& root) : m_root(root) {
    // Non-blocking, so readEvents can read until the queue is empty without stalling. On failure
    // m_fd stays negative, isWatching is false and nothing is watched.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    addFolder(root);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Only the folder's own name is tested; the iterator still descends into a scratch folder.
        if (it->is_directory(ec) && !isEditorScratch(it->path().filename().string()))
            addFolder(it->path().string());
    }
}

CFolderWatcher::~CFolderWatcher() {
    if (m_fd >= 0)
        close(m_fd);
}

void CFolderWatcher::addFolder(const std::string& path) {
    // IN_ONLYDIR makes the call fail on a non-folder. A failed watch is not recorded, so its
    // folder's events are never handled.
    const int wd = inotify_add_watch(m_fd, path.c_str(), kFileEvents | IN_ONLYDIR);
    if (wd >= 0)
        m_folders[wd] = path;
}

void CFolderWatcher::readEvents() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            return; // EAGAIN: nothing more for now
        // Each record is a fixed header plus len bytes of NUL-padded name, so the next record
        // starts sizeof(inotify_event) + len further on.
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = m_folders.find(event->wd);
            if (folder == m_folders.end() || event->len == 0)
                continue;
            const std::string name = event->name;
            const std::string path = folder->second + "/" + name;
            // A file the engine wrote beside its target and renamed over it (a save that keeps
            // the old file until the new one is complete) is the engine's too.
            if (event->mask & IN_MOVED_FROM) {
                // Both halves of a rename carry the same cookie. Remembering it lets the matching
                // IN_MOVED_TO mark its target as the engine's.
                if (wasWrittenByEngine(path))
                    m_movedByEngine.insert(event->cookie);
                continue;
            }
            // erase also forgets the cookie, so each remembered rename is matched once.
            if ((event->mask & IN_MOVED_TO) && m_movedByEngine.erase(event->cookie)) {
                noteWrittenByEngine(path);
                continue;
            }
            if (isEditorScratch(name))
                continue;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    addFolder(path); // files saved into it from now on count
                continue;
            }
            // A bare IN_CREATE of a file stops here; the file counts when it is closed after
            // writing.
            if (!(event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) || wasWrittenByEngine(path))
                continue;
            const std::string relative = path.substr(m_root.size() + 1);
            // A file saved several times before the answer is listed once, in the order it was
            // first seen.
            if (std::find(m_pending.begin(), m_pending.end(), relative) == m_pending.end())
                m_pending.push_back(relative);
            m_lastEvent = std::chrono::steady_clock::now();
        }
    }
}

std::vector<std::string> CFolderWatcher::takeSavedFiles(std::chrono::milliseconds settleTime) {
    if (m_fd < 0)
        return {};
    readEvents();
    // Events are drained on every call. With settleTime 100 ms and the last save at t = 0, a call
    // at 60 ms returns nothing and a call at 120 ms returns the list and empties m_pending.
    if (m_pending.empty() || std::chrono::steady_clock::now() - m_lastEvent < settleTime)
        return {};
    return std::exchange(m_pending, {});
}

} // namespace kiln::io
