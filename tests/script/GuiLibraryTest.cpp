// The script GUI library driven through the device: real mouse and key events go to the GUI
// environment, the elements raise GUI events, and the game's callbacks print what they got.
#include <gtest/gtest.h>

#include "core/SEvent.h"
#include "device/IBrindleDevice.h"
#include "gui/CGUITabButtonRow.h"
#include "gui/IGUIEnvironment.h"
#include "harness/GameHarness.h"

using marrow::testing::CGameHarness;
using namespace kiln::event;

namespace {

SEvent mouse(int32_t kind, int x, int y, int clicks = 1) {
    SEvent e(EET_MOUSE);
    e.mouse.kind = kind;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.clicks = kind == EMK_MOVED ? 0 : clicks;
    return e;
}

// Move there, press and release a button (0 left, 1 right).
void click(CGameHarness& game, int x, int y, int button = 0, int clicks = 1) {
    game.postEvent(mouse(EMK_MOVED, x, y));
    game.postEvent(mouse(EMK_LEFT_PRESSED + button, x, y, clicks));
    game.postEvent(mouse(EMK_LEFT_RELEASED + button, x, y, clicks));
}

void type(CGameHarness& game, const std::u16string& text) { game.typeText(text); }

TEST(GuiApi, MethodsKindsAndBadArguments) {
    CGameHarness game("gui_api");
    EXPECT_TRUE(game.runFrames(3));
    EXPECT_TRUE(game.printed("gui_api done")) << game.transcript();
    EXPECT_TRUE(game.linesStartingWith("FAIL").empty()) << game.transcript();
    // "slider", then the bad type names that are strings or numbers: "x", 3, -1, 1e300.
    EXPECT_EQ(game.count("gui_createComponent: Invalid type name"), 5) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
}

class GuiInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.runFrames(2)) << game.transcript(); }
    CGameHarness game{"gui_input"};
};

TEST_F(GuiInput, HitTestSeesVisibleElementsOnly) {
    EXPECT_TRUE(game.printed("hit visible window=true")) << game.transcript();
    EXPECT_TRUE(game.printed("hit invisible window=false label visible=true")) << game.transcript();
    EXPECT_TRUE(game.printed("hit background=false")) << game.transcript();
}

TEST_F(GuiInput, ClickCallsOnClickWithTheObjectOnly) {
    click(game, 20, 20);
    EXPECT_EQ(game.count("onClick button self=true args="), 1) << game.transcript();
    // A press inside and a release outside is no click.
    game.postEvent(mouse(EMK_LEFT_PRESSED, 20, 20));
    game.postEvent(mouse(EMK_MOVED, 300, 230));
    game.postEvent(mouse(EMK_LEFT_RELEASED, 300, 230));
    EXPECT_EQ(game.count("onClick button self=true args="), 1) << game.transcript();
}

TEST_F(GuiInput, ClickAreaReportsButtonAndState) {
    click(game, 250, 30, 1);
    click(game, 250, 30, 0);
    EXPECT_TRUE(game.printed("onClick area self=true args=1,1")) << game.transcript();
    EXPECT_TRUE(game.printed("onClick area self=true args=1,0")) << game.transcript();
    EXPECT_TRUE(game.printed("onClick area self=true args=0,1")) << game.transcript();
    EXPECT_TRUE(game.printed("onClick area self=true args=0,0")) << game.transcript();
}

TEST_F(GuiInput, TypingAndEnterInAnEditBox) {
    click(game, 20, 60);
    type(game, u"hi");
    game.pressKey(13);
    EXPECT_TRUE(game.printed("onChange edit text=h")) << game.transcript();
    EXPECT_TRUE(game.printed("onChange edit text=hi")) << game.transcript();
    EXPECT_TRUE(game.printed("onApply edit text=hi")) << game.transcript();
}

TEST_F(GuiInput, TypedAccentsReachTheScriptAsUtf8) {
    click(game, 20, 60);
    type(game, u"Caf\u00E9\u0153");
    game.pressKey(13);
    EXPECT_TRUE(game.printed("onApply edit text=Caf\xC3\xA9\xC5\x93")) << game.transcript();
}

TEST_F(GuiInput, CheckBoxToggles) {
    click(game, 15, 85);
    click(game, 15, 85);
    EXPECT_TRUE(game.printed("onChange check checked=true")) << game.transcript();
    EXPECT_TRUE(game.printed("onChange check checked=false")) << game.transcript();
}

TEST_F(GuiInput, ListBoxSelectionAndReselection) {
    // Items stack from the top of the list; the first one is near y = 12.
    click(game, 150, 13);
    EXPECT_TRUE(game.printed("onChange list selected=0")) << game.transcript();
    click(game, 150, 13);
    EXPECT_TRUE(game.printed("onRepeat list selected=0")) << game.transcript();
}

TEST_F(GuiInput, TabCloseButtonReportsTheTab) {
    // The row is found in the tree; where its close buttons stand is the row's own business.
    brindle::gui::CGUITabButtonRow* row = nullptr;
    auto* env = dynamic_cast<kiln::gui::IGUIEnvironment*>(game.device()->getGUIEnvironment());
    ASSERT_NE(env, nullptr);
    for (kiln::gui::IGUIElement* e : env->getRootGUIElement()->getChildren())
        if (auto* r = dynamic_cast<brindle::gui::CGUITabButtonRow*>(e))
            row = r;
    ASSERT_NE(row, nullptr);
    const kiln::Rect2i close = row->getCloseRect(1);
    ASSERT_GT(close.getWidth(), 0);
    click(game, (close.upperLeft.x + close.lowerRight.x) / 2, (close.upperLeft.y + close.lowerRight.y) / 2);
    EXPECT_TRUE(game.printed("onTabClosed tabs self=true args=1")) << game.transcript();
}

TEST_F(GuiInput, NonFunctionCallbackIsSilentAndAnErrorIsPrinted) {
    const size_t before = game.lines().size();
    click(game, 20, 120);
    EXPECT_EQ(game.lines().size(), before) << game.transcript();

    // Only the message goes to print: no error screen.
    click(game, 20, 150);
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
    EXPECT_EQ(game.lines().size(), before + 1) << game.transcript();
    EXPECT_NE(game.transcript().find("broken button"), std::string::npos) << game.transcript();
    // Neither the game nor the other components stop.
    click(game, 20, 20);
    EXPECT_EQ(game.count("onClick button self=true args="), 1) << game.transcript();
    ASSERT_TRUE(game.runFrames(1));
}

TEST_F(GuiInput, RemoveTakesEffectAtTheEndOfTheFrame) {
    click(game, 80, 120);
    EXPECT_TRUE(game.printed("doomed removed in callback, still there=true")) << game.transcript();
    ASSERT_TRUE(game.runFrames(2));
    // frame numbers count frameUpdate calls: the first frame has dt 0 and none.
    const auto alive = game.linesStartingWith("frame ");
    ASSERT_GE(alive.size(), 3u) << game.transcript();
    EXPECT_EQ(alive[alive.size() - 2].substr(alive[alive.size() - 2].find(' ', 6) + 1), "doomed alive=true")
        << game.transcript();
    EXPECT_EQ(alive.back().substr(alive.back().find(' ', 6) + 1), "doomed alive=false") << game.transcript();
    // The button is gone from the screen too.
    click(game, 80, 120);
    EXPECT_EQ(game.count("doomed removed in callback, still there=true"), 1) << game.transcript();
}

} // namespace
