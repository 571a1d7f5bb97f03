#pragma once
#include <memory>

#include "app/CConfiguration.h"
#include "core/Math2D.h"

namespace marrow::settings {

// The display settings of the program from "marrow.cfg", block "settings": screenWidth,
// screenHeight (both positive and even, else 800 x 600), fullscreen (0), driver ("DX9") and
// headlessFrameRate (60; frames a second of a run with driver NULL, 0 for no pacing) and
// natPunchthroughServer (the NAT punch-through facilitator scripts use by default, "127.0.0.1")
// and scriptWarnings (1).
// Defaults live only in memory; the file is never written.
class CSystemConfig {
public:
    // Reads the file when the file system finds it on disk; a missing or broken file leaves
    // the defaults (and whatever parsed before a syntax error).
    CSystemConfig(kiln::io::IFileSystem* fileSystem, const kiln::stringc& fileName);

    kiln::Size2i getScreenSize() const;
    bool isFullscreen() const;
    kiln::stringw getDriver() const;
    // Frames a second a headless run is paced to; 0: as fast as it can.
    int getHeadlessFrameRate() const;
    kiln::stringc getNatPunchthroughServer() const;
    // scriptWarnings: warnings that name the script line of a call that fails quietly (1).
    bool areScriptWarningsOn() const;

    const kiln::game::CConfiguration& getConfiguration() const { return *m_configuration; }

private:
    // Logs, each with its line, what the file got wrong: a missing ';', an unknown key of
    // the block settings, a driver name the engine does not know.
    void reportMistakes() const;

    kiln::io::IFileSystem* m_fileSystem;
    kiln::stringc m_fileName;
    std::unique_ptr<kiln::game::CConfiguration> m_configuration;
};

} // namespace marrow::settings
