#pragma once
#include <array>
#include <vector>

#include "core/Math2D.h"
#include "core/Strings.h"
#include "gui/IGUISkin.h"
#include "video/VideoTypes.h"

namespace kiln::video {
class ISpritePackage;
class ISpriteAnimationState;
class IVideoDriver;
} // namespace kiln::video

namespace kiln::gui {

// The sprite states one element draws from: prefix + part for each part name. By default they
// follow the skin's package (re-created when it changes); after setAnimations they stay with
// the package given there. A part the package lacks is null and skipped when drawing. The states
// and their sizes are kept inline and looked up once per package: elements ask for them every
// frame.
class CGUISkinStates {
public:
    static constexpr size_t MAX_PARTS = 12;

    // Parts beyond MAX_PARTS are ignored.
    CGUISkinStates(stringc prefix, std::vector<stringc> parts);
    ~CGUISkinStates();
    CGUISkinStates(const CGUISkinStates&) = delete;
    CGUISkinStates& operator=(const CGUISkinStates&) = delete;

    // Fixes the package (null: the skin's) and the prefix.
    void setAnimations(video::ISpritePackage* package, const stringc& prefix);
    // Makes sure the states belong to the current package; call before drawing.
    void update(IGUISkin* skin) {
        if (m_custom)
            return;
        video::ISpritePackage* package = skin ? skin->getSpritePackage() : nullptr;
        if (!m_created || package != m_package)
            create(package);
    }
    video::ISpriteAnimationState* get(size_t part) const { return part < m_count ? m_states[part] : nullptr; }
    // The size of a part's picture, (0, 0) when it is missing.
    Size2i size(size_t part) const { return part < m_count ? m_sizes[part] : Size2i(0, 0); }
    const stringc& prefix() const { return m_prefix; }

private:
    void release();
    void create(video::ISpritePackage* package);

    stringc m_prefix;
    std::vector<stringc> m_parts;
    size_t m_count;
    std::array<video::ISpriteAnimationState*, MAX_PARTS> m_states{};
    std::array<Size2i, MAX_PARTS> m_sizes{};
    video::ISpritePackage* m_package = nullptr;
    bool m_created = false;
    bool m_custom = false;
};

// Draws a state's picture at scale 1 with its upper-left corner at position.
void drawState(video::ISpriteAnimationState* state, const Pos2i& position, const Rect2i* clip,
               video::ArgbColor color = 0xFFFFFFFF);
// Draws a state's picture over dest: the corners of border pixels keep their size, the edges
// and the middle stretch. Border 0 stretches the whole picture. Cut by clip.
void drawSliced(video::IVideoDriver* driver, video::ISpriteAnimationState* state, const Rect2i& dest,
                const Rect2i* clip, int32_t border, video::ArgbColor color = 0xFFFFFFFF);
// A framed box from nine parts in the order TopLeft, TopRight, BottomLeft, BottomRight, Top,
// Left, Right, Bottom, Background; missing parts leave their area undrawn.
void drawFramed(video::IVideoDriver* driver, video::ISpriteAnimationState* const parts[9], const Rect2i& dest,
                const Rect2i* clip, video::ArgbColor color = 0xFFFFFFFF);

} // namespace kiln::gui
