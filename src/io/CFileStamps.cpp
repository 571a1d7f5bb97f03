#include "io/CFileStamps.h"

#include <sys/stat.h>

namespace kiln::io {

CFileStamps::SStamp CFileStamps::stampOf(const std::string& diskPath) {
    SStamp stamp;
    std::string path = diskPath;
    struct stat st {};
    // Inside an archive: the nearest part of the path that is a file on disk.
    while (stat(path.c_str(), &st) != 0) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return stamp; // nothing on disk: compares unequal to any file that appears
        path.resize(slash);
    }
    stamp.path = path;
    stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    return stamp;
}

void CFileStamps::remember(const std::string& key, const std::string& diskPath) {
    SStamp stamp = stampOf(diskPath);
    stamp.path = diskPath; // compare the same path later, whatever part of it was found
    m_stamps[key] = stamp;
}

std::vector<std::string> CFileStamps::takeChanged() {
    std::vector<std::string> changed;
    for (auto it = m_stamps.begin(); it != m_stamps.end();) {
        SStamp now = stampOf(it->second.path);
        now.path = it->second.path;
        if (now == it->second) {
            ++it;
        } else {
            changed.push_back(it->first);
            it = m_stamps.erase(it);
        }
    }
    return changed;
}

} // namespace kiln::io
