// The GUI's own cost per frame: a screen of 500 visible elements (20 windows, each holding 8
// buttons, 8 labels and 8 edit boxes) drawn by the environment, against the same pictures and
// texts drawn by hand through the skin's sprite states and the font, as a game without the GUI
// would draw them (a flat list of boxes, no tree, no clipping rectangles kept per element, no
// state lookups). Both ways issue the same driver calls: the window frame with its inner edges,
// title and close button, the buttons' nine-slice pictures, the edit boxes' three pieces and
// every text in the same box.
//
// Usage:
//   bench_gui [frames] [blocks]
//       runs the null driver and OpenGL (SDL's offscreen driver when SDL_VIDEODRIVER=offscreen),
//       alternating GUI and direct blocks of frames; prints the medians of both (thread CPU time
//       and wall time) and of the block-by-block ratio.
//   bench_gui --only gui|direct --driver null|opengl [frames]
//       draws one way only, for timing two whole processes against each other.
//   bench_gui --draw-calls
//       prints the OpenGL driver's draw calls and triangles per frame of both ways.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/CTimer.h"
#include "gui/CGUIEnvironment.h"
#include "gui/CGUISkinStates.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUISkin.h"
#include "gui/IGUIStaticText.h"
#include "gui/IGUIWindow.h"
#include "io/IFileSystem.h"
#include "video/CVideoNull.h"
#include "video/CVideoOpenGL.h"
#include "video/content/CSpritePackage.h"
#include "video/content/IGUIFont.h"
#include "video/content/ISpriteAnimationState.h"
#include "video/content/ISpritePackage.h"

using namespace kiln;
using namespace kiln::gui;

namespace {

constexpr int SCREEN_W = 1280, SCREEN_H = 720;
constexpr int WINDOWS_X = 5, WINDOWS_Y = 4;
constexpr int EDIT_PADDING = 6; // the edit box keeps its text this far from its sides

enum EKind { WINDOW, BUTTON, LABEL, EDIT };

struct SItem {
    EKind kind;
    Rect2i rect;   // absolute
    stringw text;
    Rect2i client; // windows: the client area, absolute
    Rect2i close;  // windows: the close button, absolute
};

Rect2i offset(const Rect2i& r, const Pos2i& at) { return Rect2i(r.upperLeft + at, r.lowerRight + at); }

// The scene, both as GUI elements and as a flat list of what to draw.
std::vector<SItem> buildScene(IGUIEnvironment* env) {
    std::vector<SItem> items;
    const int ww = SCREEN_W / WINDOWS_X - 8, wh = SCREEN_H / WINDOWS_Y - 8;
    for (int wy = 0; wy < WINDOWS_Y; ++wy)
        for (int wx = 0; wx < WINDOWS_X; ++wx) {
            const Rect2i wr(wx * (ww + 8) + 4, wy * (wh + 8) + 4, wx * (ww + 8) + 4 + ww, wy * (wh + 8) + 4 + wh);
            IGUIWindow* window = env->addWindow(wr, false, u"Window");
            const Rect2i client = window->getClientRect();
            const Pos2i at = wr.upperLeft;
            items.push_back({WINDOW, wr, u"Window", offset(client, at), window->getCloseButton()->getAbsolutePosition()});
            for (int i = 0; i < 8; ++i) {
                const int col = i % 2, row = i / 2;
                // Every child lies inside the client area: the GUI would cut what sticks out,
                // which the flat list below would not.
                const int x = client.upperLeft.x + 2 + col * 116, y = client.upperLeft.y + 4 + row * 30;
                const Rect2i button(x, y, x + 36, y + 24), label(x + 39, y + 4, x + 65, y + 20), edit(x + 66, y, x + 112, y + 24);
                env->addButton(button, window, -1, u"Go");
                env->addStaticText(u"Name", label, false, false, window);
                env->addEditBox(u"text", edit, true, window);
                items.push_back({BUTTON, offset(button, at), u"Go", {}, {}});
                items.push_back({LABEL, offset(label, at), u"Name", {}, {}});
                items.push_back({EDIT, offset(edit, at), u"text", {}, {}});
            }
        }
    return items;
}

// The same pictures straight from the skin's states, each text kept in its box.
struct SDirect {
    video::ISpriteAnimationState* window[12] = {};
    video::ISpriteAnimationState *button = nullptr, *close = nullptr, *edit[3] = {};
    IGUIFont* font;
    video::IVideoDriver* driver;
    int32_t titleHeight = 0;
    SDirect(video::ISpritePackage* p, IGUIFont* f, video::IVideoDriver* d) : font(f), driver(d) {
        const char* parts[] = {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Top", "Left",
                               "Right", "Bottom", "Background", "TopInner", "LeftInner", "RightInner"};
        for (int i = 0; i < 12; ++i)
            window[i] = p->createStateByName(std::string("Window") + parts[i]);
        button = p->createStateByName("ButtonNormal");
        close = p->createStateByName("CloseBtnNormal");
        const char* editParts[] = {"Left", "Background", "Right"};
        for (int i = 0; i < 3; ++i)
            edit[i] = p->createStateByName(std::string("EditBox") + editParts[i]);
        titleHeight = std::max(heightOf(window[0]), heightOf(window[4]));
        if (titleHeight <= 0)
            titleHeight = 24;
    }
    ~SDirect() {
        for (auto* s : window)
            if (s)
                s->release();
        for (auto* s : {button, close, edit[0], edit[1], edit[2]})
            if (s)
                s->release();
    }
    static int32_t widthOf(video::ISpriteAnimationState* s) { return s ? s->getSize().width : 0; }
    static int32_t heightOf(video::ISpriteAnimationState* s) { return s ? s->getSize().height : 0; }

    void drawWindow(const SItem& it) {
        const Rect2i& r = it.rect;
        const Rect2i& c = it.client;
        drawFramed(driver, window, r, &r);
        drawSliced(driver, window[9], Rect2i(c.upperLeft.x, c.upperLeft.y, c.lowerRight.x, c.upperLeft.y + heightOf(window[9])), &r, 0);
        drawSliced(driver, window[10], Rect2i(c.upperLeft.x, c.upperLeft.y, c.upperLeft.x + widthOf(window[10]), c.lowerRight.y), &r, 0);
        drawSliced(driver, window[11], Rect2i(c.lowerRight.x - widthOf(window[11]), c.upperLeft.y, c.lowerRight.x, c.lowerRight.y), &r, 0);
        font->draw(it.text.c_str(), Rect2i(r.upperLeft.x + 10, r.upperLeft.y, r.lowerRight.x - 30, r.upperLeft.y + titleHeight),
                   0xFFFFFFFF, 0, 1, &r);
        drawSliced(driver, close, it.close, &r, 6);
    }
    void drawEdit(const SItem& it) {
        const Rect2i& r = it.rect;
        const int32_t left = widthOf(edit[0]), right = widthOf(edit[2]);
        drawSliced(driver, edit[0], Rect2i(r.upperLeft.x, r.upperLeft.y, r.upperLeft.x + left, r.lowerRight.y), &r, 0);
        drawSliced(driver, edit[1], Rect2i(r.upperLeft.x + left, r.upperLeft.y, r.lowerRight.x - right, r.lowerRight.y), &r, 0);
        drawSliced(driver, edit[2], Rect2i(r.lowerRight.x - right, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y), &r, 0);
        const Rect2i inner(r.upperLeft.x + EDIT_PADDING, r.upperLeft.y, r.lowerRight.x - EDIT_PADDING, r.lowerRight.y);
        font->draw(it.text.c_str(), inner, 0xFF000000, 0, 1, &inner);
    }
    void draw(const std::vector<SItem>& items) {
        for (const SItem& it : items) {
            switch (it.kind) {
            case WINDOW:
                drawWindow(it);
                break;
            case BUTTON:
                drawSliced(driver, button, it.rect, &it.rect, 6);
                font->draw(it.text.c_str(), it.rect, 0xFFFFFFFF, 1, 1, &it.rect);
                break;
            case LABEL:
                font->draw(it.text.c_str(), it.rect, 0xFF000000, 0, 0, &it.rect);
                break;
            case EDIT:
                drawEdit(it);
                break;
            }
        }
    }
};

// CPU time of this thread: on a shared machine it leaves out the time other processes had the
// processor, which wall time does not.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct STime {
    double cpu, wall; // ms per frame
};

STime timeFrames(video::IVideoDriver* driver, int frames, const std::function<void()>& draw) {
    const double cpu0 = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        driver->beginScene(true, true, 0xFF406080);
        draw();
        driver->endScene();
    }
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {(threadCpuMs() - cpu0) / frames, wall / frames};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The environment with the default skin and the scene; null when the package is missing.
struct SBench {
    ITimer* timer = new CTimer();
    brindle::gui::CGUIEnvironment* env;
    std::vector<SItem> items;
    SDirect* direct = nullptr;
    SBench(const char* name, video::IVideoDriver* driver, io::IFileSystem* fs)
        : env(new brindle::gui::CGUIEnvironment(fs, driver, nullptr, timer)) {
        video::ISpritePackage* package = driver->getSpritePackage(std::string(MARROW_BINARY_DIR) + "/content/guiskin.spr");
        if (!package) {
            std::printf("%s: the skin package is missing (build the gui_skin target)\n", name);
            return;
        }
        env->getSkin()->setSpritePackage(package);
        items = buildScene(env);
        direct = new SDirect(package, env->getSkin()->getFont(), driver);
    }
    ~SBench() {
        delete direct;
        env->drop();
        timer->drop();
    }
};

void run(const char* name, video::IVideoDriver* driver, io::IFileSystem* fs, int frames, int blocks) {
    SBench bench(name, driver, fs);
    if (!bench.direct)
        return;
    const auto gui = [&] { bench.env->drawAll(); };
    const auto direct = [&] { bench.direct->draw(bench.items); };
    // Warm up (textures, caches); the driver's count of the last frame's triangles shows that
    // both ways draw the same (the null driver counts none for 2D pictures).
    timeFrames(driver, 5, gui);
    const int32_t guiTriangles = driver->getPrimitiveCountDrawn();
    timeFrames(driver, 5, direct);
    const int32_t directTriangles = driver->getPrimitiveCountDrawn();
    std::vector<double> guiCpu, directCpu, cpuRatios, guiWall, directWall, wallRatios;
    for (int b = 0; b < blocks; ++b) {
        // Alternating which way goes first keeps a drift in the machine's speed out of the ratio.
        const bool guiFirst = b % 2 == 0;
        const STime first = timeFrames(driver, frames, guiFirst ? std::function<void()>(gui) : direct);
        const STime second = timeFrames(driver, frames, guiFirst ? std::function<void()>(direct) : gui);
        const STime& g = guiFirst ? first : second;
        const STime& d = guiFirst ? second : first;
        guiCpu.push_back(g.cpu);
        directCpu.push_back(d.cpu);
        cpuRatios.push_back(g.cpu / d.cpu);
        guiWall.push_back(g.wall);
        directWall.push_back(d.wall);
        wallRatios.push_back(g.wall / d.wall);
    }
    const auto report = [&](const char* what, const std::vector<double>& gv, const std::vector<double>& dv,
                             std::vector<double> ratios) {
        std::sort(ratios.begin(), ratios.end());
        const double m = median(ratios);
        std::printf("%-7s %-4s GUI %.4f ms/frame, direct %.4f ms/frame; GUI/direct %.3f (quartiles %.3f..%.3f): "
                    "GUI extra cost %+.1f%%\n",
                    name, what, median(gv), median(dv), m, ratios[ratios.size() / 4], ratios[ratios.size() * 3 / 4],
                    (m - 1.0) * 100.0);
    };
    std::printf("%-7s %zu elements, triangles per frame: GUI %d, direct %d; %d block pairs of %d frames, medians:\n",
                name, bench.items.size(), guiTriangles, directTriangles, blocks, frames);
    report("cpu", guiCpu, directCpu, cpuRatios);
    report("wall", guiWall, directWall, wallRatios);
}

// Draw calls the driver made for the last frame of draw.
uint64_t drawCallsPerFrame(video::IVideoDriver* driver, const std::function<void()>& draw) {
    timeFrames(driver, 2, draw);
    const uint64_t before = driver->getDrawCallCount();
    timeFrames(driver, 1, draw);
    return driver->getDrawCallCount() - before;
}

// Opens the offscreen window and the OpenGL driver, runs use(driver), closes them.
int withOpenGL(io::IFileSystem* fs, const std::function<int(video::IVideoDriver*)>& use) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return 1;
    int rc = 1;
    if (SDL_Window* window = SDL_CreateWindow("bench", 0, 0, SCREEN_W, SCREEN_H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
        auto* gl = new brindle::video::CVideoOpenGL(fs, Size2i(SCREEN_W, SCREEN_H), window, false, false, false);
        if (gl->isInitialized())
            rc = use(gl);
        else
            std::printf("opengl: no OpenGL 3.3 context\n");
        gl->drop();
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return rc;
}

int printDrawCalls(io::IFileSystem* fs) {
    return withOpenGL(fs, [&](video::IVideoDriver* driver) {
        SBench bench("opengl", driver, fs);
        if (!bench.direct)
            return 1;
        const uint64_t gui = drawCallsPerFrame(driver, [&] { bench.env->drawAll(); });
        const int32_t guiTriangles = driver->getPrimitiveCountDrawn();
        const uint64_t direct = drawCallsPerFrame(driver, [&] { bench.direct->draw(bench.items); });
        const int32_t directTriangles = driver->getPrimitiveCountDrawn();
        std::printf("opengl  %zu elements: draw calls per frame GUI %llu (%d triangles), the same pictures by hand %llu "
                    "(%d triangles)\n",
                    bench.items.size(), static_cast<unsigned long long>(gui), guiTriangles,
                    static_cast<unsigned long long>(direct), directTriangles);
        return 0;
    });
}

// One way only, for whole-process timing.
int runOnly(bool gui, bool opengl, int frames, io::IFileSystem* fs) {
    const auto draw = [&](video::IVideoDriver* driver) {
        SBench bench(opengl ? "opengl" : "null", driver, fs);
        if (!bench.direct)
            return 1;
        const double ms = (gui ? timeFrames(driver, frames, [&] { bench.env->drawAll(); })
                               : timeFrames(driver, frames, [&] { bench.direct->draw(bench.items); }))
                              .wall;
        std::printf("%s %s: %.4f ms/frame\n", opengl ? "opengl" : "null", gui ? "GUI" : "direct", ms);
        return 0;
    };
    if (opengl)
        return withOpenGL(fs, draw);
    auto* driver = new brindle::video::CVideoNull(fs, Size2i(SCREEN_W, SCREEN_H));
    const int rc = draw(driver);
    driver->drop();
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    brindle::video::registerSpritePackageFactory();
    io::IFileSystem* fs = io::createFileSystem();
    int rc = 0;
    if (argc >= 2 && std::strcmp(argv[1], "--draw-calls") == 0) {
        rc = printDrawCalls(fs);
        fs->drop();
        return rc;
    }
    if (argc >= 5 && std::strcmp(argv[1], "--only") == 0 && std::strcmp(argv[3], "--driver") == 0) {
        const bool gui = std::strcmp(argv[2], "gui") == 0;
        const bool opengl = std::strcmp(argv[4], "opengl") == 0;
        rc = runOnly(gui, opengl, argc > 5 ? std::max(1, std::atoi(argv[5])) : 2000, fs);
        fs->drop();
        return rc;
    }
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int blocks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 41;
    {
        auto* null = new brindle::video::CVideoNull(fs, Size2i(SCREEN_W, SCREEN_H));
        run("null", null, fs, frames, blocks);
        null->drop();
    }
    withOpenGL(fs, [&](video::IVideoDriver* gl) {
        run("opengl", gl, fs, frames / 20 + 1, blocks / 4 + 1);
        return 0;
    });
    printDrawCalls(fs);
    fs->drop();
    return rc;
}
