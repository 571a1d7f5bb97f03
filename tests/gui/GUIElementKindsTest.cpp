// Buttons, click areas, modal screens, check boxes, radio lists, scroll bars, list boxes and
// static texts, driven through the device's event path.
#include "gui/CClickArea.h"
#include "gui/CGUIScrollBar.h"
#include "gui/GUITestSupport.h"
#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIModalScreen.h"
#include "gui/IGUIRadioList.h"
#include "gui/IGUIStaticText.h"
#include "video/content/IGUIFont.h"

using namespace guitest;

namespace {
// Each test gets a fresh `GUIDevice` with the null driver (type 0, no window). `SetUp` stops the
// test when the environment or driver is missing, so no test body dereferences a null `env`.
struct GUIKinds : ::testing::Test {
    GUIDevice gui;
    void SetUp() override { ASSERT_TRUE(gui.ready()); }
};
} // namespace

// The first click raises one click and leaves the button highlighted, because the pointer is still
// over it. A press that is released elsewhere raises nothing and returns the button to normal. The
// right button raises its own event kind. A disabled button ignores the click, so the count stays
// at 1.
TEST_F(GUIKinds, ButtonClicksOnlyWhenPressedAndReleasedOverIt) {
    IGUIButton* b = gui.env->addButton(Rect2i(10, 10, 60, 40), nullptr, 1, u"OK");
    gui.click(20, 20);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, b), 1);
    EXPECT_EQ(b->getButtonState(), EBS_HIGHLIGHTED);

    // Pushes the event clock 5000 ms ahead, so this press is not paired with the earlier click as
    // a double click.
    gui.pause();
    gui.move(20, 20);
    gui.button(20, 20, true);
    EXPECT_EQ(b->getButtonState(), EBS_PRESSED);
    // The button stays pressed while held, but the release lands at (200, 200), outside (10,
    // 10)-(60, 40).
    gui.move(200, 200);
    gui.button(200, 200, false);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, b), 1) << "released elsewhere: no click";
    EXPECT_EQ(b->getButtonState(), EBS_NORMAL);

    gui.pause();
    gui.click(20, 20, SDL_BUTTON_RIGHT);
    EXPECT_EQ(gui.log.count(EGET_RIGHT_CLICKED, b), 1);

    b->setEnabled(false);
    gui.pause();
    gui.click(20, 20);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, b), 1);
    EXPECT_EQ(b->getButtonState(), EBS_DISABLED);
}

// A push button flips its pressed state on every click, and both clicks raise `EGET_CLICKED`, so
// the count is 2. A focused normal button treats Space as a press on key down and as a click on
// key up.
TEST_F(GUIKinds, PushButtonTogglesAndKeysClickAFocusedButton) {
    IGUIButton* b = gui.env->addButton(Rect2i(10, 10, 60, 40), nullptr, 1);
    b->setIsPushButton(true);
    gui.click(20, 20);
    EXPECT_TRUE(b->isPressed());
    gui.pause();
    gui.click(20, 20);
    EXPECT_FALSE(b->isPressed());
    EXPECT_EQ(gui.log.count(EGET_CLICKED, b), 2);

    IGUIButton* normal = gui.env->addButton(Rect2i(100, 10, 150, 40), nullptr, 2);
    gui.env->setFocus(normal);
    // Key down alone only shows the pressed state; the click waits for the key up.
    gui.key(SDLK_SPACE, true);
    EXPECT_EQ(normal->getButtonState(), EBS_PRESSED);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, normal), 0);
    gui.key(SDLK_SPACE, false);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, normal), 1);
    // After the keyboard click, the button no longer holds focus.
    EXPECT_FALSE(gui.env->hasFocus(normal));
}

// Only a move and a button-up are sent, with no press first: a text button clicks on any release
// over it. This holds for both the left and the right button.
TEST_F(GUIKinds, TextButtonClicksOnAnyReleaseOverIt) {
    IGUIButton* b = gui.env->addTextButton(Rect2i(10, 10, 130, 46), nullptr, 1, u"Play");
    EXPECT_EQ(b->getType(), EGUIET_TEXT_BUTTON);
    gui.move(20, 20);
    gui.button(20, 20, false);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, b), 1);
    gui.button(20, 20, false, SDL_BUTTON_RIGHT);
    EXPECT_EQ(gui.log.count(EGET_RIGHT_CLICKED, b), 1);
}

// Each row pairs one button and direction with the GUI event kind the area must raise. The second
// check shows the area consumes the mouse input, so none reaches the log as raw input.
TEST_F(GUIKinds, ClickAreaReportsEveryButton) {
    IGUIClickArea* area = gui.env->addClickArea(Rect2i(0, 0, 100, 100), nullptr, 1);
    struct Case {
        uint8_t button;
        bool down;
        int32_t kind;
    } cases[] = {
        {SDL_BUTTON_LEFT, true, 32},   {SDL_BUTTON_LEFT, false, 31},   {SDL_BUTTON_RIGHT, true, 36},
        {SDL_BUTTON_RIGHT, false, 35}, {SDL_BUTTON_MIDDLE, true, 34}, {SDL_BUTTON_MIDDLE, false, 33},
    };
    // The pointer is placed inside the area once; every press and release in the loop happens at
    // (50, 50).
    gui.move(50, 50);
    for (const Case& c : cases) {
        // The log is cleared per row, so each count covers only this single press or release.
        gui.log.clear();
        gui.button(50, 50, c.down, c.button);
        EXPECT_EQ(gui.log.count(c.kind, area), 1) << c.kind;
        EXPECT_EQ(gui.log.countInput(EET_MOUSE), 0) << "handled: the game does not see it";
    }
}

TEST_F(GUIKinds, ModalScreenCoversTheScreenAndSwallowsInputBehindIt) {
    IGUIButton* behind = gui.env->addButton(Rect2i(10, 10, 60, 40), nullptr, 1);
    IGUIModalScreen* modal = gui.env->addModalScreen(nullptr);
    IGUIButton* inside = gui.env->addButton(Rect2i(100, 100, 150, 130), modal, 2);
    EXPECT_EQ(modal->getAbsolutePosition(), Rect2i(0, 0, 320, 240));
    // The new size is checked only after a drawn and ended frame, so the modal's rectangle is
    // expected to change during drawing, not at the resize call.
    gui.driver->onResize(Size2i(400, 300));
    gui.render();
    gui.endFrame();
    EXPECT_EQ(modal->getAbsolutePosition(), Rect2i(0, 0, 400, 300)) << "follows the screen";

    gui.click(20, 20);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, behind), 0);
    // The press and the release each count, so there are at least two; `EXPECT_GE` leaves room for
    // further modal events.
    EXPECT_GE(gui.log.count(EGET_MODAL_INPUT, modal), 2);
    EXPECT_EQ(gui.log.countInput(EET_MOUSE), 0);
    // The modal keeps the latest input it swallowed, here a mouse event.
    EXPECT_EQ(modal->getLastEvent().type, EET_MOUSE);
    gui.pause();
    // (110, 110) lies inside the child at (100, 100)-(150, 130), and children of the modal still
    // receive clicks.
    gui.click(110, 110);
    EXPECT_EQ(gui.log.count(EGET_CLICKED, inside), 1);
}

TEST_F(GUIKinds, CheckBoxTogglesOnlyOnAReleaseInside) {
    IGUICheckBox* c = gui.env->addCheckBox(false, Rect2i(10, 10, 110, 30), nullptr, 1, u"Sound");
    gui.click(15, 15);
    EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(gui.log.count(EGET_CHECKBOX_CHANGED, c), 1);
    gui.pause();
    // A press inside and a release at (200, 200), outside (10, 10)-(110, 30), leave the box
    // checked and raise no event.
    gui.move(15, 15);
    gui.button(15, 15, true);
    gui.move(200, 200);
    gui.button(200, 200, false);
    EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(gui.log.count(EGET_CHECKBOX_CHANGED, c), 1);
    // A change made in code raises no `EGET_CHECKBOX_CHANGED`, unlike one made by the mouse.
    c->setChecked(false);
    EXPECT_EQ(gui.log.count(EGET_CHECKBOX_CHANGED, c), 1) << "setChecked raises nothing";
}

// The list starts with no choice (-1). Its buttons get the negated list ID (40 gives -40).
// Clicking the chosen button again raises nothing. An index past the two items clears the choice.
TEST_F(GUIKinds, RadioListKeepsOneChoice) {
    IGUIRadioList* r = gui.env->addRadioList(Rect2i(10, 10, 150, 20), nullptr, 40);
    r->addRadioButton(u"Easy");
    r->addRadioButton(u"Hard");
    ASSERT_EQ(r->getItemCount(), 2);
    EXPECT_EQ(r->getSelection(), -1);
    // The item rectangles are read once before clicking; an offset of 3 pixels from each
    // upper-left corner lands inside the item.
    const Rect2i first = r->getChildren()[0]->getAbsolutePosition();
    const Rect2i second = r->getChildren()[1]->getAbsolutePosition();
    EXPECT_EQ(r->getChildren()[0]->getID(), -40);
    gui.click(first.upperLeft.x + 3, first.upperLeft.y + 3);
    EXPECT_EQ(r->getSelection(), 0);
    EXPECT_EQ(gui.log.count(EGET_RADIO_CHANGED, r), 1);
    gui.pause();
    gui.click(first.upperLeft.x + 3, first.upperLeft.y + 3);
    EXPECT_EQ(r->getSelection(), 0) << "the chosen one stays chosen";
    EXPECT_EQ(gui.log.count(EGET_RADIO_CHANGED, r), 1);
    gui.pause();
    gui.click(second.upperLeft.x + 3, second.upperLeft.y + 3);
    EXPECT_EQ(r->getSelection(), 1);
    EXPECT_EQ(gui.log.count(EGET_RADIO_CHANGED, r), 2);
    r->setSelection(7);
    EXPECT_EQ(r->getSelection(), -1);
}

// Each row gives a maximum and the small and page steps `setMax` should derive. For example, 40
// gives a page step of 8 but 3 gives 0, so a track click on a short bar does not move it.
TEST_F(GUIKinds, ScrollBarStepsFromItsMaximum) {
    IGUIScrollBar* bar = gui.env->addScrollBar(true, Rect2i(10, 10, 210, 24), nullptr, 1);
    struct Case {
        int32_t max, small, large;
    } cases[] = {{40, 1, 8}, {3, 1, 0}, {500, 10, 100}, {-5, 1, 0}};
    for (const Case& c : cases) {
        bar->setMax(c.max);
        EXPECT_EQ(bar->getSmallStep(), c.small) << c.max;
        EXPECT_EQ(bar->getLargeStep(), c.large) << c.max;
    }
    bar->setMax(3);
    bar->setPos(1);
    gui.click(195, 17); // the track after the thumb: a page step of 0
    // With a page step of 0, the track click leaves the position at 1.
    EXPECT_EQ(bar->getPos(), 1);

    bar->setMax(40);
    bar->setPos(0);
    gui.pause();
    // From position 0, a track click after the thumb adds one page step (8) and raises exactly one
    // change event.
    gui.click(180, 17);
    EXPECT_EQ(bar->getPos(), 8);
    EXPECT_EQ(gui.log.count(EGET_SCROLL_CHANGED, bar), 1);
    gui.pause();
    gui.click(203, 17); // the arrow button at the end
    // The arrow adds the small step: 8 + 1 = 9.
    EXPECT_EQ(bar->getPos(), 9);
    gui.pause();
    // `setPos` clamps to the maximum, so 100 becomes 40.
    bar->setPos(100);
    EXPECT_EQ(bar->getPos(), 40);

    // Dragging the thumb to the start.
    const Rect2i thumb = static_cast<brindle::gui::CGUIScrollBar*>(bar)->getThumbRect();
    // Pressing at the thumb's horizontal middle grabs it. Dragging to x = 0, left of the bar's
    // start at 10, pins the position at its minimum, 0.
    const int tx = (thumb.upperLeft.x + thumb.lowerRight.x) / 2;
    gui.move(tx, 17);
    gui.button(tx, 17, true);
    gui.move(0, 17);
    gui.button(0, 17, false);
    EXPECT_EQ(bar->getPos(), 0);
}

// One click selects item 1. A second click 50 ms later counts as a double click and raises
// `EGET_REPEAT`. After a pause, clicking the selected item again still raises `EGET_REPEAT`, but
// not as a double click.
TEST_F(GUIKinds, ListBoxSelectsAndReportsAReselection) {
    IGUIListBox* list = gui.env->addListBox(Rect2i(10, 10, 160, 110), nullptr, 1);
    for (const char16_t* t : {u"one", u"two", u"three"})
        list->addTextItem(t);
    ASSERT_EQ(list->getItemCount(), 3);
    const Rect2i second = list->getChildren()[1]->getChildren()[1]->getAbsolutePosition();
    // y is the vertical middle of the second item's rectangle; x = 40 lies within the list's
    // 10-160 span.
    const int y = (second.upperLeft.y + second.lowerRight.y) / 2;
    gui.click(40, y);
    EXPECT_EQ(list->getSelected(), 1);
    EXPECT_EQ(gui.log.count(EGET_LISTBOX_CHANGED, list), 1);
    gui.click(40, y); // quickly again: a double click
    EXPECT_EQ(gui.log.count(EGET_REPEAT, list), 1);
    EXPECT_TRUE(list->wasDoubleClick());
    gui.pause();
    gui.click(40, y);
    EXPECT_EQ(gui.log.count(EGET_REPEAT, list), 2);
    EXPECT_FALSE(list->wasDoubleClick());

    EXPECT_EQ(*list->getTextItem(2), u"three");
    // Index 3 is one past the last of three items, and `getTextItem` returns null for it.
    EXPECT_EQ(list->getTextItem(3), nullptr);
    // While the list is unselectable, `getSelected` reports -1. The `setSelected(0)` made in that
    // state is kept, and it shows as 0 once the list is selectable again.
    list->setSelectable(false);
    EXPECT_EQ(list->getSelected(), -1);
    list->setSelected(0);
    EXPECT_EQ(list->getSelected(), -1);
    list->setSelectable(true);
    EXPECT_EQ(list->getSelected(), 0);
    list->removeItem(0);
    // The out-of-range index 9 is ignored, so only `removeItem(0)` takes effect: 3 items become 2.
    list->removeItem(9);
    EXPECT_EQ(list->getItemCount(), 2);
    list->clear();
    EXPECT_EQ(list->getItemCount(), 0);
}

// Text that fits in 300 pixels stays one line, and an explicit newline makes two. Text height is
// the line count times the height of "A". A 40-pixel paragraph wraps and takes its height from its
// text. A label is sized to its text and placed at the given point.
TEST_F(GUIKinds, StaticTextWrapsAndTimesItsReveal) {
    IGUIStaticText* t = gui.env->addStaticText(u"alpha beta gamma delta", Rect2i(0, 0, 300, 20), false, true);
    EXPECT_EQ(t->getLines().size(), 1u);
    t->setText(u"first line\nsecond line");
    ASSERT_EQ(t->getLines().size(), 2u);
    // The two-line text gets a total progressive time of 2000.
    EXPECT_EQ(t->getTotalProgressiveTime(), 2000);
    const int32_t lineH = t->getActiveFont()->getDimension(u"A").height;
    EXPECT_EQ(t->getTextHeight(), 2 * lineH);

    // A 40-pixel width forces "one two three four five" onto more than two lines.
    IGUIStaticText* narrow = gui.env->addParagraph(u"one two three four five", Pos2i(0, 0), 40);
    EXPECT_GT(narrow->getLines().size(), 2u);
    EXPECT_EQ(narrow->getRelativePosition().getHeight(), narrow->getTextHeight());
    narrow->setWordWrap(false);
    // With wrapping off, `packSize` shrinks the element to the size of its text on a single line.
    narrow->packSize();
    EXPECT_EQ(narrow->getRelativePosition().getSize(), narrow->getActiveFont()->getDimension(narrow->getText().c_str()));

    IGUIStaticText* label = gui.env->addLabel(u"Score", Pos2i(5, 5));
    EXPECT_EQ(label->getPreferredSize(), label->getActiveFont()->getDimension(u"Score"));
    EXPECT_EQ(label->getRelativePosition().upperLeft, Pos2i(5, 5));
}
