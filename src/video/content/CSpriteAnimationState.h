#pragma once
#include <vector>

#include "video/IVideoDriver.h"
#include "video/content/ISpriteAnimationImage.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/SpritePackageRecords.h"

namespace brindle::video {

class CSpritePackage;

// A playing state over one state record of its package. It does not keep the package alive;
// if the package goes first, the state is detached and draws nothing.
class CSpriteAnimationState : public kiln::video::ISpriteAnimationState {
public:
    // Resolves every image id of the record through the package (unknown ids are skipped),
    // then resets.
    CSpriteAnimationState(CSpritePackage* package, kiln::video::IVideoDriver* driver,
                          const SSpriteStateRecord& record);
    ~CSpriteAnimationState() override;

    void release() override;
    void reset() override;
    bool update(float seconds) override;
    void draw(const kiln::Pos2i& position, const kiln::Rect2i* clip, kiln::video::ArgbColor color) override;
    void drawGradient(const kiln::Pos2f corners[4], const kiln::video::ArgbColor colors[9]) override;
    void drawQuadGrid(const kiln::Pos2f corners[4], const kiln::video::ArgbColor colors[9]) override;
    void drawScaled(const kiln::Pos2f& position, float scale, kiln::video::ArgbColor color) override;
    void drawRotated(const kiln::Pos2f& position, float angle, float scale, kiln::video::ArgbColor color) override;
    void drawMirrored(const kiln::Pos2f& position, float scale, kiln::video::ArgbColor color) override;
    void drawFreeShape(const kiln::Pos2f& upperLeft, const kiln::Pos2f& upperRight, const kiln::Pos2f& lowerLeft,
                       const kiln::Pos2f& lowerRight, kiln::video::ArgbColor color) override;
    void draw3d(const kiln::video::Vec3f& position, float angle, float scale, bool mirror,
                kiln::video::ArgbColor color) override;
    kiln::Pos2i getOffset(int32_t image) const override;
    kiln::Pos2i getBaseOffset(int32_t image) const override;
    kiln::Size2i getSize(int32_t image) const override;
    kiln::Size2i getFullSize(int32_t image) const override;
    kiln::video::ITexture* getTexture(int32_t image) const override;
    kiln::Rect2i getSourceRect(int32_t image) const override;
    void setFlag(uint32_t bits, bool on) override;
    bool hasFlags(uint32_t bits) const override { return (m_flags & bits) == bits; }
    bool load(kiln::io::IReadFile* file) override;
    bool save(kiln::io::IWriteFile* file) const override;

    int32_t getStepIndex() const { return m_index; }
    float getTimeLeft() const { return m_timeLeft; }
    int32_t getImageCount() const { return int32_t(m_images.size()); }
    const SSpriteStateRecord* getRecord() const { return m_record; }
    // The image of the current step (null when the state has none).
    kiln::video::ISpriteAnimationImage* getCurrentImage() const { return current(); }

    // The package is going away: forget it and its images (which it destroys).
    void detach();

private:
    kiln::video::ISpriteAnimationImage* current() const;
    kiln::video::ISpriteAnimationImage* imageAt(int32_t image) const;
    float durationOf(int32_t step) const;

    CSpritePackage* m_package;
    kiln::video::IVideoDriver* m_driver;
    const SSpriteStateRecord* m_record; // lives in the package
    std::vector<kiln::video::ISpriteAnimationImage*> m_images;
    uint32_t m_flags = 0;
    int32_t m_index = 0;
    float m_timeLeft = 0.f;
};

} // namespace brindle::video
