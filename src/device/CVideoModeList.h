#pragma once
#include <vector>

#include "core/Math2D.h"

namespace kiln {

struct SVideoMode {
    Size2i size;
    int depth = 0;
    bool operator==(const SVideoMode&) const = default;
};

// The display modes of the primary screen and the desktop mode, filled by the device on first
// request.
class CVideoModeList {
public:
    void addMode(const Size2i& size, int depth);
    void setDesktop(const Size2i& size, int depth) { m_desktop = {size, depth}; }

    int getVideoModeCount() const { return static_cast<int>(m_modes.size()); }
    // Zero size / depth for an index out of range.
    Size2i getVideoModeResolution(int index) const;
    int getVideoModeDepth(int index) const;
    Size2i getDesktopResolution() const { return m_desktop.size; }
    int getDesktopDepth() const { return m_desktop.depth; }
    const std::vector<SVideoMode>& getModes() const { return m_modes; }
    bool empty() const { return m_modes.empty(); }

private:
    std::vector<SVideoMode> m_modes;
    SVideoMode m_desktop;
};

// The mode whose size equals target, or -1.
int findExactMode(const std::vector<SVideoMode>& modes, const Size2i& target);

// The full-screen fallback when no mode matches the window size: the mode whose aspect ratio
// (width / height) is nearest the target's; on equal aspect the smaller width difference wins,
// and on a full tie the earlier mode. Differences above 1000 never qualify. -1 when no mode does.
int chooseClosestMode(const std::vector<SVideoMode>& modes, const Size2i& target);

} // namespace kiln
