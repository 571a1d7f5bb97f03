#pragma once
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "device/IOSOperator.h"

namespace brindle {

// The OS operator on Linux: SDL clipboard and message boxes, the desktop's URL handler,
// gethostname, /proc/self/exe, posix_spawn, and a small text store for persistent numbers
// under $XDG_CONFIG_HOME/marrow/ (or ~/.config/marrow/).
class COSOperator : public kiln::IOSOperator {
public:
    explicit COSOperator(const kiln::stringw& osDescription);

    kiln::stringw getOperatingSystemVersion() const override { return m_osDescription; }
    void copyToClipboard(const char* text) override;
    const char* getTextFromClipboard() override;
    kiln::stringw getComputerName() override;
    int readRegistryNumber(bool currentUser, const char* keyPath, const char* valueName) override;
    int writeRegistryNumber(bool currentUser, const char* keyPath, const char* valueName, int number) override;
    int showMessageBox(const kiln::stringw& caption, const kiln::stringw& text, int kind) override;
    bool openFile(const kiln::stringw& path) override;
    kiln::stringc getModuleFileName() override;
    bool launchProgram(const kiln::stringw& program, const kiln::stringw& arguments) override;
    kiln::stringc getUserDataFolder(const char* applicationName) override;

    // Message boxes need a display; a headless run logs their text and answers 0.
    void setInteractive(bool interactive) { m_interactive = interactive; }
    // The file that holds the stored numbers (for tests: overrides the configuration folder).
    void setRegistryFile(const std::string& path) { m_registryFile = path; }
    std::string getRegistryFile() const;

private:
    kiln::stringw m_osDescription;
    kiln::stringw m_computerName;
    kiln::stringc m_scratch;
    kiln::stringc m_moduleFileName;
    std::string m_registryFile;
    bool m_interactive = true;
};

// "Linux 6.1.0-18-amd64 x86_64": system name, release and machine from uname.
kiln::stringw buildOperatingSystemDescription();

// Reads the stored-numbers text ("<root>\t<key path>\t<value name>\t<number>" per line);
// damaged lines are skipped.
using StoredNumbers = std::map<std::tuple<std::string, std::string, std::string>, int>;
StoredNumbers parseStoredNumbers(const std::string& text);

// Splits a command line into arguments: blanks separate, double quotes group, a backslash
// before a quote keeps the quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// $USERDATA$ for a game at gameRoot (absolute): the game's own folder while it can be written
// (games written on Windows save beside their scripts), else <data>/marrow/<folder name> with
// <data> $XDG_DATA_HOME, or ~/.local/share.
std::string userDataFolderFor(const std::string& gameRoot, bool rootWritable);

} // namespace brindle
