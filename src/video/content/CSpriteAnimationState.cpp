/*
 * Plays one state record of a sprite package. Each step shows an image for the step's duration,
 * and the step's offset gives the jump to the next step. The constructor resolves the images once
 * and holds them until release() or the destructor hands them back. After that the package is told
 * through removeState or onStateDestroyed. detach() cuts both links when the package goes first.
 * Draw calls act on the current step's image, queries act on an image by position, and both fall
 * back to fixed defaults when the image is missing. save and load keep the flags, the step index
 * and the remaining time.
 */
#include "video/content/CSpriteAnimationState.h"

#include <algorithm>

#include "io/FileHelpers.h"
#include "video/content/CSpritePackage.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

// A null package leaves the state with no images, so every draw call draws nothing.
CSpriteAnimationState::CSpriteAnimationState(CSpritePackage* package, IVideoDriver* driver,
                                             const SSpriteStateRecord& record)
    : m_package(package), m_driver(driver), m_record(&record) {
    m_images.reserve(record.imageIds.size());
    // m_index indexes both m_images and the record's per-step arrays, while ids the package cannot
    // resolve leave no entry here.
    for (int32_t id : record.imageIds)
        if (ISpriteAnimationImage* image = package ? package->getImage(id) : nullptr)
            m_images.push_back(image);
    reset();
}

// Hands each image back, then lets the package erase this state from its live and tracked sets; a
// detached state has neither images nor a package, so it does neither.
CSpriteAnimationState::~CSpriteAnimationState() {
    for (ISpriteAnimationImage* image : m_images)
        image->release();
    m_images.clear();
    if (m_package)
        m_package->onStateDestroyed(this);
}

void CSpriteAnimationState::detach() {
    // The package destroys its images itself.
    m_images.clear();
    m_package = nullptr;
    m_record = nullptr;
}

// With a package attached, the drop goes through removeState so the state leaves the tracked set
// first; the destructor later clears the live set.
void CSpriteAnimationState::release() {
    for (ISpriteAnimationImage* image : m_images)
        image->release();
    m_images.clear();
    if (m_package)
        m_package->removeState(this);
    else
        drop();
}

// Out-of-range steps and a detached state last FOREVER_SECONDS.
float CSpriteAnimationState::durationOf(int32_t step) const {
    if (!m_record || step < 0 || size_t(step) >= m_record->durations.size())
        return FOREVER_SECONDS;
    return m_record->durations[size_t(step)];
}

void CSpriteAnimationState::reset() {
    m_index = 0;
    m_timeLeft = durationOf(0);
}

// Returns true only when the step wraps back to 0.
bool CSpriteAnimationState::update(float seconds) {
    if (m_flags & ESSF_PAUSED)
        return false;
    // A state without steps has nothing to advance to.
    if (!m_record || m_record->stepOffsets.empty())
        return false;
    m_timeLeft -= seconds;
    if (m_timeLeft > 0.f)
        return false;
    // Trace: index 2, offset +1, three images gives next 3, clamped to last 2, so the state holds
    // its last image; offset -2 gives next 0, which restarts and reports a wrap. Offset 0 on step
    // 0 also wraps each time its time runs out.
    const int32_t last = std::max(int32_t(m_images.size()) - 1, 0);
    // Summed in 64 bits so a large stored offset cannot overflow; the lookup index is clamped into
    // the offsets array.
    const int64_t next = int64_t(m_index) + m_record->stepOffsets[size_t(std::clamp(m_index, 0, int32_t(m_record->stepOffsets.size()) - 1))];
    bool wrapped = false;
    if (next > 0) {
        m_index = int32_t(std::min<int64_t>(next, last));
    } else {
        m_index = 0;
        wrapped = true;
    }
    // The overshoot carries into the new step.
    m_timeLeft += durationOf(m_index);
    // One step is taken per call; if the overshoot exceeds the new duration, m_timeLeft stays at
    // or below zero and the next call advances again.
    return wrapped;
}

ISpriteAnimationImage* CSpriteAnimationState::current() const {
    // Null when the index lies outside the images, which the draw calls below turn into drawing
    // nothing.
    return m_index >= 0 && size_t(m_index) < m_images.size() ? m_images[size_t(m_index)] : nullptr;
}

ISpriteAnimationImage* CSpriteAnimationState::imageAt(int32_t image) const {
    return image >= 0 && size_t(image) < m_images.size() ? m_images[size_t(image)] : nullptr;
}

void CSpriteAnimationState::draw(const Pos2i& position, const Rect2i* clip, ArgbColor color) {
    if (ISpriteAnimationImage* i = current())
        i->draw(position, clip, color);
}

void CSpriteAnimationState::drawGradient(const Pos2f corners[4], const ArgbColor colors[9]) {
    if (ISpriteAnimationImage* i = current())
        i->drawGradient(corners, colors);
}

void CSpriteAnimationState::drawQuadGrid(const Pos2f corners[4], const ArgbColor colors[9]) {
    if (ISpriteAnimationImage* i = current())
        i->drawQuadGrid(corners, colors);
}

void CSpriteAnimationState::drawScaled(const Pos2f& position, float scale, ArgbColor color) {
    if (ISpriteAnimationImage* i = current())
        i->drawScaled(position, scale, color);
}

void CSpriteAnimationState::drawRotated(const Pos2f& position, float angle, float scale, ArgbColor color) {
    if (ISpriteAnimationImage* i = current())
        i->drawRotated(position, angle, scale, color);
}

void CSpriteAnimationState::drawMirrored(const Pos2f& position, float scale, ArgbColor color) {
    if (ISpriteAnimationImage* i = current())
        i->drawMirrored(position, scale, color);
}

void CSpriteAnimationState::drawFreeShape(const Pos2f& ul, const Pos2f& ur, const Pos2f& ll, const Pos2f& lr,
                                          ArgbColor color) {
    if (ISpriteAnimationImage* i = current())
        i->drawFreeShape(ul, ur, ll, lr, color);
}

void CSpriteAnimationState::draw3d(const Vec3f& position, float angle, float scale, bool mirror, ArgbColor color) {
    if (ISpriteAnimationImage* i = current())
        i->draw3d(position, angle, scale, mirror, color);
}

Pos2i CSpriteAnimationState::getOffset(int32_t image) const {
    const ISpriteAnimationImage* i = imageAt(image);
    return i ? i->getOffset() : Pos2i(0, 0);
}

Pos2i CSpriteAnimationState::getBaseOffset(int32_t image) const {
    const ISpriteAnimationImage* i = imageAt(image);
    return i ? i->getBaseOffset() : Pos2i(0, 0);
}

// A missing image reports size 1x1, not 0x0.
Size2i CSpriteAnimationState::getSize(int32_t image) const {
    const ISpriteAnimationImage* i = imageAt(image);
    return i ? i->getSize() : Size2i(1, 1);
}

Size2i CSpriteAnimationState::getFullSize(int32_t image) const {
    const ISpriteAnimationImage* i = imageAt(image);
    return i ? i->getFullSize() : Size2i(1, 1);
}

ITexture* CSpriteAnimationState::getTexture(int32_t image) const {
    const ISpriteAnimationImage* i = imageAt(image);
    return i ? i->getTexture() : nullptr;
}

Rect2i CSpriteAnimationState::getSourceRect(int32_t image) const {
    const ISpriteAnimationImage* i = imageAt(image);
    return i ? i->getSourceRect() : Rect2i(0, 0, 0, 0);
}

void CSpriteAnimationState::setFlag(uint32_t bits, bool on) {
    if (on)
        m_flags |= bits;
    else
        m_flags &= ~bits;
}

// Reads flags, step index and remaining time in the order save writes them; any non-null file
// returns true.
bool CSpriteAnimationState::load(io::IReadFile* file) {
    if (!file)
        return false;
    m_flags = uint32_t(io::readInt32(file));
    const int32_t index = io::readInt32(file);
    m_timeLeft = io::readFloat32(file);
    // The saved index may come from another package version: keep it inside the images.
    const int32_t count = int32_t(m_images.size());
    // Folds the index into [0, count): -1 with 3 images gives ((-1 % 3) + 3) % 3 = 2, and 7 gives
    // 1; 64 bits keep the sum from overflowing.
    m_index = count > 0 ? int32_t(((int64_t(index) % count) + count) % count) : 0;
    return true;
}

bool CSpriteAnimationState::save(io::IWriteFile* file) const {
    if (!file)
        return false;
    io::writeInt32(file, int32_t(m_flags));
    io::writeInt32(file, m_index);
    io::writeFloat32(file, m_timeLeft);
    return true;
}

} // namespace brindle::video
