// Combo boxes, tabs, message boxes, detachable frames, menus, tool bars, the file-open dialog,
// faders and the picture kinds, driven through the device.
#include <filesystem>
#include <fstream>

#include "gui/CGUIComboBox.h"
#include "gui/CGUIContextMenu.h"
#include "gui/CGUIDetachableFrame.h"
#include "gui/CGUIFileOpenDialog.h"
#include "gui/CGUIInOutFader.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIMenu.h"
#include "gui/CGUITabButtonRow.h"
#include "gui/CGUITabControl.h"
#include "gui/CGUIToolBar.h"
#include "gui/GUITestSupport.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIComboBox.h"
#include "gui/IGUITabControl.h"
#include "gui/IGUIWindow.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIClickArea.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIModalScreen.h"
#include "gui/IGUIRadioList.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUIStaticText.h"
#include "video/content/IGUIFont.h"

using namespace guitest;
namespace fs = std::filesystem;

namespace {
// Each test gets a fresh GUIDevice, and SetUp stops the test when the device is not ready.
struct GUIComposed : ::testing::Test {
    GUIDevice gui;
    void SetUp() override { ASSERT_TRUE(gui.ready()); }
    // Integer midpoint, rounded down: Rect2i(10, 10, 110, 60) gives (60, 35).
    static Pos2i centre(const Rect2i& r) { return {(r.upperLeft.x + r.lowerRight.x) / 2, (r.upperLeft.y + r.lowerRight.y) / 2}; }
    void clickAt(const Rect2i& r) {
        const Pos2i c = centre(r);
        // Two clicks with no pause between them count as a double click (see the detachable frame
        // test), so each click here starts after a pause.
        gui.pause();
        gui.click(c.x, c.y);
    }
};
} // namespace

TEST_F(GUIComposed, AllThirtyFactoriesMakeTheirKind) {
    IGUIEnvironment* e = gui.env;
    const Rect2i r(10, 10, 110, 60);
    // Index order matters: the checks below read made[1] as the button, made[5] the detachable
    // frame, made[6] the layout, made[22] the tab button row and made[27] the combo box. The
    // tooltip gets a newly made button as its owner.
    IGUIElement* made[] = {
        e->addModalScreen(),
        e->addButton(r),
        e->addTextButton(r),
        e->addWindow(r, true, u"w"),
        e->addFrame(r),
        e->addDetachableFrame(r),
        e->addLayout(r),
        e->addToolTip(e->addButton(r), u"tip"),
        e->addMessageBox(u"c", u"t"),
        e->addScrollBar(false, r),
        e->addImage(nullptr, Pos2i(1, 1)),
        e->addCheckBox(false, r),
        e->addRadioList(r),
        e->addListBox(r),
        e->addMeshViewer(r),
        e->addFileOpenDialog(u"open", false),
        e->addLabel(u"label", Pos2i(1, 1)),
        e->addParagraph(u"para", Pos2i(1, 1), 50),
        e->addStaticText(u"text", r),
        e->addEditBox(u"edit", r),
        e->addInOutFader(nullptr),
        e->addTabControl(r),
        e->addTabButtonRow(Pos2i(0, 0), 200),
        e->addTab(r),
        e->addContextMenu(r),
        e->addMenu(),
        e->addToolBar(),
        e->addComboBox(r),
        e->addPopupMenu(u"menu", Pos2i(5, 5)),
        e->addClickArea(r),
    };
    // The index is streamed, so a null result names the factory that failed.
    for (size_t i = 0; i < std::size(made); ++i)
        EXPECT_NE(made[i], nullptr) << i;
    EXPECT_EQ(made[1]->getType(), EGUIET_BUTTON);
    EXPECT_EQ(made[5]->getType(), EGUIET_DETACHABLE_FRAME);
    EXPECT_EQ(made[22]->getType(), EGUIET_TAB_BUTTON_ROW);
    EXPECT_EQ(made[27]->getType(), EGUIET_COMBO_BOX);
    EXPECT_TRUE(made[6]->isNoClip()) << "plain layouts are made with no-clip";
    // Drawn with no sprite package at all: every kind skips its missing pictures.
    gui.render();
    gui.endFrame();
    // Clearing the environment removes every element made above.
    e->clear();
}

TEST_F(GUIComposed, ComboBoxChoosesFromItsDropDownList) {
    IGUIComboBox* combo = gui.env->addComboBox(Rect2i(10, 10, 150, 38), nullptr, 1);
    for (const char16_t* t : {u"Low", u"Medium", u"High"})
        combo->addItem(t);
    EXPECT_EQ(combo->getSelected(), 0);
    EXPECT_EQ(combo->getText(), u"Low");
    // An index past the last item is ignored: the selection stays on item 0.
    combo->setSelected(9);
    EXPECT_EQ(combo->getSelected(), 0);
    // With three items the valid indices are 0 to 2, so 3 gives null.
    EXPECT_EQ(combo->getItem(3), nullptr);

    // (20, 20) lies inside the field, which spans 10..150 by 10..38.
    gui.click(20, 20);
    ASSERT_TRUE(combo->isListOpen());
    auto* list = static_cast<brindle::gui::CGUIComboBox*>(combo)->getList();
    // The items are the children of the list's second child; index 2 there is "High".
    const Rect2i third = list->getChildren()[1]->getChildren()[2]->getAbsolutePosition();
    clickAt(third);
    EXPECT_FALSE(combo->isListOpen());
    EXPECT_EQ(combo->getSelected(), 2);
    EXPECT_EQ(combo->getText(), u"High");
    EXPECT_EQ(gui.log.count(EGET_COMBO_CHANGED, combo), 1);

    // The pause keeps this click from joining the earlier one as a double click.
    gui.pause();
    gui.click(20, 20);
    ASSERT_TRUE(combo->isListOpen());
    gui.pause();
    gui.click(300, 200); // outside both: closes, takes the focus away
    EXPECT_FALSE(combo->isListOpen());
    gui.render();
    gui.endFrame();
}

TEST_F(GUIComposed, ComboBoxListOpensWhereThereIsRoom) {
    // The screen is 240 high. Each case: the field's top, the item count, and where the list
    // must lie: below the field or above it, and whether it is cut to the room on that side.
    struct Case {
        int top;
        int items;
        bool above;
        bool cut;
    };
    // Worked with a 20-high field: at top 100 there are 100 rows above and 240 - 120 = 120 below,
    // so the list goes below and reaches 240; at top 130 there are 130 above and 90 below, so it
    // goes above and reaches 0.
    const Case cases[] = {
        {10, 3, false, false},  // plenty of room below
        {200, 3, true, false},  // no room below: above
        {100, 20, false, true}, // eight rows fit on neither side: the larger side, cut to it
        {130, 20, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        IGUIComboBox* combo = gui.env->addComboBox(Rect2i(10, c.top, 150, c.top + 20), nullptr, 1);
        for (int i = 0; i < c.items; ++i)
            combo->addItem(u"item");
        gui.pause();
        gui.click(20, c.top + 10);
        ASSERT_TRUE(combo->isListOpen());
        const Rect2i list = static_cast<brindle::gui::CGUIComboBox*>(combo)->getList()->getAbsolutePosition();
        if (c.above) {
            EXPECT_EQ(list.lowerRight.y, c.top);
            // Only a list that is cut reaches the top edge, and it never goes above it.
            EXPECT_EQ(list.upperLeft.y <= 0, c.cut);
            EXPECT_GE(list.upperLeft.y, 0);
        } else {
            EXPECT_EQ(list.upperLeft.y, c.top + 20);
            EXPECT_EQ(list.lowerRight.y >= 240, c.cut);
            EXPECT_LE(list.lowerRight.y, 240);
        }
        // Clearing between cases keeps an earlier combo box from catching the next click.
        gui.env->clear();
    }
}

TEST_F(GUIComposed, TabButtonRowPlacesAndReportsTabs) {
    IGUITabButtonRow* row = gui.env->addTabButtonRow(Pos2i(0, 0), 200, nullptr, 1);
    EXPECT_EQ(row->addTab(u"One"), 0);
    EXPECT_EQ(row->addTab(u"Two", false), 1);
    // While the tabs fit, each starts where the previous one ends, so the second starts at 96.
    EXPECT_EQ(row->getTabRect(1).upperLeft.x, 96) << "side by side while they fit";
    EXPECT_EQ(row->addTab(u"Three"), 2);
    // Three tabs of 96 need 288 of the 200 pixels, so they are spread over the row: a step of 52
    // leaves the last one ending at 2 * 52 + 96 = 200.
    EXPECT_EQ(row->getTabRect(1).upperLeft.x, 52) << "(200 - 96) / 2: overlapping evenly";
    // An out-of-range tab gives an empty caption, and highlighting tab 9 is ignored.
    EXPECT_EQ(row->getTabCaption(7), u"");
    row->highlightTab(9);
    row->highlightTab(1);
    EXPECT_TRUE(row->isTabHighlighted(1));

    auto* impl = static_cast<brindle::gui::CGUITabButtonRow*>(row);
    // The click lands 12 pixels into the third tab, away from its close rectangle.
    clickAt(Rect2i(row->getTabRect(2).upperLeft.x + 4, 4, row->getTabRect(2).upperLeft.x + 20, 20));
    EXPECT_EQ(row->getActiveTab(), 2);
    EXPECT_EQ(gui.log.count(EGET_TAB_CHANGED, row), 1);
    clickAt(impl->getCloseRect(2));
    ASSERT_EQ(gui.log.count(EGET_TAB_CLOSED, row), 1);
    for (const SEvent& e : gui.log.events) {
        if (e.type == EET_GUI && e.gui.kind == EGET_TAB_CLOSED) {
            // The closed tab's index travels in the event's extra field.
            EXPECT_EQ(e.gui.extra, 2);
        }
    }
}

TEST_F(GUIComposed, TabControlShowsOnlyTheActivePage) {
    IGUITabControl* tabs = gui.env->addTabControl(Rect2i(10, 10, 300, 200), nullptr, true, true, 1);
    IGUITab* a = tabs->addTab(u"General");
    IGUITab* b = tabs->addTab(u"Video");
    // Only the first tab added is shown; later tabs start hidden.
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // An out-of-range index is refused; choosing the tab already active is accepted but sends no
    // event.
    EXPECT_FALSE(tabs->setActiveTab(5));
    EXPECT_TRUE(tabs->setActiveTab(1));
    EXPECT_EQ(gui.log.count(EGET_TAB_CHANGED, tabs), 1);
    EXPECT_TRUE(tabs->setActiveTab(1));
    EXPECT_EQ(gui.log.count(EGET_TAB_CHANGED, tabs), 1) << "no change, no event";
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    clickAt(static_cast<brindle::gui::CGUITabControl*>(tabs)->getTabHeaderRect(0));
    EXPECT_EQ(tabs->getActiveTab(), 0);
}

TEST_F(GUIComposed, MessageBoxAnswersKeysWithoutFocusAndButtons) {
    IGUIWindow* box = gui.env->addMessageBox(u"Quit?", u"Leave the game now?", true, EMBF_YES | EMBF_NO, nullptr, 5);
    // A modal message box sits inside a modal screen that is a child of the root.
    IGUIElement* screen = box->getParent();
    EXPECT_EQ(screen->getParent(), gui.root());
    // The grab keeps the box alive after it removes itself, so its parent can still be checked
    // before the drop.
    box->grab();
    // Escape answers No even though no element has the focus.
    gui.tap(SDLK_ESCAPE);
    EXPECT_EQ(gui.log.count(EGET_MESSAGEBOX_NO, box), 1);
    EXPECT_EQ(box->getParent(), nullptr);
    EXPECT_TRUE(gui.root()->getChildren().empty()) << "the modal screen left with the box";
    box->drop();

    IGUIWindow* ok = gui.env->addMessageBox(u"Note", u"Saved.", false, EMBF_OK | EMBF_CANCEL);
    IGUIElement* okButton = nullptr;
    for (IGUIElement* child : ok->getChildren())
        if (child->getText() == u"OK")
            okButton = child;
    ASSERT_NE(okButton, nullptr);
    // The grab keeps the box alive while the OK click closes it.
    ok->grab();
    clickAt(okButton->getAbsolutePosition());
    EXPECT_EQ(gui.log.count(EGET_MESSAGEBOX_OK, ok), 1);
    ok->drop();
    gui.log.clear();
    gui.tap(SDLK_RETURN);
    // Once the box is gone, Return reaches no message box, so no OK event follows.
    EXPECT_EQ(gui.log.count(EGET_MESSAGEBOX_OK), 0);
}

TEST_F(GUIComposed, DetachableFrameDragsLocksResizesHidesAndOffersItsMenu) {
    auto* frame = static_cast<brindle::gui::CGUIDetachableFrame*>(
        gui.env->addDetachableFrame(Rect2i(50, 50, 200, 150), nullptr, 9, 500, true, true));
    frame->addMenuOption(u"Reset", 42);
    gui.move(100, 120);
    gui.button(100, 120, true);
    EXPECT_TRUE(frame->isDragging());
    gui.move(110, 130);
    gui.button(110, 130, false);
    // Dragging from (100, 120) to (110, 130) moves the frame 10 each way: (50, 50, 200, 150)
    // becomes (60, 60, 210, 160).
    EXPECT_EQ(frame->getRelativePosition(), Rect2i(60, 60, 210, 160));

    gui.pause();
    gui.click(100, 120);
    gui.click(100, 120); // a double click locks a lockable frame
    EXPECT_TRUE(frame->isLocked());
    gui.pause();
    gui.move(100, 120);
    gui.button(100, 120, true);
    // A locked frame does not start a drag.
    EXPECT_FALSE(frame->isDragging());
    gui.button(100, 120, false);

    frame->setResizable(true, 100, 80);
    const Pos2i grip = centre(frame->getGripRect());
    gui.pause();
    gui.move(grip.x, grip.y);
    gui.button(grip.x, grip.y, true);
    gui.move(grip.x - 200, grip.y + 20);
    gui.button(grip.x - 200, grip.y + 20, false);
    // The frame was 150 by 100; dragging the grip 200 left and 20 down asks for a negative width,
    // which is held at the minimum of 100, while the height grows to 120.
    EXPECT_EQ(frame->getRelativePosition().getSize(), Size2i(100, 120)) << "not below the minimum width";
    EXPECT_GE(gui.log.count(EGET_RESIZED, frame), 1);

    // The menu: unlock, then the frame's own option.
    clickAt(frame->getMenuButton()->getAbsolutePosition());
    ASSERT_NE(frame->getOpenMenu(), nullptr);
    // While the frame is locked, the menu's first item unlocks it, and choosing that item closes
    // the menu.
    EXPECT_EQ(*frame->getOpenMenu()->getItemText(0), u"Unlock Window");
    clickAt(frame->getOpenMenu()->getItemRect(0));
    EXPECT_FALSE(frame->isLocked());
    EXPECT_EQ(frame->getOpenMenu(), nullptr);
    clickAt(frame->getMenuButton()->getAbsolutePosition());
    // Item 1 is the option added with id 42, which the frame reports as a popup click carrying 42.
    clickAt(frame->getOpenMenu()->getItemRect(1));
    int reported = 0;
    for (const SEvent& e : gui.log.events)
        reported += e.type == EET_GUI && e.gui.kind == EGET_POPUP_ITEM_CLICKED && e.gui.caller == frame && e.gui.extra == 42;
    EXPECT_EQ(reported, 1);

    // The close button of a hideable frame.
    IGUIElement* hide = frame->getChildren()[1];
    // The frame's second child is its hide button.
    clickAt(hide->getAbsolutePosition());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(gui.log.count(EGET_HIDDEN, frame), 1);
    gui.render();
    gui.endFrame();
}

TEST_F(GUIComposed, MenuBarOpensListsAndReportsCommands) {
    IGUIWindow* window = gui.env->addWindow(Rect2i(0, 0, 300, 200), false, u"editor");
    auto* bar = static_cast<brindle::gui::CGUIMenu*>(gui.env->addMenu(window, 3));
    const int32_t file = bar->addMenu(u"File");
    bar->addCommand(file, u"New", 100);
    bar->addCommand(file, u"Quit", 101);
    auto* tools = static_cast<brindle::gui::CGUIToolBar*>(gui.env->addToolBar(window, 4));
    IGUIElement* save = tools->addButton(50, u"Save", u"Save the level");
    // The tool bar lays its buttons out below the menu bar in the same window.
    EXPECT_GE(save->getAbsolutePosition().upperLeft.y, bar->getAbsolutePosition().lowerRight.y) << "below the menu bar";
    EXPECT_NE(save->getToolTip(), nullptr);

    clickAt(bar->getTitleRect(file));
    ASSERT_NE(bar->getOpenList(), nullptr);
    // Item 1 is "Quit", so the last command is 101, and choosing it closes the list.
    clickAt(bar->getOpenList()->getItemRect(1));
    EXPECT_EQ(bar->getLastCommand(), 101);
    EXPECT_EQ(gui.log.count(EGET_POPUP_ITEM_CLICKED, bar), 1);
    EXPECT_EQ(bar->getOpenList(), nullptr);

    auto* popup = static_cast<brindle::gui::CGUIContextMenu*>(gui.env->addPopupMenu(u"Pick", Pos2i(150, 100)));
    popup->addItem(u"A", 1);
    // The third argument false adds B disabled.
    popup->addItem(u"B", 2, false);
    popup->grab();
    clickAt(popup->getItemRect(1));
    EXPECT_EQ(gui.log.count(EGET_POPUP_ITEM_CLICKED, popup), 0) << "a disabled item";
    gui.pause();
    gui.click(5, 190); // elsewhere: closes
    EXPECT_EQ(gui.log.count(EGET_POPUP_CLOSED, popup), 1);
    popup->drop();
}

TEST_F(GUIComposed, FileOpenDialogBrowsesWithMouseAndKeys) {
    // The process id keeps the folder apart from that of any other test process.
    const fs::path dir = fs::temp_directory_path() / ("marrow-gui-" + std::to_string(::getpid()));
    fs::create_directories(dir / "levels");
    std::ofstream(dir / "levels" / "one.lvl") << "x";
    std::ofstream(dir / "readme.txt") << "x";
    auto* dialog = static_cast<brindle::gui::CGUIFileOpenDialog*>(gui.env->addFileOpenDialog(u"Open", true));
    ASSERT_TRUE(dialog->setDirectory(dir.string()));
    EXPECT_FALSE(dialog->setDirectory((dir / "missing").string()));
    brindle::gui::CGUIListBox* list = dialog->getList();
    // ".." comes first, then the folder with a trailing slash, then the file.
    ASSERT_EQ(list->getItemCount(), 3); // .., levels/, readme.txt
    EXPECT_EQ(*list->getTextItem(1), u"levels/");

    // Into the folder with a double click, then the file with the keys.
    const Rect2i levels = list->getChildren()[1]->getChildren()[1]->getAbsolutePosition();
    const Pos2i at = centre(levels);
    gui.pause();
    gui.click(at.x, at.y);
    // A double click on "levels/" enters that folder.
    gui.click(at.x, at.y);
    EXPECT_EQ(dialog->getDirectory(), (dir / "levels").string());
    gui.env->setFocus(list);
    gui.tap(SDLK_DOWN);
    gui.tap(SDLK_DOWN);
    EXPECT_EQ(list->getSelected(), 1) << "past \"..\" to the file";
    dialog->grab();
    gui.tap(SDLK_RETURN);
    // Return on the selected file gives its full path and closes the dialog.
    EXPECT_EQ(dialog->getFileName(), (dir / "levels" / "one.lvl").string());
    EXPECT_EQ(gui.log.count(EGET_FILE_SELECTED, dialog), 1);
    EXPECT_TRUE(gui.root()->getChildren().empty()) << "closed with its modal screen";
    dialog->drop();

    // A dialog with an empty title is cancelled with Escape.
    IGUIElement* second = gui.env->addFileOpenDialog(u"", false);
    second->grab();
    gui.tap(SDLK_ESCAPE);
    EXPECT_EQ(gui.log.count(EGET_FILE_CANCELLED, second), 1);
    second->drop();
    fs::remove_all(dir);
}

TEST_F(GUIComposed, FaderRunsItsTime) {
    auto* fader = static_cast<brindle::gui::CGUIInOutFader*>(gui.env->addInOutFader(nullptr));
    // With no parent, the fader covers the whole 320 by 240 screen.
    EXPECT_EQ(fader->getAbsolutePosition(), Rect2i(0, 0, 320, 240));
    EXPECT_TRUE(fader->isReady());
    fader->fadeOut(100000);
    EXPECT_FALSE(fader->isReady());
    // Right after a long fade-out starts, the alpha is still low.
    EXPECT_LT(fader->currentAlpha(), 10u);
    // A fade-in of length 0 finishes at once, leaving the alpha at 0.
    fader->fadeIn(0);
    EXPECT_TRUE(fader->isReady());
    EXPECT_EQ(fader->currentAlpha(), 0u);
}

TEST_F(GUIComposed, PopupMenuIsAsWideAsItsWidestItem) {
    // Made 100 wide (the detachable frame's menu): the title and the items are longer.
    auto* frame = static_cast<brindle::gui::CGUIDetachableFrame*>(
        gui.env->addDetachableFrame(Rect2i(50, 50, 250, 150), nullptr, 9, 500, true, true));
    frame->addMenuOption(u"Reset the whole layout to its defaults", 7);
    clickAt(frame->getMenuButton()->getAbsolutePosition());
    brindle::gui::CGUIContextMenu* menu = frame->getOpenMenu();
    ASSERT_NE(menu, nullptr);
    IGUIFont* font = gui.env->getSkin()->getFont();
    ASSERT_NE(font, nullptr);
    const int32_t widest = font->getDimension(u"Reset the whole layout to its defaults").width;
    // The check is only meaningful if the text is wider than the 100 the menu was made with.
    ASSERT_GT(widest, 100);
    for (int32_t i = 0; i < menu->getItemCount(); ++i) {
        // Each item's text fits between the item's text start (10 in) and its right edge.
        const Rect2i r = menu->getItemRect(i);
        EXPECT_GE(r.getWidth() - 8, font->getDimension(menu->getItemText(i)->c_str()).width) << i;
    }
    // The title "Menu Options" also fits, with 16 pixels to spare.
    EXPECT_GE(menu->getAbsolutePosition().getWidth() - 16, font->getDimension(u"Menu Options").width);
    // A short menu keeps the width it was made with.
    auto* small = static_cast<brindle::gui::CGUIContextMenu*>(gui.env->addPopupMenu(u"", Pos2i(5, 5), 100));
    small->addItem(u"A", 1);
    // A menu whose items fit keeps the width of 100 it was given.
    EXPECT_EQ(small->getAbsolutePosition().getWidth(), 100);
}
