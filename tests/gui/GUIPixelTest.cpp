// The GUI drawn with the default skin on a real OpenGL context (SDL's offscreen driver), read
// back pixel by pixel.
#include <functional>

#include "gui/GUITestSupport.h"
#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIModalScreen.h"
#include "gui/IGUIWindow.h"

using namespace guitest;

namespace {

// The fixture uses the OpenGL driver (type 4) at 320×240. A test is skipped when no context can be
// made, and it fails when the default skin package does not load.
struct GUIPixels : ::testing::Test {
    GUIDevice gui{4, 320, 240};
    void SetUp() override {
        if (!gui.ready())
            GTEST_SKIP() << "no OpenGL 3.3 context available";
        ASSERT_TRUE(gui.loadSkin());
    }
    // Pixels of an area that match a colour within a tolerance.
    int countNear(const Rect2i& area, uint32_t color, int tolerance) {
        // Every pixel of the half-open rectangle is read back on its own through `gui.pixel`. Each
        // pixel adds 1 when all four channels are within the tolerance.
        int n = 0;
        for (int y = area.upperLeft.y; y < area.lowerRight.y; ++y)
            for (int x = area.upperLeft.x; x < area.lowerRight.x; ++x)
                n += near(gui.pixel(x, y), color, tolerance);
        return n;
    }
};

} // namespace

TEST_F(GUIPixels, WindowWithAButton) {
    IGUIWindow* window = gui.env->addWindow(Rect2i(20, 20, 220, 180), false, u"Options");
    // Children stand in the window's coordinates; its client area begins below the title bar.
    gui.env->addButton(Rect2i(8, 28, 88, 60), window, 1, u"OK");
    // Pixels are read after `render` and before `endFrame`, since `pixel` reads the back buffer
    // that `render` filled.
    gui.render();
    EXPECT_TRUE(near(gui.pixel(150, 30), 0xFF1E293B, 4)) << std::hex << gui.pixel(150, 30) << " title bar";
    EXPECT_TRUE(near(gui.pixel(180, 150), 0xFFF8FAFC, 4)) << std::hex << gui.pixel(180, 150) << " window body";
    EXPECT_EQ(gui.pixel(10, 10), 0xFF000000u) << "outside the window";
    const uint32_t button = gui.pixel(32, 76); // the button covers (28, 48) to (108, 80)
    EXPECT_TRUE(near(button, 0xFF3B82F6, 24)) << std::hex << button << " button body";
    // The caption is checked by counting near-white pixels over an area rather than probing one
    // pixel.
    EXPECT_GT(countNear(Rect2i(50, 52, 90, 76), 0xFFFFFFFF, 40), 3) << "the white caption";
    gui.endFrame();
}

TEST_F(GUIPixels, EditBoxShowsItsSelectionAndABlinkingCaret) {
    IGUIEditBox* box = gui.env->addEditBox(u"hello", Rect2i(20, 20, 220, 48), true, nullptr, 1);
    box->setFocus();
    gui.render();
    // This field area covers the left part of the box, where the text "hello" is drawn.
    const Rect2i field(26, 21, 120, 47);
    EXPECT_GT(countNear(field, 0xFF08246B, 0), 20) << "selection background (skin colour 10)";
    gui.endFrame();

    gui.tap(SDLK_END); // clears the selection, restarts the blink
    gui.render();
    EXPECT_EQ(countNear(field, 0xFF08246B, 0), 0);
    const Rect2i caretArea(55, 22, 80, 46);
    // The count is taken before `endFrame` and kept, so that it can be compared with the frame
    // drawn after the delay.
    const int caretOn = countNear(caretArea, 0xFF000000, 60);
    gui.endFrame();
    EXPECT_GT(caretOn, 2) << "the caret right after the text";
    SDL_Delay(400); // into the dark half of the 700 ms blink
    gui.render();
    // After 400 ms, fewer dark pixels remain in the caret area than in the first frame.
    EXPECT_LT(countNear(caretArea, 0xFF000000, 60), caretOn);
    EXPECT_TRUE(near(gui.pixel(200, 34), 0xFFFFFFFF, 2)) << "white field";
    gui.endFrame();
}

TEST_F(GUIPixels, ListBoxMarksTheSelectedItem) {
    IGUIListBox* list = gui.env->addListBox(Rect2i(20, 20, 200, 140), nullptr, 1);
    list->addTextItem(u"first");
    list->addTextItem(u"second");
    list->addTextItem(u"third");
    const Rect2i item = list->getChildren()[1]->getChildren()[1]->getAbsolutePosition();
    // The click lands at x = 100 on the vertical middle of the second item.
    gui.click(100, (item.upperLeft.y + item.lowerRight.y) / 2);
    ASSERT_EQ(list->getSelected(), 1);
    gui.render();
    // Colour 18 (30 80 80 FF) over black inside, framed by 2 pixels of colour 19 (80 FF FF FF)
    // laid over that.
    EXPECT_TRUE(near(gui.pixel(170, item.upperLeft.y + 4), 0xFF181830, 3)) << std::hex << gui.pixel(170, item.upperLeft.y + 4);
    EXPECT_TRUE(near(gui.pixel(170, item.upperLeft.y), 0xFF8C8C97, 3)) << std::hex << gui.pixel(170, item.upperLeft.y);
    // Four pixels above the item's top edge lie outside the mark, so the black clear colour shows.
    EXPECT_EQ(gui.pixel(170, item.upperLeft.y - 4), 0xFF000000u) << "the item above is not marked";
    gui.endFrame();
}

TEST_F(GUIPixels, ModalScreenDarkensTheScreen) {
    gui.env->addModalScreen(nullptr);
    // Clearing to white makes the modal's darkening measurable. Checking two opposite corners
    // shows it covers the whole screen.
    gui.render(0xFFFFFFFF);
    // Skin colour 17 is 40000000: a quarter black over white.
    EXPECT_TRUE(near(gui.pixel(5, 5), 0xFFBFBFBF, 2)) << std::hex << gui.pixel(5, 5);
    EXPECT_TRUE(near(gui.pixel(315, 235), 0xFFBFBFBF, 2));
    gui.endFrame();
}

// A tooltip stays hidden until its element is hovered. The low button's top is at 150, so its tip
// ends at 150 - 10 = 140, centred on (100 + 160) / 2 = 130. The high button's top is at 5, leaving
// no room above, so its tip starts at 35 + 10 = 45. Moving onto the high button hides the low tip.
TEST_F(GUIPixels, TooltipStandsAboveItsElementOrBelowNearTheTop) {
    IGUIButton* low = gui.env->addButton(Rect2i(100, 150, 160, 180), nullptr, 1, u"Low");
    IGUIButton* high = gui.env->addButton(Rect2i(100, 5, 160, 35), nullptr, 2, u"High");
    IGUIElement* lowTip = gui.env->addToolTip(low, u"Above");
    IGUIElement* highTip = gui.env->addToolTip(high, u"Below");
    EXPECT_FALSE(lowTip->isVisible());

    gui.move(130, 165);
    gui.render();
    const Rect2i a = lowTip->getAbsolutePosition();
    EXPECT_TRUE(lowTip->isVisible());
    EXPECT_EQ(a.lowerRight.y, 140) << "10 pixels above the element";
    EXPECT_EQ((a.upperLeft.x + a.lowerRight.x) / 2, 130);
    // Inside the 2-pixel border, below the text.
    EXPECT_TRUE(near(gui.pixel(a.upperLeft.x + 3, a.lowerRight.y - 3), 0xFFFFFFFF, 8)) << std::hex
        << gui.pixel(a.upperLeft.x + 3, a.lowerRight.y - 3) << " tooltip frame";
    // 140 + 5 = 145 is still above the button's top at 150, so nothing is drawn between the tip
    // and its element.
    EXPECT_EQ(gui.pixel(a.upperLeft.x + 1, a.lowerRight.y + 5), 0xFF000000u);
    gui.endFrame();

    gui.move(130, 20);
    gui.render();
    const Rect2i b = highTip->getAbsolutePosition();
    EXPECT_FALSE(lowTip->isVisible());
    EXPECT_EQ(b.upperLeft.y, 45) << "no room above: 10 pixels below";
    EXPECT_TRUE(near(gui.pixel(b.upperLeft.x + 3, b.lowerRight.y - 3), 0xFFFFFFFF, 8));
    // The rectangle `a` of the first tip is probed again, and that spot is now black.
    EXPECT_EQ(gui.pixel(a.upperLeft.x + 3, a.lowerRight.y - 3), 0xFF000000u) << "the other tooltip is gone";
    gui.endFrame();
}

TEST_F(GUIPixels, PartsThePackageLacksAreLeftUndrawn) {
    video::ISpritePackage* package = gui.env->getSkin()->getSpritePackage();
    struct Case {
        const char* kind;
        std::function<IGUIElement*()> make;
        // Gives the element a prefix under which the package has no states.
        std::function<void(IGUIElement*)> lacking;
        Pos2i probe; // covered by the element's pictures, by none of its text
    };
    const Case cases[] = {
        {"button", [&] { return gui.env->addButton(Rect2i(20, 20, 120, 60)); },
         [&](IGUIElement* e) { static_cast<IGUIButton*>(e)->setAnimations(package, "NoSuch", true); }, {40, 40}},
        {"check box", [&] { return gui.env->addCheckBox(true, Rect2i(20, 20, 120, 60), nullptr, -1, u"On"); },
         [&](IGUIElement* e) { static_cast<IGUICheckBox*>(e)->setAnimations(package, "NoSuch"); }, {29, 40}},
        {"edit box", [&] { return gui.env->addEditBox(u"", Rect2i(20, 20, 220, 48)); },
         [&](IGUIElement* e) { static_cast<IGUIEditBox*>(e)->setAnimations(package, "NoSuch"); }, {200, 34}},
        {"window", [&] { return gui.env->addWindow(Rect2i(20, 20, 220, 180), false, u"Options"); },
         [&](IGUIElement* e) { static_cast<IGUIWindow*>(e)->setAnimations(package, "NoSuch"); }, {180, 150}},
    };
    // Each kind is drawn first from the package to show the probe point gets covered. Then it is
    // switched to a prefix the package lacks, and it must keep its position and leave the probe
    // black.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        IGUIElement* element = c.make();
        const Rect2i before = element->getRelativePosition();
        gui.render();
        EXPECT_NE(gui.pixel(c.probe.x, c.probe.y), 0xFF000000u) << "drawn from the package";
        gui.endFrame();
        c.lacking(element);
        EXPECT_EQ(element->getRelativePosition(), before) << "no picture, no size taken from it";
        gui.render();
        EXPECT_EQ(gui.pixel(c.probe.x, c.probe.y), 0xFF000000u) << std::hex << gui.pixel(c.probe.x, c.probe.y);
        gui.endFrame();
        // Every case builds at (20, 20), so each element is removed before the next case draws.
        element->remove();
    }
}
