/*
 * Stores the display modes without duplicates and picks a full-screen mode for a window size:
 * findExactMode is tried first, and chooseClosestMode falls back to the nearest aspect ratio.
 */
#include "device/CVideoModeList.h"

#include <cmath>
#include <cstdlib>

namespace kiln {

void CVideoModeList::addMode(const Size2i& size, int depth) {
    const SVideoMode mode{size, depth};
    // Some displays (e.g. SDL's offscreen one) report a 0 x 0 placeholder; it is no mode.
    if (size.width <= 0 || size.height <= 0)
        return;
    // Platforms report refresh-rate variants of one mode; the list keeps each size/depth once.
    for (const SVideoMode& m : m_modes)
        if (m == mode)
            return;
    m_modes.push_back(mode);
}

Size2i CVideoModeList::getVideoModeResolution(int index) const {
    // Negative and past-the-end indexes both give a default Size2i instead of touching the vector.
    if (index < 0 || index >= getVideoModeCount())
        return {};
    return m_modes[static_cast<size_t>(index)].size;
}

int CVideoModeList::getVideoModeDepth(int index) const {
    if (index < 0 || index >= getVideoModeCount())
        return 0;
    return m_modes[static_cast<size_t>(index)].depth;
}

int findExactMode(const std::vector<SVideoMode>& modes, const Size2i& target) {
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].size == target)
            return static_cast<int>(i);
    return -1;
}

int chooseClosestMode(const std::vector<SVideoMode>& modes, const Size2i& target) {
    // A zero or negative target height would divide by zero below, so no mode is chosen.
    if (target.height <= 0)
        return -1;
    const double targetAspect = static_cast<double>(target.width) / target.height;
    int best = -1;
    double bestAspectDiff = 1000.0;
    int bestWidthDiff = 0;
    for (size_t i = 0; i < modes.size(); ++i) {
        const Size2i& s = modes[i].size;
        if (s.height <= 0)
            continue;
        const double aspectDiff = std::fabs(static_cast<double>(s.width) / s.height - targetAspect);
        const int widthDiff = std::abs(target.width - s.width);
        if (aspectDiff > 1000.0)
            continue;
        // The first usable mode always wins, whatever bestAspectDiff holds. For a 1280x720 target
        // (aspect 1.778), 1024x768 differs by 0.444 and 1920x1080 by 0, so 1920x1080 wins; a
        // 1280x720 mode would then beat it on width difference, 0 against 640.
        if (best < 0 || aspectDiff < bestAspectDiff || (aspectDiff == bestAspectDiff && widthDiff < bestWidthDiff)) {
            best = static_cast<int>(i);
            bestAspectDiff = aspectDiff;
            bestWidthDiff = widthDiff;
        }
    }
    return best;
}

} // namespace kiln
