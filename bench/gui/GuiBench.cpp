// The GUI's own cost per frame: a screen of 500 visible elements (20 windows, each holding 8
// buttons, 8 labels and 8 edit boxes) drawn by the environment, against the same pictures drawn
// directly through the skin's sprite states and the font (no tree walk, no clipping rectangles
// kept per element, no state lookups). Runs on the null driver and on OpenGL (SDL's offscreen
// driver when SDL_VIDEODRIVER=offscreen), alternating the two ways in blocks and keeping the
// best block of each.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

struct SItem {
    int kind; // 0 window, 1 button, 2 label, 3 edit box
    Rect2i rect;
    stringw text;
};

// The scene, both as GUI elements and as a flat list of what to draw.
std::vector<SItem> buildScene(IGUIEnvironment* env) {
    std::vector<SItem> items;
    const int ww = SCREEN_W / WINDOWS_X - 8, wh = SCREEN_H / WINDOWS_Y - 8;
    for (int wy = 0; wy < WINDOWS_Y; ++wy)
        for (int wx = 0; wx < WINDOWS_X; ++wx) {
            const Rect2i wr(wx * (ww + 8) + 4, wy * (wh + 8) + 4, wx * (ww + 8) + 4 + ww, wy * (wh + 8) + 4 + wh);
            IGUIWindow* window = env->addWindow(wr, false, u"Window");
            items.push_back({0, wr, u"Window"});
            const Rect2i client = window->getClientRect();
            for (int i = 0; i < 8; ++i) {
                const int col = i % 2, row = i / 2;
                const int x = client.upperLeft.x + 4 + col * 120, y = client.upperLeft.y + 4 + row * 30;
                const Rect2i button(x, y, x + 36, y + 24), label(x + 40, y + 4, x + 70, y + 20), edit(x + 72, y, x + 116, y + 24);
                env->addButton(button, window, -1, u"Go");
                env->addStaticText(u"Name", label, false, false, window);
                env->addEditBox(u"text", edit, true, window);
                const Pos2i at = wr.upperLeft;
                const auto abs = [&](const Rect2i& r) { return Rect2i(r.upperLeft + at, r.lowerRight + at); };
                items.push_back({1, abs(button), u"Go"});
                items.push_back({2, abs(label), u"Name"});
                items.push_back({3, abs(edit), u"text"});
            }
        }
    return items;
}

// The same pictures straight from the skin's states. Text is kept in its box, as the GUI keeps
// it, so both ways draw the same pixels.
struct SDirect {
    std::vector<video::ISpriteAnimationState*> window, button, edit;
    IGUIFont* font;
    video::IVideoDriver* driver;
    SDirect(video::ISpritePackage* p, IGUIFont* f, video::IVideoDriver* d) : font(f), driver(d) {
        for (const char* part : {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Top", "Left", "Right", "Bottom", "Background"})
            window.push_back(p->createStateByName(std::string("Window") + part));
        button.push_back(p->createStateByName("ButtonNormal"));
        for (const char* part : {"Background", "Left", "Right"})
            edit.push_back(p->createStateByName(std::string("EditBox") + part));
    }
    ~SDirect() {
        for (auto* list : {&window, &button, &edit})
            for (auto* s : *list)
                if (s)
                    s->release();
    }
    void draw(const std::vector<SItem>& items) {
        for (const SItem& it : items) {
            const Rect2i& r = it.rect;
            switch (it.kind) {
            case 0:
                drawFramed(driver, window.data(), r, nullptr);
                font->draw(it.text.c_str(), Rect2i(r.upperLeft.x + 10, r.upperLeft.y, r.lowerRight.x - 30, r.upperLeft.y + 28),
                           0xFFFFFFFF, 0, 1, &r);
                break;
            case 1:
                drawSliced(driver, button[0], r, nullptr, 6);
                font->draw(it.text.c_str(), r, 0xFFFFFFFF, 1, 1, &r);
                break;
            case 2:
                font->draw(it.text.c_str(), r, 0xFF000000, 0, 0, &r);
                break;
            default: {
                drawSliced(driver, edit[1], Rect2i(r.upperLeft.x, r.upperLeft.y, r.upperLeft.x + 6, r.lowerRight.y), nullptr, 0);
                drawSliced(driver, edit[0], Rect2i(r.upperLeft.x + 6, r.upperLeft.y, r.lowerRight.x - 6, r.lowerRight.y), nullptr, 0);
                drawSliced(driver, edit[2], Rect2i(r.lowerRight.x - 6, r.upperLeft.y, r.lowerRight.x, r.lowerRight.y), nullptr, 0);
                const Rect2i inner(r.upperLeft.x + 6, r.upperLeft.y, r.lowerRight.x - 6, r.lowerRight.y);
                font->draw(it.text.c_str(), inner, 0xFF000000, 0, 1, &inner);
            }
            }
        }
    }
};

double timeFrames(video::IVideoDriver* driver, int frames, const std::function<void()>& draw) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        driver->beginScene(true, true, 0xFF406080);
        draw();
        driver->endScene();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

void run(const char* name, video::IVideoDriver* driver, io::IFileSystem* fs, int frames, int blocks) {
    ITimer* timer = new CTimer();
    auto* env = new brindle::gui::CGUIEnvironment(fs, driver, nullptr, timer);
    video::ISpritePackage* package = driver->getSpritePackage(std::string(MARROW_BINARY_DIR) + "/content/guiskin.spr");
    if (!package) {
        std::printf("%s: the skin package is missing (build the gui_skin target)\n", name);
        return;
    }
    env->getSkin()->setSpritePackage(package);
    const std::vector<SItem> items = buildScene(env);
    SDirect direct(package, env->getSkin()->getFont(), driver);
    double bestGui = 1e30, bestDirect = 1e30;
    timeFrames(driver, 5, [&] { env->drawAll(); }); // warm up: textures, caches
    timeFrames(driver, 5, [&] { direct.draw(items); });
    for (int b = 0; b < blocks; ++b) {
        bestGui = std::min(bestGui, timeFrames(driver, frames, [&] { env->drawAll(); }));
        bestDirect = std::min(bestDirect, timeFrames(driver, frames, [&] { direct.draw(items); }));
    }
    std::printf("%-8s %zu elements: GUI %.3f ms/frame, direct %.3f ms/frame, GUI extra cost %+.1f%%\n", name,
                items.size(), bestGui, bestDirect, (bestGui / bestDirect - 1.0) * 100.0);
    env->drop();
    timer->drop();
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int blocks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    brindle::video::registerSpritePackageFactory();
    io::IFileSystem* fs = io::createFileSystem();
    {
        auto* null = new brindle::video::CVideoNull(fs, Size2i(SCREEN_W, SCREEN_H));
        run("null", null, fs, frames, blocks);
        null->drop();
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = SDL_CreateWindow("bench", 0, 0, SCREEN_W, SCREEN_H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) {
            auto* gl = new brindle::video::CVideoOpenGL(fs, Size2i(SCREEN_W, SCREEN_H), window, false, false, false);
            if (gl->isInitialized())
                run("opengl", gl, fs, frames / 4 + 1, blocks);
            else
                std::printf("opengl: no OpenGL 3.3 context\n");
            gl->drop();
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    fs->drop();
    return 0;
}
