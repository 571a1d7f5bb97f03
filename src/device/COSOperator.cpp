/*
 * Linux implementations of the OS operator's services: clipboard and message boxes through SDL,
 * host and executable names, opening files with the desktop handler, spawning programs without a
 * shell, the saved-files folder, and numbers kept in a tab-separated text file. The stored numbers
 * are handled whole on every call. Each read parses the file into a sorted map, and each write
 * adds one value and replaces the file through a temporary copy. parseStoredNumbers,
 * splitCommandLine and userDataFolderFor are free functions the methods build on.
 */
#include "device/COSOperator.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>

#include "core/ILogger.h"

extern char** environ;

namespace brindle {

using kiln::stringc;
using kiln::stringw;

// Joins uname's sysname, release and machine with spaces; if uname fails, the plain text Linux is
// returned.
stringw buildOperatingSystemDescription() {
    struct utsname u {};
    if (uname(&u) != 0)
        return u"Linux";
    std::string text = std::string(u.sysname) + " " + u.release + " " + u.machine;
    return kiln::utf8ToUtf16(text);
}

COSOperator::COSOperator(const stringw& osDescription) : m_osDescription(osDescription) {}

void COSOperator::copyToClipboard(const char* text) {
    // Null or empty text is ignored, as is any call made before SDL's video subsystem is up.
    if (!text || !*text)
        return;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return; // no clipboard without the windowing system
    SDL_SetClipboardText(text);
}

const char* COSOperator::getTextFromClipboard() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return nullptr;
    char* text = SDL_GetClipboardText();
    if (!text)
        return nullptr;
    // SDL's string must be released with SDL_free, so it is copied into m_scratch first. The
    // returned pointer refers to that copy, which the next call overwrites.
    m_scratch = text;
    SDL_free(text);
    return m_scratch.c_str();
}

stringw COSOperator::getComputerName() {
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name stays
    // terminated even when cut off.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) {
        m_computerName = u"computer";
    } else {
        std::string n(name);
        // Names longer than 16 characters keep only their first 16; a failed or empty lookup gives
        // computer.
        if (n.size() > 16)
            n.resize(16);
        m_computerName = kiln::narrowToWide(n);
    }
    return m_computerName;
}

// ---- stored numbers -------------------------------------------------------------------------
//
// One line per value: "<root>\t<key path>\t<value name>\t<number>", root HKCU or HKLM. Key paths
// and names are kept as given (backslashes included); tabs and line breaks cannot be stored and
// make the call fail.

namespace {

using RegistryKey = StoredNumbers::key_type;

// A null string counts as storable; any tab, line feed or carriage return would break the
// one-line-per-value format.
bool storable(const char* s) {
    for (; s && *s; ++s)
        if (*s == '\t' || *s == '\n' || *s == '\r')
            return false;
    return true;
}

bool loadStore(const std::string& file, StoredNumbers& values) {
    // Returns false only when the file cannot be opened; the caller then keeps its empty map.
    std::ifstream in(file);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    values = parseStoredNumbers(text.str());
    return true;
}

// Creates, with mode 0700, each prefix that ends before a slash and then the whole path; folders
// that already exist are accepted. For /home/u/.config/marrow it tries /home, /home/u,
// /home/u/.config and /home/u/.config/marrow. The search starts at index 1, so the leading slash
// never yields an empty prefix.
bool makeDirectories(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

StoredNumbers parseStoredNumbers(const std::string& text) {
    StoredNumbers values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Splits on tabs but stops after a fifth field, so a line with more than three tabs gives
        // five parts and is rejected below.
        for (;;) {
            size_t tab = line.find('\t', start);
            parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos || parts.size() > 4)
                break;
            start = tab + 1;
        }
        if (parts.size() != 4 || parts[3].empty())
            continue; // a damaged line is skipped, the rest stays readable
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(parts[3].c_str(), &end, 10);
        // strtoll must consume the whole field without overflow. Numbers from INT32_MIN to
        // UINT32_MAX are accepted; those above INT32_MAX wrap through uint32_t, so 4294967295 is
        // stored as -1.
        if (errno || !end || *end || v < INT32_MIN || v > UINT32_MAX)
            continue;
        // A later line with the same root, key path and value name replaces the earlier one.
        values[{parts[0], parts[1], parts[2]}] = static_cast<int>(static_cast<uint32_t>(v));
    }
    return values;
}

// A path set with setRegistryFile wins. XDG_CONFIG_HOME counts only when it is absolute. With
// neither it nor HOME set, the empty result makes both number calls return -1.
std::string COSOperator::getRegistryFile() const {
    if (!m_registryFile.empty())
        return m_registryFile;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return std::string();
    return base + "/marrow/registry.txt";
}

// Returns -1 when there is no store path, keyPath is null, or either text holds a tab or line
// break. Otherwise it returns the stored number, or 0 when the value is absent, so an absent value
// and a stored 0 read alike. A null valueName looks up the empty name.
int COSOperator::readRegistryNumber(bool currentUser, const char* keyPath, const char* valueName) {
    const std::string file = getRegistryFile();
    if (file.empty() || !keyPath || !storable(keyPath) || !storable(valueName))
        return -1;
    StoredNumbers values;
    loadStore(file, values); // a missing store simply holds no values
    auto it = values.find({currentUser ? "HKCU" : "HKLM", keyPath, valueName ? valueName : ""});
    return it == values.end() ? 0 : it->second;
}

int COSOperator::writeRegistryNumber(bool currentUser, const char* keyPath, const char* valueName, int number) {
    const std::string file = getRegistryFile();
    if (file.empty() || !keyPath || !storable(keyPath) || !storable(valueName))
        return -1;
    // The store's folder is made first; a path without a slash, or one directly under /, skips
    // this step.
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(file.substr(0, slash)))
        return -1;
    StoredNumbers values;
    // The whole store is reloaded and rewritten so the other values survive; the map's key order
    // writes the lines sorted by root, key path and value name.
    loadStore(file, values);
    values[{currentUser ? "HKCU" : "HKLM", keyPath, valueName ? valueName : ""}] = number;

    // Write beside the store and rename over it, so a crash never leaves half a file.
    const std::string temp = file + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return -1;
        for (const auto& [key, value] : values)
            out << std::get<0>(key) << '\t' << std::get<1>(key) << '\t' << std::get<2>(key) << '\t' << value << '\n';
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return -1;
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return -1;
    }
    return 0;
}

int COSOperator::showMessageBox(const stringw& caption, const stringw& text, int kind) {
    const std::string c = kiln::utf16ToUtf8(caption);
    const std::string t = kiln::utf16ToUtf8(text);
    kiln::logFormat(kiln::ELL_WARNING, "%s: %s", c.c_str(), t.c_str());
    // Every message is logged first; after setInteractive(false) nothing is shown and the answer
    // is 0.
    if (!m_interactive)
        return 0;

    // Button ids are the results: 1 OK/Yes, 2 Cancel, 3 No.
    std::vector<SDL_MessageBoxButtonData> buttons;
    // Kinds 1, 2 and 3 give OK/Cancel, Yes/No and Yes/No/Cancel; any other kind gives a single OK
    // that both Enter and Escape press. Escape answers 2 for kinds 1 and 3, and 3 for kind 2.
    switch (kind) {
    case 1:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"}, {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"}};
        break;
    case 2:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}, {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 3, "No"}};
        break;
    case 3:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"}, {0, 3, "No"},
                   {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Cancel"}};
        break;
    default:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"}};
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = c.c_str();
    data.message = t.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();
    int pressed = -1;
    // A box that fails, or one closed without pressing a button, answers 0.
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return 0;
    return pressed;
}

bool COSOperator::openFile(const stringw& path) {
    // The handler gets the path as one argument (no shell), so its text cannot run commands.
    const std::string p = kiln::utf16ToUtf8(path);
    // An empty path opens nothing; failures are only logged, and the result is true either way.
    if (!p.empty() && SDL_OpenURL(p.c_str()) != 0)
        kiln::logFormat(kiln::ELL_WARNING, "Could not open %s: %s", p.c_str(), SDL_GetError());
    return true;
}

stringc COSOperator::getModuleFileName() {
    // The executable's path is read once and cached. readlink does not terminate its result, so
    // exactly n bytes are taken. A failed read leaves the cache empty and is tried again on the
    // next call.
    if (m_moduleFileName.empty()) {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0)
            m_moduleFileName.assign(buf, static_cast<size_t>(n));
    }
    return m_moduleFileName;
}

// Quotes are dropped and only toggle grouping. For the text a "b c" \"d the result is a, then b c,
// then "d. A pair of quotes with nothing between them still makes an empty argument, because
// haveArg is set.
std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false, haveArg = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current.push_back('"');
            haveArg = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            haveArg = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (haveArg)
                args.push_back(current);
            current.clear();
            haveArg = false;
        } else {
            current.push_back(c);
            haveArg = true;
        }
    }
    if (haveArg)
        args.push_back(current);
    return args;
}

bool COSOperator::launchProgram(const stringw& program, const stringw& arguments) {
    // The program is run as named, relative to the working directory, not looked up in PATH;
    // arguments go to it directly, never through a shell.
    const std::string prog = kiln::utf16ToUtf8(program);
    if (prog.empty())
        return false;
    std::vector<std::string> args = splitCommandLine(kiln::utf16ToUtf8(arguments));
    args.insert(args.begin(), prog);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A name without a slash gets ./ in front, so posix_spawn, which does not search PATH, runs it
    // from the working directory. The args vector must outlive the spawn, because argv points into
    // its strings.
    const std::string path = prog.find('/') == std::string::npos ? "./" + prog : prog;
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Reap the child when it ends so it does not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried only when a signal interrupts it; the thread ends once the child is
        // reaped or waitpid fails for another reason.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// Example: for /games/Quest that cannot be written, with XDG_DATA_HOME unset and HOME set to
// /home/u, the result is /home/u/.local/share/marrow/Quest. A root that ends in a slash has an
// empty last part and uses game.
std::string userDataFolderFor(const std::string& gameRoot, bool rootWritable) {
    if (rootWritable)
        return gameRoot;
    std::string base;
    // XDG_DATA_HOME counts only when it is an absolute path.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        return gameRoot; // nowhere else to go: saving fails as it would have
    // The game's folder name; "/" and "." stand for no usable name.
    std::string name = gameRoot.substr(gameRoot.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..")
        name = "game";
    return base + "/marrow/" + name;
}

// The working directory is taken as the game's root, and the application name is not used; a
// getcwd failure returns an empty folder.
stringc COSOperator::getUserDataFolder(const char*) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf))
        return stringc();
    // An installed game's folder is read-only: its saves go below the user's data folder,
    // made here so the game's first WriteFile finds it.
    const bool writable = access(buf, W_OK) == 0;
    const std::string folder = userDataFolderFor(buf, writable);
    // The folder is created only when it differs from the working directory. A failure is logged,
    // and the path is still returned.
    if (!writable && folder != buf && !makeDirectories(folder))
        kiln::logFormat(kiln::ELL_WARNING, "The folder for the game's saved files (%s) cannot be made.", folder.c_str());
    return stringc(folder.c_str());
}

} // namespace brindle
