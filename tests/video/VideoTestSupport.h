#pragma once
// Shared helpers of the video tests: a captured log, an SDL window with the OpenGL driver on the
// offscreen video driver, and files written into a fresh temporary folder.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/CLogger.h"
#include "io/IReadFile.h"
#include "video/CVideoOpenGL.h"

namespace videotest {

using namespace kiln;
using namespace kiln::video;
using brindle::video::CVideoNull;
using brindle::video::CVideoOpenGL;

// Installs a logger that keeps every message while it lives.
class LogCapture {
public:
    LogCapture() {
        m_previous = getLogger();
        m_logger.setSink([this](int level, const std::string& message) { m_lines.push_back({level, message}); });
        setLogger(&m_logger);
    }
    ~LogCapture() { setLogger(m_previous); }
    bool contains(const std::string& text, int level = -1) const {
        for (const auto& line : m_lines)
            if (line.second.find(text) != std::string::npos && (level < 0 || line.first == level))
                return true;
        return false;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : m_lines)
            n += line.second.find(text) != std::string::npos;
        return n;
    }
    void clear() { m_lines.clear(); }

private:
    ILogger* m_previous;
    CLogger m_logger;
    std::vector<std::pair<int, std::string>> m_lines;
};

// A hidden window of the given size with the OpenGL driver on it.
class GLWindow {
public:
    explicit GLWindow(int width = 320, int height = 240) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        m_window = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
            return;
        driver = new CVideoOpenGL(nullptr, Size2i(width, height), m_window, false, false, false);
        if (!driver->isInitialized()) {
            driver->drop();
            driver = nullptr;
        }
    }
    ~GLWindow() {
        if (driver)
            driver->drop();
        if (m_window)
            SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // One pixel of the back buffer as 0xAARRGGBB.
    uint32_t pixel(int x, int y) { return driver->readPixels(Rect2i(x, y, x + 1, y + 1)).at(0); }

    SDL_Window* sdlWindow() const { return m_window; }

    CVideoOpenGL* driver = nullptr;

private:
    SDL_Window* m_window = nullptr;
};

#define REQUIRE_GL(window)                                                                                        \
    if (!(window).driver)                                                                                         \
    GTEST_SKIP() << "no OpenGL 3.3 context available"

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() /
                 ("marrow-video-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string path(const std::string& name = "") const { return (m_path / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string p = path(name);
        // An empty vector may hand out a null data pointer, which fwrite must not get.
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }

private:
    std::filesystem::path m_path;
};

// A memory read file over a copy of bytes, named name.
inline io::IReadFile* memoryFile(const std::vector<uint8_t>& bytes, const std::string& name) {
    auto* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    std::copy(bytes.begin(), bytes.end(), copy);
    return io::createMemoryReadFile(copy, int32_t(bytes.size()), name, true);
}

} // namespace videotest
