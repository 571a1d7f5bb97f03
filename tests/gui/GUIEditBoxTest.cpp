// The edit box: typing, limits, deleting at the ends, Tab to the next box, Enter with its
// button, the clipboard and mouse selection, all through the device.
#include "gui/GUITestSupport.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIWindow.h"
#include "device/IOSOperator.h"

using namespace guitest;

namespace {
// Each test starts with one focused, empty edit box with id 10 on the root, spanning 10..210 by
// 10..40. SetUp stops the test if the device did not come up.
struct GUIEditBox : ::testing::Test {
    GUIDevice gui;
    IGUIEditBox* box = nullptr;
    void SetUp() override {
        ASSERT_TRUE(gui.ready());
        box = gui.env->addEditBox(u"", Rect2i(10, 10, 210, 40), true, nullptr, 10);
        box->setFocus();
    }
};
} // namespace

// Each case moves the caret to caretBefore, taps one key, and checks the text, the caret and the
// change events. For example, Backspace at caret 3 leaves "he" with the caret at 2 and one change
// event, while Backspace at caret 0 leaves "hey" and raises none.
TEST_F(GUIEditBox, EditingKeysAtTheEndsChangeNothing) {
    box->setText(u"hey");
    struct Case {
        SDL_Keycode key;
        int32_t caretBefore;
        const char16_t* text;
        int32_t caretAfter;
    } cases[] = {
        {SDLK_BACKSPACE, 0, u"hey", 0}, {SDLK_DELETE, 3, u"hey", 3}, {SDLK_BACKSPACE, 3, u"he", 2},
        {SDLK_DELETE, 0, u"ey", 0},     {SDLK_RIGHT, 3, u"hey", 3},  {SDLK_LEFT, 0, u"hey", 0},
    };
    for (const Case& c : cases) {
        box->setText(u"hey");
        // Focusing selects the whole text, so End must collapse that selection first. Otherwise
        // the Backspace-at-3 case would delete everything instead of one character.
        box->setFocus();
        gui.tap(SDLK_END);
        // Starting from the caret at 3, this takes 3 - caretBefore Left presses, so caretBefore 0
        // needs three.
        for (int i = 0; i < 3 - c.caretBefore; ++i)
            gui.tap(SDLK_LEFT);
        ASSERT_EQ(box->getCaret(), c.caretBefore);
        // Clearing the log here means the count below sees only the event from this one key.
        gui.log.clear();
        gui.tap(c.key);
        EXPECT_EQ(box->getText(), c.text) << c.key;
        EXPECT_EQ(box->getCaret(), c.caretAfter) << c.key;
        // One change event is expected exactly when the text differs from "hey"; keys that change
        // nothing must stay silent.
        EXPECT_EQ(gui.log.count(EGET_EDITBOX_CHANGED, box), box->getText() == u"hey" ? 0 : 1) << c.key;
    }
    // No End this time, so the selection made by focusing is still there when Backspace arrives.
    box->setText(u"hey");
    box->setFocus();
    gui.tap(SDLK_BACKSPACE);
    EXPECT_EQ(box->getText(), u"") << "a selection goes as a whole";
}

// Ids run 20, 21 (a button), 22. Tab from 20 reaches 22, so the button in between is passed over.
// The box it reaches gets its whole text selected, which is 0..2 for "bc".
TEST_F(GUIEditBox, TabSkipsToTheNextEditBoxById) {
    IGUIWindow* window = gui.env->addWindow(Rect2i(0, 50, 300, 200), false, u"form");
    IGUIEditBox* first = gui.env->addEditBox(u"a", Rect2i(10, 10, 100, 30), true, window, 20);
    gui.env->addButton(Rect2i(10, 40, 100, 60), window, 21);
    IGUIEditBox* third = gui.env->addEditBox(u"bc", Rect2i(10, 70, 100, 90), true, window, 22);
    first->setFocus();
    gui.tap(SDLK_TAB);
    EXPECT_TRUE(gui.env->hasFocus(third));
    EXPECT_EQ(third->getSelectionStart(), 0);
    EXPECT_EQ(third->getSelectionEnd(), 2);
    gui.tap(SDLK_TAB);
    EXPECT_TRUE(gui.env->hasFocus(third)) << "no id 23: the focus stays";
}

TEST_F(GUIEditBox, EnterAppliesAndClicksTheAssociatedButton) {
    IGUIButton* go = gui.env->addButton(Rect2i(220, 10, 300, 40), nullptr, 77, u"Go");
    box->setAssociatedButton(77);
    gui.tap(SDLK_RETURN);
    EXPECT_EQ(gui.log.count(EGET_APPLY, box), 1);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, go), 1);
    // No element has id 78, so Enter must add no click. The log is not cleared here, so the count
    // of 1 is the total from both presses.
    box->setAssociatedButton(78);
    gui.tap(SDLK_RETURN);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, go), 1);
    gui.log.clear();
    gui.tap(SDLK_ESCAPE);
    EXPECT_GE(gui.log.countInput(EET_KEY), 1) << "Escape travels on to the game";
}

TEST_F(GUIEditBox, MouseSelectsAndPasswordModeHidesTheText) {
    box->setText(u"hello world");
    // Dropping focus first makes the next click a first press into an unfocused box.
    gui.env->removeFocus(box);
    gui.click(15, 20);
    EXPECT_TRUE(gui.env->hasFocus(box));
    EXPECT_EQ(box->getSelectionEnd(), 11) << "the first press selects everything";
    // A second press at x 12, at the box's left edge, puts the caret at 0. Dragging to x 205 and
    // releasing there extends the selection to 11, the length of "hello world".
    gui.move(12, 20);
    gui.button(12, 20, true);
    EXPECT_EQ(box->getCaret(), 0);
    gui.move(205, 20);
    gui.button(205, 20, false);
    EXPECT_EQ(box->getSelectionStart(), 0);
    EXPECT_EQ(box->getSelectionEnd(), 11);
    // Typing over the full selection replaces it.
    gui.type("Z");
    EXPECT_EQ(box->getText(), u"Z");
    box->setPasswordBox(true);
    EXPECT_TRUE(box->isPasswordBox());
    gui.type("ab");
    EXPECT_EQ(box->getText(), u"Zab") << "the text itself is kept";
}

// Sixty characters do not fit in 200 pixels, so the view scrolls; Home brings the first visible
// character back to 0.
TEST_F(GUIEditBox, LongTextScrollsToKeepTheCaretVisible) {
    for (int i = 0; i < 60; ++i)
        gui.type("w");
    EXPECT_GT(box->getFirstVisibleChar(), 0);
    gui.tap(SDLK_HOME);
    EXPECT_EQ(box->getFirstVisibleChar(), 0);
}

// The clipboard needs SDL's video subsystem, which the offscreen OpenGL device brings up.
TEST(GUIEditBoxClipboard, MaximumLengthStopsTypingButNotPasting) {
    // The device is built inside the test, so a missing context skips the test instead of failing
    // the fixture.
    GUIDevice gui(4);
    if (!gui.ready())
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    IGUIEditBox* box = gui.env->addEditBox(u"abcde", Rect2i(10, 10, 210, 40), true, nullptr, 10);
    // The limit equals the text's length of 5, so typing "x" over the selection is refused.
    box->setMaxLength(5);
    box->setFocus(); // the whole text is selected
    gui.type("x");
    EXPECT_EQ(box->getText(), u"abcde") << "full, even with a selection";
    gui.env->getOSOperator()->copyToClipboard("XY");
    gui.tap(SDLK_END);
    // Pasting at the end gives 7 characters, beyond the limit of 5, so the limit is not applied to
    // a paste.
    gui.tap(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(box->getText(), u"abcdeXY");
    // Lowering the limit cuts the existing text to 3 characters. A negative limit reads back as 0.
    box->setMaxLength(3);
    EXPECT_EQ(box->getText(), u"abc");
    box->setMaxLength(-4);
    EXPECT_EQ(box->getMaxLength(), 0);
}
