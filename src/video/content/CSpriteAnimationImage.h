#pragma once
#include <vector>

#include "video/IVideoDriver.h"
#include "video/content/ISpriteAnimationImage.h"
#include "video/content/SpritePackageRecords.h"

namespace brindle::video {

class CSpritePackage;

// What the frame and the piece image share: the package link, id and offsets.
class CSpriteAnimationImageBase : public kiln::video::ISpriteAnimationImage {
public:
    void release() override;
    kiln::Pos2i getOffset() const override { return m_offset; }
    kiln::Pos2i getBaseOffset() const override { return m_baseOffset; }
    int32_t getId() const override { return m_id; }

    // The package is going away: release() then only drops the reference.
    void detach() { m_package = nullptr; }

protected:
    CSpriteAnimationImageBase(CSpritePackage* package, kiln::video::IVideoDriver* driver, int32_t id,
                              kiln::Pos2i offset, kiln::Pos2i baseOffset)
        : m_package(package), m_driver(driver), m_id(id), m_offset(offset), m_baseOffset(baseOffset) {}

    CSpritePackage* m_package;
    kiln::video::IVideoDriver* m_driver;
    int32_t m_id;
    kiln::Pos2i m_offset;
    kiln::Pos2i m_baseOffset;
};

// One frame: a rectangle on a page texture drawn at the position plus the frame's offset.
class CSpriteAnimationImage final : public CSpriteAnimationImageBase {
public:
    // Asks the package for the frame's page texture at once.
    CSpriteAnimationImage(CSpritePackage* package, kiln::video::IVideoDriver* driver, const SSpriteFrame& frame);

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
    kiln::Size2i getSize() const override;
    kiln::Size2i getFullSize() const override { return m_fullSize; }
    kiln::video::ITexture* getTexture() const override { return m_texture; }
    kiln::Rect2i getSourceRect() const override { return m_source; }
    kiln::video::IVideoDriver* getDriver() const { return m_driver; }

private:
    void drawQuad(const kiln::Pos2f& ul, const kiln::Pos2f& ur, const kiln::Pos2f& ll, const kiln::Pos2f& lr,
                  const kiln::Rect2i& source, const kiln::video::ArgbColor colors[4]);

    kiln::video::ITexture* m_texture; // owned by the driver's texture cache
    kiln::Rect2i m_source;
    kiln::Size2i m_fullSize;
};

// A piece image: a grid of frames drawn side by side, row after row.
class CSpriteAnimationImageBundle : public CSpriteAnimationImageBase {
public:
    CSpriteAnimationImageBundle(CSpritePackage* package, kiln::video::IVideoDriver* driver,
                                const SSpritePieceImage& pieceImage);

    void draw(const kiln::Pos2i& position, const kiln::Rect2i* clip, kiln::video::ArgbColor color) override;
    // The transformed draws are for single frames; a piece image draws nothing with them.
    void drawGradient(const kiln::Pos2f[4], const kiln::video::ArgbColor[9]) override {}
    void drawQuadGrid(const kiln::Pos2f[4], const kiln::video::ArgbColor[9]) override {}
    void drawScaled(const kiln::Pos2f&, float, kiln::video::ArgbColor) override {}
    void drawRotated(const kiln::Pos2f&, float, float, kiln::video::ArgbColor) override {}
    void drawMirrored(const kiln::Pos2f&, float, kiln::video::ArgbColor) override {}
    void drawFreeShape(const kiln::Pos2f&, const kiln::Pos2f&, const kiln::Pos2f&, const kiln::Pos2f&,
                       kiln::video::ArgbColor) override {}
    void draw3d(const kiln::video::Vec3f&, float, float, bool, kiln::video::ArgbColor) override {}
    kiln::Size2i getSize() const override { return m_gridSize; }
    kiln::Size2i getFullSize() const override { return m_gridSize; }
    kiln::video::ITexture* getTexture() const override;
    kiln::Rect2i getSourceRect() const override;

private:
    struct SPiece {
        kiln::video::ITexture* texture;
        kiln::Rect2i source;
    };
    int32_t m_columns;
    std::vector<SPiece> m_pieces;
    kiln::Size2i m_gridSize;
};

} // namespace brindle::video
