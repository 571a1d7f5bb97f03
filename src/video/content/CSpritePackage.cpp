/*
 * Loads a sprite package: a fixed header, then raw page pixel planes, then frame, piece image and
 * state records, with sizes checked against the file before buffers are allocated. Pages are
 * decoded into driver textures only when first asked for, by reopening the file. Frames and piece
 * images are sorted by id for binary search. Images built from them are created on demand and
 * shared through a reference-counted cache. States are made from records and entered in a live
 * set, and in a tracked set when tracking is on, so the destructor can end or detach them before
 * it deletes the images and removes the page textures.
 */
#include "video/content/CSpritePackage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/ILogger.h"
#include "io/IFileSystem.h"
#include "video/content/CSpriteAnimationImage.h"
#include "video/content/CSpriteAnimationState.h"
#include "video/content/RecordCursor.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

namespace {

// Sums in 32 bits with wrap-around, as the file's own tools compute them; never undefined.
int32_t addWrap(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Smallest byte size of a frame record, used to reject counts the remaining data cannot hold:
// version 3 gives 1 + 4 + 8 + 8 + 4 + 16 + 8 = 49, version 1 gives 33.
size_t frameRecordMinSize(int32_t version) {
    // name terminator, id, offset, [adjust], page, source x, y, width, height, [full size]
    return 1 + 4 + 8 + (version >= 2 ? 8 : 0) + 4 + 16 + (version >= 3 ? 8 : 0);
}

// Version 2 and up gives 29 bytes, earlier versions 21; the frames inside a piece image are not
// counted here.
size_t pieceRecordMinSize(int32_t version) {
    // name terminator, id, offset, [adjust], columns, piece count
    return 1 + 4 + 8 + (version >= 2 ? 8 : 0) + 4 + 4;
}

constexpr size_t STATE_RECORD_MIN_SIZE = 1 + 4; // name terminator, step count
constexpr size_t STATE_STEP_SIZE = 12;           // image id, step offset, duration

// The stored pair is the base offset; from version 2 an adjustment follows and offset = base +
// adjustment, before that both are equal.
void readOffsets(CRecordCursor& in, int32_t version, Pos2i& offset, Pos2i& baseOffset) {
    baseOffset.x = in.readInt();
    baseOffset.y = in.readInt();
    offset = baseOffset;
    if (version >= 2) {
        offset.x = addWrap(offset.x, in.readInt());
        offset.y = addWrap(offset.y, in.readInt());
    }
}

SSpriteFrame readFrame(CRecordCursor& in, int32_t version) {
    SSpriteFrame f;
    in.readString(nullptr);
    f.id = in.readInt();
    readOffsets(in, version, f.offset, f.baseOffset);
    f.page = in.readInt();
    const int32_t x = in.readInt();
    const int32_t y = in.readInt();
    const int32_t w = in.readInt();
    const int32_t h = in.readInt();
    // Width and height become right and bottom edges: x 10 and w 20 give a right edge of 30.
    f.source = Rect2i(x, y, addWrap(x, w), addWrap(y, h));
    if (version >= 3) {
        f.fullSize.width = in.readInt();
        f.fullSize.height = in.readInt();
    } else {
        // Before version 3 the full size equals the source size.
        f.fullSize = Size2i(w, h);
    }
    return f;
}

// Bytes per pixel of a page, stored as planes: three colour planes for type 0, four with alpha for
// type 1, one plane for types 2 and 3; getPageTexture decodes the same layouts.
int32_t bytesPerPixel(int32_t pageType) { return pageType == 0 ? 3 : pageType == 1 ? 4 : 1; }

// The state's number: its name read as a decimal integer, as atoi would, without atoi's
// undefined behaviour on overflow.
int32_t nameToNumber(const stringc& name) {
    errno = 0;
    // strtol stops at the first non-digit, so "12walk" gives 12 and a name without leading digits
    // gives 0; the clamp matters where long is wider than int32_t.
    const long v = std::strtol(name.c_str(), nullptr, 10);
    return int32_t(std::clamp<long>(v, INT_MIN, INT_MAX));
}

} // namespace

// Any nonzero option makes every created state tracked: advanced by updateStates and dropped by
// the destructor.
CSpritePackage::CSpritePackage(IVideoDriver* driver, int option) : m_driver(driver), m_tracking(option != 0) {}

CSpritePackage::~CSpritePackage() {
    // Tracked states end with the package; their destructors hand back their images.
    std::unordered_set<CSpriteAnimationState*> tracked;
    // Swapping first lets each drop reach onStateDestroyed, which erases from m_tracked, without
    // changing the set being iterated.
    tracked.swap(m_tracked);
    for (CSpriteAnimationState* state : tracked)
        state->drop();
    // States that others still hold lose their images, which die with the package.
    for (CSpriteAnimationState* state : m_liveStates)
        state->detach();
    m_liveStates.clear();
    // Cached images are deleted whatever their counts, which is why every remaining state was
    // detached first.
    for (auto& [id, image] : m_imageCache)
        delete image;
    m_imageCache.clear();
    // Textures are removed by page name, including pages never loaded.
    if (m_driver)
        for (const stringc& name : m_pageNames)
            m_driver->removeTexture(name);
}

bool CSpritePackage::load(io::IReadFile* file, const stringc& name) {
    if (!file)
        return false;
    m_name = name;
    const int64_t fileSize = file->getSize();

    uint8_t header[SPRITE_PACKAGE_HEADER_SIZE];
    if (!file->seek(0) || file->read(header, sizeof(header)) != int32_t(sizeof(header)))
        return false;
    // Header layout: version, page size, page type, then the page, frame, piece image and state
    // counts.
    CRecordCursor h(header, sizeof(header));
    m_version = h.readInt();
    m_pageSize = h.readInt();
    m_pageType = h.readInt();
    const int32_t pageCount = h.readInt();
    const int32_t frameCount = h.readInt();
    const int32_t pieceCount = h.readInt();
    const int32_t stateCount = h.readInt();
    if (m_version < 0 || m_version > 3) {
        logFormat(ELL_ERROR, "Unsupported sprite package version %d: %s", m_version, name.c_str());
        return false;
    }
    if (m_pageType < 0 || m_pageType > 3 || pageCount < 0 || frameCount < 0 || pieceCount < 0 || stateCount < 0)
        return false;
    // A package with pages needs a positive page size; without pages the size is ignored.
    if (pageCount > 0 && m_pageSize <= 0)
        return false;

    // Every page must lie inside the file; the sizes are checked before they are multiplied.
    const int64_t available = fileSize - SPRITE_PACKAGE_HEADER_SIZE;
    m_pageBytes = int64_t(std::max(m_pageSize, 0));
    if (pageCount > 0) {
        // Checks size * size <= available by division so the product cannot overflow; size 256
        // with type 1 gives 256 * 256 * 4 = 262144 bytes per page, and two pages need 524288 bytes
        // after the header.
        if (m_pageBytes > available / m_pageBytes)
            return false;
        m_pageBytes = m_pageBytes * m_pageBytes * bytesPerPixel(m_pageType);
        if (m_pageBytes > available || pageCount > available / m_pageBytes)
            return false;
    } else {
        m_pageBytes = 0;
    }
    const int64_t recordsStart = SPRITE_PACKAGE_HEADER_SIZE + int64_t(pageCount) * m_pageBytes;

    m_pageNames.clear();
    m_pageNames.reserve(size_t(pageCount));
    for (int32_t k = 0; k < pageCount; ++k)
        m_pageNames.push_back(std::to_string(k) + "#" + file->getFileName());
    // No page is decoded here.
    m_pageLoaded.assign(size_t(pageCount), false);

    // The records are read whole; their size is what the file holds after the pages.
    const int64_t recordBytes = fileSize - recordsStart;
    // When nothing follows the pages, the buffer is empty and left() is 0, so any nonzero count
    // fails the checks below.
    std::vector<uint8_t> records(size_t(std::max<int64_t>(recordBytes, 0)));
    if (!records.empty() &&
        (!file->seek(int32_t(recordsStart)) || file->read(records.data(), int32_t(records.size())) != int32_t(records.size())))
        return false;
    CRecordCursor in(records.data(), records.size());

    const size_t frameMin = frameRecordMinSize(m_version);
    // Each count is checked against the bytes left divided by the smallest record, so a huge count
    // fails before reserve allocates.
    if (size_t(frameCount) > in.left() / frameMin)
        return false;
    m_frames.clear();
    m_frames.reserve(size_t(frameCount));
    // The record loops stop once the cursor fails; the in.ok() check after the states reports it.
    for (int32_t i = 0; i < frameCount && in.ok(); ++i)
        m_frames.push_back(readFrame(in, m_version));

    if (size_t(pieceCount) > in.left() / pieceRecordMinSize(m_version))
        return false;
    m_pieceImages.clear();
    m_pieceImages.reserve(size_t(pieceCount));
    for (int32_t i = 0; i < pieceCount && in.ok(); ++i) {
        SSpritePieceImage p;
        in.readString(nullptr);
        p.id = in.readInt();
        readOffsets(in, m_version, p.offset, p.baseOffset);
        p.columns = in.readInt();
        const int32_t pieces = in.readCount(frameMin);
        p.pieces.reserve(size_t(pieces));
        for (int32_t k = 0; k < pieces && in.ok(); ++k)
            p.pieces.push_back(readFrame(in, m_version));
        m_pieceImages.push_back(std::move(p));
    }

    if (size_t(stateCount) > in.left() / STATE_RECORD_MIN_SIZE)
        return false;
    m_states.clear();
    m_states.reserve(size_t(stateCount));
    for (int32_t i = 0; i < stateCount && in.ok(); ++i) {
        SSpriteStateRecord s;
        in.readString(&s.name);
        s.number = nameToNumber(s.name);
        const int32_t steps = in.readCount(STATE_STEP_SIZE);
        s.imageIds.resize(size_t(steps));
        s.stepOffsets.resize(size_t(steps));
        s.durations.resize(size_t(steps));
        // Each state stores its steps as three runs: all image ids, then all step offsets, then
        // all durations in milliseconds.
        for (int32_t k = 0; k < steps; ++k)
            s.imageIds[k] = in.readInt();
        for (int32_t k = 0; k < steps; ++k)
            s.stepOffsets[k] = in.readInt();
        for (int32_t k = 0; k < steps; ++k) {
            const int32_t ms = in.readInt();
            // A negative duration never ends; 250 ms becomes 0.25 s.
            s.durations[k] = ms < 0 ? FOREVER_SECONDS : float(ms) * 0.001f;
        }
        m_states.push_back(std::move(s));
    }
    if (!in.ok()) {
        logText("Sprite package is cut short or damaged", name.c_str(), ELL_ERROR);
        return false;
    }

    // Stable sorting keeps duplicate ids in file order, so the lower_bound searches find the first
    // of them; states and their names stay in file order.
    auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::stable_sort(m_frames.begin(), m_frames.end(), byId);
    std::stable_sort(m_pieceImages.begin(), m_pieceImages.end(), byId);
    m_stateNames.clear();
    m_stateNames.reserve(m_states.size());
    for (const SSpriteStateRecord& s : m_states)
        m_stateNames.push_back(s.name);
    return true;
}

void CSpritePackage::updateStates(float seconds) {
    // Only tracked states advance here, and their wrap results are not used.
    for (CSpriteAnimationState* state : m_tracked)
        state->update(seconds);
}

ITexture* CSpritePackage::getTextureByName(const stringc& name) { return m_driver ? m_driver->getTexture(name) : nullptr; }

ITexture* CSpritePackage::getPageTexture(int32_t page) {
    if (!m_driver || page < 0 || page >= getPageCount())
        return nullptr;
    // Loaded pages come from the driver's cache by name; a page whose load failed stays unloaded
    // and is tried again on the next call.
    if (m_pageLoaded[page])
        return m_driver->getTexture(m_pageNames[page]);

    io::IFileSystem* fs = m_driver->getFileSystem();
    // The package file is reopened by m_name, through the driver's file system when it has one.
    io::IReadFile* file = fs ? fs->createAndOpenFile(m_name) : io::createReadFile(m_name);
    if (!file)
        return nullptr;
    const int64_t start = SPRITE_PACKAGE_HEADER_SIZE + int64_t(page) * m_pageBytes;
    std::vector<uint8_t> planes;
    // The file may have changed since it was loaded: the page must still be all there.
    if (start + m_pageBytes <= file->getSize() && file->seek(int32_t(start))) {
        planes.resize(size_t(m_pageBytes));
        if (file->read(planes.data(), int32_t(m_pageBytes)) != int32_t(m_pageBytes))
            planes.clear();
    }
    file->drop();
    if (planes.empty())
        return nullptr;

    const size_t n = size_t(m_pageSize) * size_t(m_pageSize);
    std::vector<uint32_t> pixels(n);
    const uint8_t* p = planes.data();
    // Planes lie one after another, n bytes each; byte i of each plane belongs to pixel i.
    switch (m_pageType) {
    // Type 0: red, green and blue planes, fully opaque.
    case 0:
        for (size_t i = 0; i < n; ++i)
            pixels[i] = 0xFF000000u | uint32_t(p[i]) << 16 | uint32_t(p[n + i]) << 8 | p[2 * n + i];
        break;
    // Type 1: a fourth plane supplies alpha.
    case 1:
        for (size_t i = 0; i < n; ++i)
            pixels[i] = uint32_t(p[3 * n + i]) << 24 | uint32_t(p[i]) << 16 | uint32_t(p[n + i]) << 8 | p[2 * n + i];
        break;
    // Type 2: one plane used as alpha over white.
    case 2:
        for (size_t i = 0; i < n; ++i)
            pixels[i] = uint32_t(p[i]) << 24 | 0x00FFFFFFu;
        break;
    // Type 3: the high bit marks a visible pixel whose low 7 bits, doubled, give alpha; 0xFF gives
    // alpha 0xFE, and bytes below 0x80 become transparent black.
    default:
        for (size_t i = 0; i < n; ++i)
            pixels[i] = (p[i] & 0x80) ? (uint32_t(p[i] & 0x7F) * 2) << 24 | 0x00FFFFFFu : 0u;
        break;
    }
    IImage* image = m_driver->createImageFromData(ECF_A8R8G8B8, Size2i(m_pageSize, m_pageSize), pixels.data());
    if (!image)
        return nullptr;
    // Opaque pages may go to 16 bits; pages with alpha keep their 8-bit alpha.
    m_driver->setTextureCreationFlag(m_pageType == 0 ? ETCF_OPTIMIZED_FOR_SPEED : ETCF_OPTIMIZED_FOR_QUALITY, true);
    // Added under the page name so later calls and the destructor find it.
    ITexture* texture = m_driver->addTexture(m_pageNames[page], image);
    image->drop();
    if (texture)
        m_pageLoaded[page] = true;
    return texture;
}

// Binary search relies on the sort by id done in load.
const SSpriteFrame* CSpritePackage::findFrame(int32_t id) const {
    auto it = std::lower_bound(m_frames.begin(), m_frames.end(), id,
                               [](const SSpriteFrame& f, int32_t v) { return f.id < v; });
    return it != m_frames.end() && it->id == id ? &*it : nullptr;
}

const SSpritePieceImage* CSpritePackage::findPieceImage(int32_t id) const {
    auto it = std::lower_bound(m_pieceImages.begin(), m_pieceImages.end(), id,
                               [](const SSpritePieceImage& p, int32_t v) { return p.id < v; });
    return it != m_pieceImages.end() && it->id == id ? &*it : nullptr;
}

// Every state enters m_liveStates so the destructor can detach those still held elsewhere.
ISpriteAnimationState* CSpritePackage::createState(const SSpriteStateRecord& record) {
    auto* state = new CSpriteAnimationState(this, m_driver, record);
    m_liveStates.insert(state);
    if (m_tracking)
        m_tracked.insert(state);
    return state;
}

// Returns a state for the first record with this number; names without leading digits all share
// number 0.
ISpriteAnimationState* CSpritePackage::createStateByNumber(int32_t number) {
    for (const SSpriteStateRecord& s : m_states)
        if (s.number == number)
            return createState(s);
    return nullptr;
}

ISpriteAnimationState* CSpritePackage::createStateByName(const stringc& name) {
    for (const SSpriteStateRecord& s : m_states)
        if (s.name == name)
            return createState(s);
    return nullptr;
}

bool CSpritePackage::hasState(const stringc& name) const {
    return std::any_of(m_states.begin(), m_states.end(), [&](const SSpriteStateRecord& s) { return s.name == name; });
}

// Expects a state made by this package. Leaving m_tracked before the drop keeps updateStates from
// reaching it; m_liveStates is left later, in onStateDestroyed.
void CSpritePackage::removeState(ISpriteAnimationState* state) {
    if (!state)
        return;
    auto* s = static_cast<CSpriteAnimationState*>(state);
    m_tracked.erase(s);
    s->drop();
}

void CSpritePackage::onStateDestroyed(CSpriteAnimationState* state) {
    m_liveStates.erase(state);
    // A tracked state dropped by someone else must not stay in the list.
    m_tracked.erase(state);
}

// m_imageCache stays sorted by id because each insert goes at the lower_bound position. A hit adds
// a reference; a new image is returned without an extra grab, so its first reference is the
// caller's.
ISpriteAnimationImage* CSpritePackage::getImage(int32_t id) {
    auto it = std::lower_bound(m_imageCache.begin(), m_imageCache.end(), id,
                               [](const auto& e, int32_t v) { return e.first < v; });
    if (it != m_imageCache.end() && it->first == id) {
        it->second->grab();
        return it->second;
    }
    CSpriteAnimationImageBase* image = nullptr;
    // Ids below PIECE_IMAGE_ID_BASE name frames and the rest name piece images; an unknown id
    // returns null and caches nothing.
    if (id < PIECE_IMAGE_ID_BASE) {
        if (const SSpriteFrame* f = findFrame(id))
            image = new CSpriteAnimationImage(this, m_driver, *f);
    } else if (const SSpritePieceImage* p = findPieceImage(id)) {
        image = new CSpriteAnimationImageBundle(this, m_driver, *p);
    }
    if (image)
        m_imageCache.insert(it, {id, image});
    return image;
}

// The cache entry goes only when it holds this very image and drop reports that the last reference
// went.
void CSpritePackage::releaseImage(ISpriteAnimationImage* image) {
    if (!image)
        return;
    const int32_t id = image->getId();
    auto it = std::lower_bound(m_imageCache.begin(), m_imageCache.end(), id,
                               [](const auto& e, int32_t v) { return e.first < v; });
    const bool cached = it != m_imageCache.end() && it->second == image;
    if (image->drop() && cached)
        m_imageCache.erase(it);
}

} // namespace brindle::video
