/*
 * Reads marrow.cfg through CConfiguration and warns about syntax errors, stray text, unknown keys
 * in the first settings block and unknown driver names. It then writes a default for every setting
 * that is missing or invalid, so the getters always find a value. The getters only read or parse
 * this normalised configuration.
 */
#include "app/CSystemConfig.h"

#include "core/ILogger.h"
#include "io/IFileSystem.h"

namespace marrow::settings {

namespace {
constexpr const char16_t* kWidth = u"settings:screenWidth";
constexpr const char16_t* kHeight = u"settings:screenHeight";
constexpr const char16_t* kFullscreen = u"settings:fullscreen";
constexpr const char16_t* kDriver = u"settings:driver";
constexpr const char16_t* kHeadlessFrameRate = u"settings:headlessFrameRate";
constexpr int kDefaultHeadlessFrameRate = 60;

// A whole number of frames a second, or -1 when the text is not one (a typo must not turn a
// dedicated server into a loop that spins a core).
int parseFrameRate(const kiln::stringw& text) {
    // Leading and trailing spaces are allowed, and the digits between them must be contiguous. For
    // example, " 30 " gives 30, while "", "30fps", "3 0" and "-5" all give -1.
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    if (i == text.size())
        return -1;
    long value = 0;
    for (; i < text.size() && text[i] != u' '; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return -1;
        value = value * 10 + (text[i] - u'0');
        // The check runs inside the loop, so no string of digits can overflow the long. Anything
        // above 100000 gives -1.
        if (value > 100000)
            return -1;
    }
    for (; i < text.size(); ++i)
        if (text[i] != u' ')
            return -1;
    return static_cast<int>(value);
}
constexpr const char16_t* kNatServer = u"settings:natPunchthroughServer";
constexpr const char16_t* kScriptWarnings = u"settings:scriptWarnings";

// Every key of the block "settings" the engine reads; any other is most likely a typo.
constexpr const char16_t* kKnownKeys[] = {u"screenWidth", u"screenHeight", u"fullscreen", u"driver",
                                           u"headlessFrameRate", u"natPunchthroughServer", u"scriptWarnings"};
// Driver names are compared exactly, so "opengl" counts as unknown.
constexpr const char16_t* kKnownDrivers[] = {u"OpenGL", u"DX9", u"NULL"};

// The match is case-sensitive: "ScreenWidth" is reported as unknown.
bool isKnownKey(const kiln::stringw& key) {
    for (const char16_t* known : kKnownKeys)
        if (key == known)
            return true;
    return false;
}
} // namespace

// A missing file produces no message, and every setting falls back to its default below.
CSystemConfig::CSystemConfig(kiln::io::IFileSystem* fileSystem, const kiln::stringc& fileName)
    : m_fileSystem(fileSystem), m_fileName(fileName),
      m_configuration(std::make_unique<kiln::game::CConfiguration>(fileSystem)) {
    // A mistake in the file is easy to make and silently drops every setting after it: say
    // where it is. A file that reads fine, or none at all, says nothing.
    if (m_fileSystem && m_fileSystem->existFile(m_fileName, false) && !m_configuration->load(m_fileName) &&
        !m_configuration->getErrorContext().empty())
        kiln::logFormat(kiln::ELL_WARNING,
                        "%s:%d: %s has an error near \"%s\": settings from there on are ignored. Names are "
                        "letters and digits, every value ends with ';' (see docs/settings.md).",
                        m_fileName.c_str(), m_configuration->getErrorLine(), m_fileName.c_str(),
                        kiln::utf16ToUtf8(m_configuration->getErrorContext()).c_str());
    // This runs before the defaults are written, so the driver warning fires only for a name that
    // came from the file.
    reportMistakes();

    int width = 800;
    int height = 600;
    // Both sizes must be positive and even. For example, 1024x768 is used, but 1023x768, or a
    // width without a height, falls back to 800x600.
    if (m_configuration->has(kWidth) && m_configuration->has(kHeight)) {
        const int w = m_configuration->getInt(kWidth);
        const int h = m_configuration->getInt(kHeight);
        // Odd sizes are refused together with their partner: both come from the file or neither.
        if (w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0) {
            width = w;
            height = h;
        }
    }
    // Both keys are written back every time, so getScreenSize always reads an accepted size.
    m_configuration->setInt(kWidth, width);
    m_configuration->setInt(kHeight, height);
    if (!m_configuration->has(kFullscreen))
        m_configuration->setInt(kFullscreen, 0);
    if (!m_configuration->has(kDriver))
        m_configuration->setString(kDriver, u"DX9");
    if (m_configuration->has(kHeadlessFrameRate) && parseFrameRate(m_configuration->getString(kHeadlessFrameRate)) < 0)
        kiln::logFormat(kiln::ELL_WARNING,
                        "headlessFrameRate in %s is not a whole number of frames a second (0: unpaced); using %d.",
                        m_fileName.c_str(), kDefaultHeadlessFrameRate);
    // A missing or unparseable rate becomes 60. "0" parses to 0 and is kept.
    if (!m_configuration->has(kHeadlessFrameRate) ||
        parseFrameRate(m_configuration->getString(kHeadlessFrameRate)) < 0)
        m_configuration->setInt(kHeadlessFrameRate, kDefaultHeadlessFrameRate);
}

void CSystemConfig::reportMistakes() const {
    const kiln::game::CConfiguration& cfg = *m_configuration;
    for (const auto& problem : cfg.getProblems())
        kiln::logFormat(kiln::ELL_WARNING, "%s:%d: %s (it ends at the line's end).", m_fileName.c_str(), problem.line,
                        problem.text.c_str());
    // Only the first block named settings is checked; other blocks are skipped.
    for (size_t b = 0; b < cfg.getBlockCount(); ++b) {
        const kiln::game::CConfigBlock& block = cfg.getBlock(b);
        if (block.getName() != u"settings")
            continue; // other blocks belong to the game
        for (const auto& [key, value] : block.getPairs())
            if (!isKnownKey(key))
                kiln::logFormat(kiln::ELL_WARNING,
                                "%s:%d: unknown key \"%s\" in settings (the engine reads screenWidth, screenHeight, "
                                "fullscreen, driver, headlessFrameRate, natPunchthroughServer, scriptWarnings).",
                                m_fileName.c_str(), cfg.getLine(u"settings:" + key), kiln::utf16ToUtf8(key).c_str());
        break; // the first block of that name is the one read
    }
    if (cfg.has(kDriver)) {
        const kiln::stringw driver = cfg.getString(kDriver);
        bool known = false;
        for (const char16_t* name : kKnownDrivers)
            known |= driver == name;
        if (!known)
            kiln::logFormat(kiln::ELL_WARNING,
                            "%s:%d: driver \"%s\" is not OpenGL, DX9 or NULL (exactly so); OpenGL is used.",
                            m_fileName.c_str(), cfg.getLine(kDriver), kiln::utf16ToUtf8(driver).c_str());
    }
}

// Warnings are on when the key is missing or holds any nonzero number.
bool CSystemConfig::areScriptWarningsOn() const {
    return !m_configuration->has(kScriptWarnings) || m_configuration->getInt(kScriptWarnings) != 0;
}

kiln::Size2i CSystemConfig::getScreenSize() const {
    return {m_configuration->getInt(kWidth), m_configuration->getInt(kHeight)};
}

bool CSystemConfig::isFullscreen() const { return m_configuration->getInt(kFullscreen) != 0; }

kiln::stringw CSystemConfig::getDriver() const { return m_configuration->getString(kDriver); }

// After the constructor, this returns 0 or more.
int CSystemConfig::getHeadlessFrameRate() const {
    return parseFrameRate(m_configuration->getString(kHeadlessFrameRate));
}

kiln::stringc CSystemConfig::getNatPunchthroughServer() const {
    const kiln::stringc host = kiln::wideToNarrow(m_configuration->getString(kNatServer));
    // A missing or empty entry falls back to a fixed local host.
    return host.empty() ? "127.0.0.1" : host;
}

} // namespace marrow::settings
