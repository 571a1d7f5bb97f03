#pragma once
// The script host: owns the Lua state, registers `brindle` and the script libraries, runs
// "main.lua" and delivers every callback as a protected call of the prelude's hook.call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/CCriticalSection.h"
#include "script/LuaLibraries.h"

namespace kiln {
class IBrindleDevice;
}

namespace marrow::lua {

// Callback ids. The two joystick callbacks share one state: the first of them delivered
// decides for both.
enum ECallbackId : int {
    ECS_GAME_INIT = 0,
    ECS_FRAME_UPDATE,
    ECS_FRAME_RENDER,
    ECS_GAME_CLOSE,
    ECS_MOUSE_BUTTON,
    ECS_KEY_PRESS,
    ECS_KEY_CHARACTER,
    ECS_JOYSTICK_BUTTON,
    ECS_CONNECT_FAILED,
    ECS_CONNECT_SUCCEEDED,
    ECS_CLIENT_CONNECTED,
    ECS_CLIENT_DISCONNECTED,
    ECS_HOST_DISCONNECTED,
    ECS_PACKET_RECEIVED,
    ECS_COUNT
};

// Callback states.
enum ECallbackState : int { ECB_UNKNOWN = 0, ECB_ACTIVE = 1, ECB_DISABLED = 2 };

class CNetCatcher;

class CLuaManager {
public:
    CLuaManager();
    ~CLuaManager();
    CLuaManager(const CLuaManager&) = delete;
    CLuaManager& operator=(const CLuaManager&) = delete;

    // Opens the Lua state, runs the prelude, registers `brindle` and the libraries and runs
    // "$GAME_RESOURCES$/marrow/main.lua" (or the member of "marrow/info.pak"). False when the
    // prelude or the entry script failed: the message is in the print list and no callback
    // will ever run in this host.
    bool init(kiln::IBrindleDevice* device);

    // Callbacks. Each is a no-op when callbacks are off or its state is disabled.
    void gameInit();
    void frameUpdate(float dt);
    void frameRender();
    // Tells the libraries that the frame is being drawn outside frameRender (the GUI, whose
    // draw reports run scripts), as frameRender does for its own call.
    void setDrawing(bool drawing);
    void gameClose();
    void mouseButton(int x, int y, int button, int count);
    void keyPress(int key);
    void keyCharacter(int character);
    void joystickButtonPressed(int joystick, int button);
    void joystickButtonReleased(int joystick, int button);
    void connectFailed(const char* reason);
    void connectSucceeded(int clientId);
    void clientConnected(const char* name, int clientId);
    void clientDisconnected(int clientId);
    void hostDisconnected();
    // pushValues pushes exactly one value (the table of packet values) on the Lua state.
    void packetReceived(int type, const std::function<void(lua_State*)>& pushValues, int senderId);

    // Print console. Every added line is also written to standard output at once.
    const std::vector<std::string>& getPrintList() const { return m_printList; }
    // Differs between any two managers and changes whenever lines leave the list, so that a
    // reader keeping work per line can tell a list that only grew from a new one.
    uint64_t getPrintListGeneration() const { return m_printGeneration; }
    void clearPrintList() {
        m_printList.clear();
        m_printGeneration = ++s_printGenerations;
    }
    void addPrintLine(const std::string& text);

    void setMousePosition(int x, int y) {
        m_mouseX = x;
        m_mouseY = y;
    }
    int getMouseX() const { return m_mouseX; }
    int getMouseY() const { return m_mouseY; }

    kiln::IBrindleDevice* getDevice() const { return m_device; }
    lua_State* getLuaState() const { return m_L; }
    kiln::core::CCriticalSection& getLock() { return m_lock; }
    bool callbacksEnabled() const { return m_hookRef >= 0; }
    int getCallbackState(ECallbackId id) const { return m_callbackStates[id]; }
    kiln::lua::ILuaLibrary* getLibrary(kiln::lua::ELuaLibrary which) const { return m_libraries[which]; }
    // The network catcher behind brindle's network functions; the application makes none.
    // The host takes ownership, processes it at the start of every frame update and deletes
    // it before its libraries and the Lua state go.
    CNetCatcher* getNetCatcher() const { return m_netCatcher; }
    void setNetCatcher(CNetCatcher* catcher);

    // Prints the error screen (the fixed lines, then the message line by line) through the
    // script's print, or straight to the console when that print is broken.
    void showErrorScreen(const std::string& msg);
    // True once after an error screen that said a screenshot was saved: the next rendered
    // frame (the first to show the screen) is to be written as a screenshot. Only a driver that
    // can write screenshots gets that line; a headless run says nothing of screenshots.
    bool takeErrorScreenshotRequest();

    // The host and Lua state of the running game (one at a time), null when none.
    static CLuaManager* getCurrent();
    static lua_State* getCurrentState();

    // Folder of the nearest script file on the call stack above the running C function ("" when
    // there is none; pcall, tail calls and strings run as code are passed over), with slashes, without the chunk name's leading '@', up to and including the last slash.
    static std::string getCallingScriptFolder(lua_State* L);
    // Runs folder + "info.pak/" [+ caller's subfolder] + name from the archive, unprotected,
    // leaving all its results on the stack. False (nothing pushed) when the member cannot be
    // opened or does not compile.
    static bool runFromArchive(lua_State* L, const std::string& folder, const std::string& name,
                               bool useCallerFolder);

    // Reads a whole file through the current host's file system (disk or archive member);
    // false when there is no host or the file cannot be opened.
    static bool readFileWhole(const std::string& path, std::vector<char>& out);

    // Every line that reaches any host's print console also goes to this observer (tests).
    using PrintObserver = std::function<void(const std::string&)>;
    static void setPrintObserver(PrintObserver observer);

    // The words after the game folder on the command line (`marrow mygame --level 3`) and the
    // folder itself as given: every script state opened afterwards, also after a restart, gets
    // them as the global table `arg` (arg[0] the folder, arg[1..n] the words), as the
    // standalone Lua interpreter hands its script its arguments.
    static void setScriptArguments(std::string gameFolder, std::vector<std::string> words);

private:
    void call(ECallbackId id, const char* name, const std::function<int(lua_State*)>& pushArgs);

    kiln::IBrindleDevice* m_device = nullptr;
    kiln::audio::IDeviceAudioDriver* m_audioDriver = nullptr;
    lua_State* m_L = nullptr;
    kiln::lua::ILuaLibrary* m_libraries[kiln::lua::ELUALIB_COUNT] = {};
    int m_hookRef = -1;
    int m_callbackStates[ECS_COUNT] = {};
    int m_mouseX = 0;
    int m_mouseY = 0;
    std::vector<std::string> m_printList;
    static inline uint64_t s_printGenerations = 0;
    uint64_t m_printGeneration = ++s_printGenerations;
    kiln::core::CCriticalSection m_lock;
    CNetCatcher* m_netCatcher = nullptr;
    kiln::lua::FileNameMap m_fileNames;
    bool m_errorScreenshotPending = false;
};

} // namespace marrow::lua
