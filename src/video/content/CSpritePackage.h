#pragma once
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "io/IReadFile.h"
#include "video/IVideoDriver.h"
#include "video/content/ISpritePackage.h"
#include "video/content/SpritePackageRecords.h"

namespace brindle::video {

class CSpriteAnimationImageBase;
class CSpriteAnimationState;

// Reads a sprite package file (versions 0 to 3, page types 0 to 3). Page pixels stay in the
// file until a page is first needed; then the file is reopened by name and the page becomes
// a texture in the driver's cache under "<page>#<file name>".
class CSpritePackage : public kiln::video::ISpritePackage {
public:
    // driver may be null (the package then has no textures: used to check files offline).
    // A non-zero option turns on state tracking.
    CSpritePackage(kiln::video::IVideoDriver* driver, int option);
    ~CSpritePackage() override;

    // Reads the header and every record. Fails (false) on an unknown version or page type, on
    // counts that the file cannot hold and on records cut short; pages are only checked to
    // lie inside the file. name is kept to reopen the file for its pages.
    bool load(kiln::io::IReadFile* file, const kiln::stringc& name);

    void updateStates(float seconds) override;
    const std::vector<kiln::stringc>& getPageNames() const override { return m_pageNames; }
    const std::vector<kiln::stringc>& getStateNames() const override { return m_stateNames; }
    kiln::video::ITexture* getTextureByName(const kiln::stringc& name) override;
    kiln::video::ITexture* getPageTexture(int32_t page) override;
    kiln::video::ISpriteAnimationState* createStateByNumber(int32_t number) override;
    kiln::video::ISpriteAnimationState* createStateByName(const kiln::stringc& name) override;
    void removeState(kiln::video::ISpriteAnimationState* state) override;
    kiln::video::ISpriteAnimationImage* getImage(int32_t id) override;
    void releaseImage(kiln::video::ISpriteAnimationImage* image) override;
    bool hasState(const kiln::stringc& name) const override;

    int32_t getVersion() const { return m_version; }
    int32_t getPageSize() const { return m_pageSize; }
    int32_t getPageType() const { return m_pageType; }
    int32_t getPageCount() const { return int32_t(m_pageNames.size()); }
    bool isPageLoaded(int32_t page) const { return page >= 0 && page < getPageCount() && m_pageLoaded[page]; }
    bool isTracking() const { return m_tracking; }
    size_t getTrackedStateCount() const { return m_tracked.size(); }
    size_t getCachedImageCount() const { return m_imageCache.size(); }
    const std::vector<SSpriteFrame>& getFrames() const { return m_frames; }
    const std::vector<SSpritePieceImage>& getPieceImages() const { return m_pieceImages; }
    const std::vector<SSpriteStateRecord>& getStates() const { return m_states; }
    const SSpriteFrame* findFrame(int32_t id) const;
    const SSpritePieceImage* findPieceImage(int32_t id) const;

    // Called by a state's destructor, so the package forgets it.
    void onStateDestroyed(CSpriteAnimationState* state);

private:
    kiln::video::ISpriteAnimationState* createState(const SSpriteStateRecord& record);

    kiln::video::IVideoDriver* m_driver;
    bool m_tracking;
    kiln::stringc m_name; // as given to load; reopened for the pages
    int32_t m_version = 0;
    int32_t m_pageSize = 0;
    int32_t m_pageType = 0;
    int64_t m_pageBytes = 0;
    std::vector<kiln::stringc> m_pageNames;
    std::vector<bool> m_pageLoaded;
    std::vector<SSpriteFrame> m_frames;            // sorted by id
    std::vector<SSpritePieceImage> m_pieceImages;  // sorted by id
    std::vector<SSpriteStateRecord> m_states;      // file order
    std::vector<kiln::stringc> m_stateNames;
    // Images handed out so far, sorted by id; the cache does not own them.
    std::vector<std::pair<int32_t, CSpriteAnimationImageBase*>> m_imageCache;
    std::unordered_set<CSpriteAnimationState*> m_tracked;
    // Every state alive, tracked or not, so that states outliving the package are detached.
    std::unordered_set<CSpriteAnimationState*> m_liveStates;
};

// Installs the sprite package loader in the driver's content factories (idempotent).
void registerSpritePackageFactory();

} // namespace brindle::video
