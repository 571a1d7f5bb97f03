#pragma once
#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln {

// Questions about the operating system and a few system actions.
class IOSOperator : public IUnknown {
public:
    virtual stringw getOperatingSystemVersion() const = 0;
    // Nothing happens for an empty text.
    virtual void copyToClipboard(const char* text) = 0;
    // The clipboard text, or null when there is none. Valid until the next call.
    virtual const char* getTextFromClipboard() = 0;
    // The machine's name (at most 16 characters), "computer" when it cannot be read.
    virtual stringw getComputerName() = 0;
    // Persistent numbers under a key path. read: the value, 0 when it is missing, -1 when the
    // store cannot be used. write: 0 on success, -1 when the store cannot be used.
    virtual int readRegistryNumber(bool currentUser, const char* keyPath, const char* valueName) = 0;
    virtual int writeRegistryNumber(bool currentUser, const char* keyPath, const char* valueName, int number) = 0;
    // kind 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel, else OK. Result 1 OK or Yes, 2 Cancel, 3 No,
    // 0 when no box could be shown.
    virtual int showMessageBox(const stringw& caption, const stringw& text, int kind) = 0;
    // Opens a document, folder or address with the desktop's handler. Always true.
    virtual bool openFile(const stringw& path) = 0;
    virtual stringc getModuleFileName() = 0;
    virtual bool launchProgram(const stringw& program, const stringw& arguments) = 0;
    // Where the game saves ($USERDATA$): the working directory (the game root) while it can
    // be written, else a folder of the game below the user's data folder, made when asked
    // for. The application name is not used.
    virtual stringc getUserDataFolder(const char* applicationName) = 0;
};

} // namespace kiln
