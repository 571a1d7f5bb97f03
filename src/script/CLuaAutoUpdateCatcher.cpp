/*
 * Tracks one auto-update run for the script library. beginRequest resets the state. The network
 * thread then calls OnEvent, which either parses the server list and drops every entry whose local
 * CRC-32 already matches, or records the HTTP error. The script side reads results under m_lock,
 * while m_state is atomic so getState needs no lock. startDownload queues the differing files as
 * ".new" downloads and records each expected size and checksum in m_swap; finalize checks each
 * download against that record before swapping it into place.
 */
#include "script/CLuaAutoUpdateCatcher.h"

#include "core/ILogger.h"
#include "device/IBrindleDevice.h"
#include "io/IFileSystem.h"
#include "net/HTTPDevice.h"

namespace kiln::lua {

using core::CScopedLock;

CLuaAutoUpdateCatcher::CLuaAutoUpdateCatcher(IBrindleDevice* device) : m_device(device) {}

CLuaAutoUpdateCatcher::~CLuaAutoUpdateCatcher() = default;

// Maps an EState value to the text the script sees; EUS_INVALID and any value outside 1–4 give
// "invalid".
const char* CLuaAutoUpdateCatcher::stateName(int32_t state) {
    switch (state) {
    case EUS_GETTING_LIST: return "gettingList";
    case EUS_CHECKING_LOCAL_FILES: return "checkingLocalFiles";
    case EUS_FAILED: return "failed";
    case EUS_DONE: return "done";
    default: return "invalid";
    }
}

// Runs before each list request: clearing m_successful makes getUpdates and startDownload refuse
// until a new list has arrived.
void CLuaAutoUpdateCatcher::beginRequest() {
    CScopedLock lock(m_lock);
    m_state = EUS_GETTING_LIST;
    m_successful = false;
}

bool CLuaAutoUpdateCatcher::OnEvent(const event::SEvent& event) {
    if (event.type != event::EET_NETWORK)
        return false;
    const auto& n = event.network;
    if (n.kind == net::ENE_HTTP_BODY) {
        // Set before any lock is taken; because m_state is atomic, a script polling getState sees
        // this phase at once, and findUpdates refuses a new request during it.
        m_state = EUS_CHECKING_LOCAL_FILES;
        // The comparison reads files and may take a while: it runs without the lock, so the
        // script's calls never wait for it.
        const char* body = static_cast<const char*>(n.data);
        // n.value carries the body length, clamped at 0 when negative; a null body gives an empty
        // list, which still ends as a successful request with nothing to update.
        std::vector<net::SUpdateEntry> entries =
            body ? net::parseUpdateList(body, static_cast<size_t>(std::max<int32_t>(0, n.value)))
                 : std::vector<net::SUpdateEntry>();
        io::IFileSystem* fs = m_device ? m_device->getFileSystem() : nullptr;
        std::vector<net::SUpdateEntry> updates;
        updates.reserve(entries.size());
        for (auto& e : entries) {
            // Loose files only: archives are opened and cached by the main thread.
            const bool onDisk = fs && fs->existFile(e.fileName, false);
            // A file that is missing gets 0xFFFFFFFF, so unless the list carries that same
            // checksum it counts as changed and is downloaded.
            const uint32_t crc = onDisk ? net::fileCrc32(fs, e.fileName) : 0xFFFFFFFFu;
            // Example: the list gives 0x1A2B3C4D and the local file hashes to 0x1A2B3C4D, so the
            // entry is dropped and not downloaded.
            if (crc == e.checksum) {
                trace("Filtered %s\n", e.fileName.c_str());
                continue;
            }
            updates.push_back(std::move(e));
        }
        // List, flag and state are published together under the lock, so isSuccessful and
        // getUpdates never pair a true flag with an older list.
        CScopedLock lock(m_lock);
        m_updates = std::move(updates);
        m_successful = true;
        m_state = EUS_DONE;
        return true;
    }
    if (n.kind == net::ENE_HTTP_FAILED) {
        CScopedLock lock(m_lock);
        m_successful = false;
        // For example, n.value 404 gives "autoupdate:httpError:404".
        m_error = "autoupdate:httpError:" + std::to_string(n.value);
        m_state = EUS_FAILED;
        return true;
    }
    // Other network kinds are left unhandled.
    return false;
}

bool CLuaAutoUpdateCatcher::isSuccessful(std::string* error) {
    CScopedLock lock(m_lock);
    if (error)
        *error = m_error;
    return m_successful;
}

bool CLuaAutoUpdateCatcher::getUpdates(std::vector<net::SUpdateEntry>& out) {
    CScopedLock lock(m_lock);
    // Only a finished request that succeeded yields the list; in every other case out is left
    // untouched.
    const int32_t s = m_state;
    if ((s != EUS_FAILED && s != EUS_DONE) || !m_successful)
        return false;
    out = m_updates;
    return true;
}

// False until startDownload has created a file handler.
bool CLuaAutoUpdateCatcher::isDownloading() const { return m_fileHandler && m_fileHandler->isBusy(); }

// Creates each parent folder in order, so "data/maps/a.pak" makes "data" and then "data/maps". The
// search starts at index 1, so a leading slash never yields an empty folder name, and the last
// component is never created.
void CLuaAutoUpdateCatcher::makeFolders(const std::string& fileName) {
    io::IFileSystem* fs = m_device->getFileSystem();
    for (size_t slash = fileName.find('/', 1); slash != std::string::npos; slash = fileName.find('/', slash + 1)) {
        const std::string folder = fileName.substr(0, slash);
        if (!fs->existFile(folder, false))
            fs->makeDirectory(folder);
    }
}

bool CLuaAutoUpdateCatcher::startDownload(const std::string& host, const std::string& prefix, int32_t port) {
    if (!m_device || !m_device->getFileSystem() || isDownloading())
        return false;
    {
        CScopedLock lock(m_lock);
        if (!m_successful || m_updates.empty())
            return false;
    }
    // Files inside open archives could not be replaced.
    m_device->getFileSystem()->closeAllArchives();
    CScopedLock lock(m_lock);
    // Created once and reused by later downloads; if attach fails, nothing is queued.
    if (!m_fileHandler) {
        auto handler = std::make_unique<net::CHTTPFileHandler>();
        if (!handler->attach(m_device))
            return false;
        m_fileHandler = std::move(handler);
    }
    for (const net::SUpdateEntry& e : m_updates) {
        makeFolders(e.fileName);
        const std::string local = e.fileName + ".new";
        // A second download of the same file replaces its expectation instead of adding a
        // swap that could only fail.
        bool known = false;
        for (SSwapEntry& s : m_swap) {
            if (s.newPath == local) {
                s.size = e.size;
                s.checksum = e.checksum;
                known = true;
            }
        }
        if (!known)
            m_swap.push_back({local, e.size, e.checksum});
        // With prefix "/files/", the entry "data/a.pak" is fetched from "/files/data/a.pak" into
        // "data/a.pak.new".
        m_fileHandler->addFile(prefix + e.fileName, local, e.size);
    }
    return m_fileHandler->start(host, port);
}

int CLuaAutoUpdateCatcher::finalize() {
    if (!m_fileHandler)
        return -1;
    // The connection is closed first, so no transfer is still writing a ".new" file while it is
    // checked and renamed.
    m_fileHandler->closeConnection();
    io::IFileSystem* fs = m_device->getFileSystem();
    CScopedLock lock(m_lock);
    for (auto it = m_swap.begin(); it != m_swap.end();) {
        const std::string& newPath = it->newPath;
        if (newPath.size() < 4 || newPath.compare(newPath.size() - 4, 4, ".new") != 0) {
            ++it;
            continue;
        }
        // "data/a.pak.new" gives the target "data/a.pak".
        const std::string target = newPath.substr(0, newPath.size() - 4);
        trace("Replacing %s with %s\n", target.c_str(), newPath.c_str());
        // A short, cut or wrong download must not replace a working file.
        int64_t size = -1;
        // A missing download leaves size at -1, so the check below always keeps that entry.
        const uint32_t crc = fs->existFile(newPath, false) ? net::fileCrc32(fs, newPath, &size) : 0;
        if (size != it->size || crc != it->checksum) {
            logFormat(1, "autoupdate: %s does not match the server's list (size %lld, CRC-32 %u); not swapped",
                      newPath.c_str(), static_cast<long long>(size), crc);
            ++it;
            continue;
        }
        // A target that cannot be removed keeps its entry for a later finalize.
        if (fs->existFile(target, false) && !fs->removeFile(target)) {
            ++it;
            continue;
        }
        // Kept when the rename fails, so that a later call can still finish it.
        if (fs->renameFile(target, newPath))
            it = m_swap.erase(it);
        else
            ++it;
    }
    // 0 means every queued download was swapped in.
    const int left = static_cast<int>(m_swap.size());
    trace("Remaining number of files after swapping: %d\n", left);
    return left;
}

} // namespace kiln::lua
