#pragma once
// What loaded files looked like on disk, so that a cache can tell which of them changed since
// (a restart of the scripts drops those and keeps the rest).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiln::io {

class CFileStamps {
public:
    // Notes how the file at diskPath looks now (its time, size and identity), under key. A
    // member of an archive ("game/marrow/info.pak/sprites.spr") is stamped by the archive.
    void remember(const std::string& key, const std::string& diskPath);
    void forget(const std::string& key) { m_stamps.erase(key); }
    // The keys whose file changed or went away since it was remembered; they are forgotten.
    std::vector<std::string> takeChanged();

private:
    struct SStamp {
        std::string path; // the file stamped: diskPath or the archive holding it
        int64_t modifiedNs = 0;
        int64_t size = -1;
        uint64_t device = 0, inode = 0; // an editor that saves by renaming makes a new file
        bool operator==(const SStamp&) const = default;
    };
    static SStamp stampOf(const std::string& diskPath);
    std::map<std::string, SStamp> m_stamps;
};

} // namespace kiln::io
