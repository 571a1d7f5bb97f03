// The GUI as players use it, through the device's event path: removal from a draw callback,
// very deep trees, focus on hidden, disabled and removed elements, the combo box's arrow,
// onBlur, clicks faked at start-up, errors in callbacks and their argument messages, Tab across
// many components. The game (tests/games/gui_player) is built up by Lua run in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CMarrowMain.h"
#include "app/CRunLuaState.h"
#include "core/SEvent.h"
#include "device/IBrindleDevice.h"
#include "gui/CGUIComboBox.h"
#include "gui/IGUIEnvironment.h"
#include "harness/GameHarness.h"
#include "script/CLuaManager.h"
#include "video/CVideoOpenGL.h"

using marrow::testing::CGameHarness;
using namespace kiln::event;

namespace {

// Builds a mouse event at (x, y). A move carries zero clicks; any other kind carries one, so a
// press and its release count as a single click.
SEvent mouse(int32_t kind, int x, int y) {
    SEvent e(EET_MOUSE);
    e.mouse.kind = kind;
    e.mouse.x = x;
    e.mouse.y = y;
    e.mouse.clicks = kind == EMK_MOVED ? 0 : 1;
    return e;
}

// Moves the pointer first and then presses and releases the left button at the same point. The
// later tests rely on press and release landing on the same element.
void click(CGameHarness& game, int x, int y) {
    game.postEvent(mouse(EMK_MOVED, x, y));
    game.postEvent(mouse(EMK_LEFT_PRESSED, x, y));
    game.postEvent(mouse(EMK_LEFT_RELEASED, x, y));
}

// Sends the text through the harness's text input, one code unit string per call.
void type(CGameHarness& game, const std::u16string& text) { game.typeText(text); }

// Runs Lua in the game; its results as strings ("nil" for nil), or "error: ..." when it fails.
std::vector<std::string> run(const std::string& code) {
    // Uses the current Lua state of the running game, so the chunk sees the globals that main.lua
    // and earlier run calls left behind, such as `place`, `W` and `win`.
    lua_State* L = marrow::lua::CLuaManager::getCurrentState();
    // The stack height is taken before the chunk runs, so only the values the chunk returned are
    // read. For example, `return 1, nil` leaves two values, which become "1" and "nil".
    const int top = lua_gettop(L);
    std::vector<std::string> out;
    if (luaL_dostring(L, code.c_str()) != 0) {
        out.push_back(std::string("error: ") + lua_tostring(L, -1));
    } else {
        for (int i = top + 1; i <= lua_gettop(L); ++i) {
            // Each result goes through the script's own global tostring, so booleans, numbers, nil
            // and userdata come back as the text a script's print would show.
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out.push_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    // Pops the results, or the error message, so calls made one after another leave the stack as
    // they found it.
    lua_settop(L, top);
    return out;
}

// Gives the first result, or "(nothing)" when the chunk returned none, so an assertion never
// indexes an empty vector.
std::string run1(const std::string& code) {
    const auto r = run(code);
    return r.empty() ? "(nothing)" : r[0];
}

// Each test gets a fresh gui_player game that has already run two frames. By then main.lua and
// gameInit have both run, including their faked clicks.
class GuiPlayer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.runFrames(2)) << game.transcript(); }
    // The device's GUI environment seen through the kiln interface, for tests that walk the
    // element tree.
    kiln::gui::IGUIEnvironment* env() {
        return dynamic_cast<kiln::gui::IGUIEnvironment*>(game.device()->getGUIEnvironment());
    }
    CGameHarness game{"gui_player"};
};

TEST_F(GuiPlayer, RemovingInsideOnDrawWaitsForTheWalk) {
    // Each kind, both draw report modes; a child that removes its parent; a parent that
    // removes its child before the child is drawn.
    ASSERT_EQ(run1(R"lua(
        local n = 0
        for _, kind in ipairs({ "window", "label", "button", "frame", "editbox", "listbox", "combobox" }) do
            for mode = 1, 2 do
                local c = place(gui.createComponent(kind, nil, kind .. mode), 10 * n, 10, 40, 30)
                c:setReportOnDraw(mode)
                function c:onDraw() print("drawn " .. kind .. mode); gui.removeComponent(self) end
                n = n + 1
            end
        end
        local parent = place(gui.createComponent("window", nil, "parent"), 100, 100, 80, 60)
        local child = place(gui.createComponent("button", parent, "child"), 5, 30, 20, 20)
        child:setReportOnDraw(1)
        function child:onDraw() print("child removes parent"); print("removed " .. gui.removeComponent(parent)) end
        local holder = place(gui.createComponent("window", nil, "holder"), 200, 100, 80, 60)
        local held = place(gui.createComponent("label", holder, "held"), 5, 30, 20, 20)
        holder:setReportOnDraw(1)
        function holder:onDraw() gui.removeComponent(held); print("holder drew") end
        return "built")lua"),
              "built");
    // In the first frame every component draws once and asks to be removed. The next two frames
    // show whether any of them came back.
    ASSERT_TRUE(game.runFrames(3)) << game.transcript();
    for (const char* kind : {"window", "label", "button", "frame", "editbox", "listbox", "combobox"})
        for (int mode = 1; mode <= 2; ++mode)
            EXPECT_EQ(game.count(std::string("drawn ") + kind + std::to_string(mode)), 1)
                << kind << mode << "\n" << game.transcript();
    EXPECT_EQ(game.count("child removes parent"), 1) << game.transcript();
    // removeComponent answers with how many elements went away: the parent and its child make 2.
    EXPECT_TRUE(game.printed("removed 2")) << game.transcript();
    // The holder stays on screen through all three frames, so it draws three times even though it
    // removed its child.
    EXPECT_EQ(game.count("holder drew"), 3) << game.transcript();
    // Everything removed is gone from the screen; the holder stays.
    EXPECT_EQ(run("return gui.isElementAt(15, 15), gui.isElementAt(120, 140), gui.isElementAt(210, 140)"),
              (std::vector<std::string>{"false", "false", "true"}));
}

// Each new label is the child of the previous one. createComponent gives back a false value once
// the depth passes the bound, and the loop stops there with made at 2000.
TEST_F(GuiPlayer, DeepChainIsRefusedBeyondTheBoundAndTheRestDraws) {
    // 100,000 levels asked for: the chain stops at the bound with a message; drawing, hit
    // tests and removal of what was made work.
    EXPECT_EQ(run(R"lua(
        local parent, made = nil, 0
        for i = 1, 100000 do
            local c = gui.createComponent("label", parent)
            if not c then break end
            if i == 1 then first = c; c:setRelativePosition(10, 10, 50, 50)
            else c:setRelativePosition(0, 0, 50, 50) end
            parent, made = c, i
        end
        last = parent
        return made)lua"),
              std::vector<std::string>{"2000"});
    // The loop breaks at the first refusal, so the message appears exactly once.
    EXPECT_EQ(game.count("gui_createComponent: the parent is nested too deeply (at most 2000 levels)"), 1)
        << game.transcript().substr(0, 2000);
    ASSERT_TRUE(game.runFrames(2));
    // Every level below the first sits at 0,0 with size 50×50 inside its parent, so the whole
    // chain covers 10..60 on both axes, and (20, 20) hits it.
    EXPECT_EQ(run1("return gui.isElementAt(20, 20)"), "true");
    // Removing the top label takes the whole chain with it: 2000 elements.
    EXPECT_EQ(run1("return gui.removeComponent(first)"), "2000");
    EXPECT_EQ(run1("return gui.isElementAt(20, 20)"), "false");
    // One more frame, so drawing runs once after the removal.
    ASSERT_TRUE(game.runFrames(1));
}

// A window with an edit box, and a button outside it.
const char* kWindowWithBox = R"lua(
    win = place(gui.createComponent("window", nil, "win"), 10, 10, 150, 80)
    box = place(gui.createComponent("editbox", win, "box"), 10, 30, 120, 20)
    outside = place(gui.createComponent("button", nil, "outside"), 200, 150, 60, 30)
    function outside:onClick() print("onClick outside") end
    function box:onBlur() print("onBlur box") end
    return "built")lua";

// Each way ends the box's focus differently. The game is rebuilt with the same script on each
// pass.
TEST_F(GuiPlayer, HiddenDisabledOrRemovedElementsLoseTheFocus) {
    const char* ways[] = {"win:setVisible(false)", "win:setEnabled(false)", "box:setVisible(false)",
                          "gui.removeComponent(win)"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        ASSERT_EQ(run1(kWindowWithBox), "built");
        // The window is at 10,10 and the box sits 10,30 inside it, so the box covers x 20..140 and
        // y 40..60 on screen. The point (40, 50) is inside the box.
        click(game, 40, 50); // focus into the box
        type(game, u"a");
        ASSERT_EQ(run1("return box:getText():toString()"), "a");
        ASSERT_EQ(run1(std::string(way) + " return 'done'"), "done");
        // Keys reach the game again, and the first click on the button is a click.
        const int keys = game.count("game keyPress 39");
        game.pressKey(39);
        EXPECT_EQ(game.count("game keyPress 39"), keys + 1) << game.transcript();
        const int clicks = game.count("onClick outside");
        click(game, 230, 165);
        EXPECT_EQ(game.count("onClick outside"), clicks + 1) << game.transcript();
        // Removes what this pass built, so the next pass starts from an empty screen. The frame
        // lets the removal take effect first.
        run("gui.removeComponent(outside) if win then gui.removeComponent(win) end");
        ASSERT_TRUE(game.runFrames(1));
    }
    // The box heard it each time it lost the focus (not when it was removed with its wrapper).
    EXPECT_EQ(game.count("onBlur box"), 3) << game.transcript();
}

// The button covers 200..260 by 150..180, and (230, 165) is its middle. The focused window must
// let this click through, and the box loses the focus on the way.
TEST_F(GuiPlayer, VisibleWindowDoesNotEatAClickOutsideIt) {
    ASSERT_EQ(run1(kWindowWithBox), "built");
    click(game, 40, 50);
    click(game, 230, 165);
    EXPECT_EQ(game.count("onClick outside"), 1) << game.transcript();
    EXPECT_EQ(game.count("onBlur box"), 1) << game.transcript();
}

TEST_F(GuiPlayer, ComboArrowOpensAfterTheFieldOpenedAndClosedTheList) {
    ASSERT_EQ(run1(R"lua(
        combo = place(gui.createComponent("combobox", nil, "combo"), 10, 10, 120, 20)
        combo:addTextItem(W("one")); combo:addTextItem(W("two"))
        return "built")lua"),
              "built");
    // Finds the combo box among the root's children. If there were several, the last one found
    // would be used.
    brindle::gui::CGUIComboBox* combo = nullptr;
    for (kiln::gui::IGUIElement* e : env()->getRootGUIElement()->getChildren())
        if (auto* c = dynamic_cast<brindle::gui::CGUIComboBox*>(e))
            combo = c;
    ASSERT_NE(combo, nullptr);
    // The combo covers x 10..130 and y 10..30. x 30 is on the field, and x 125, used below, lies
    // near its right edge where the arrow is. A non-null list means the list is open.
    click(game, 30, 20); // the field opens the list
    EXPECT_NE(combo->getList(), nullptr);
    click(game, 30, 20); // and closes it
    EXPECT_EQ(combo->getList(), nullptr);
    click(game, 125, 20); // the arrow opens it again
    EXPECT_NE(combo->getList(), nullptr);
    click(game, 125, 20); // and closes it
    EXPECT_EQ(combo->getList(), nullptr);
}

// Focus given by setFocus raises no onBlur. Hiding some other element leaves the focus where it
// is.
TEST_F(GuiPlayer, OnBlurRunsForTheElementThatLostTheFocus) {
    ASSERT_EQ(run1(kWindowWithBox), "built");
    run("box:setFocus()");
    EXPECT_EQ(game.count("onBlur box"), 0);
    run("outside:setVisible(false)"); // focus elsewhere changes nothing
    EXPECT_EQ(game.count("onBlur box"), 0);
    // A release outside the box takes the focus away.
    game.postEvent(mouse(EMK_LEFT_RELEASED, 300, 200));
    EXPECT_EQ(game.count("onBlur box"), 1) << game.transcript();
}

// These lines were printed during SetUp, by clicks faked while main.lua and gameInit ran.
TEST_F(GuiPlayer, ClicksFakedAtStartUpRunTheirCallbacks) {
    EXPECT_TRUE(game.printed("onClick early in main.lua")) << game.transcript();
    EXPECT_TRUE(game.printed("onClick init in gameInit")) << game.transcript();
    EXPECT_TRUE(game.printed("gui_player ready")) << game.transcript();
}

// An error in a GUI callback only prints its message. The transcript shows neither the error
// screen, its CTRL+R hint nor any mention of a screenshot. The callback runs again on the second
// click.
TEST_F(GuiPlayer, CallbackErrorIsPrintedAndTheCallbackStaysOn) {
    ASSERT_EQ(run1(R"lua(
        broken = place(gui.createComponent("button", nil, "broken"), 10, 10, 50, 20)
        function broken:onClick() print("broken runs"); error("broken button") end
        return "built")lua"),
              "built");
    click(game, 20, 20);
    click(game, 20, 20);
    ASSERT_TRUE(game.runFrames(1));
    EXPECT_EQ(game.count("broken runs"), 2) << game.transcript();
    EXPECT_EQ(game.count("A Lua script error has occurred!"), 0) << game.transcript();
    EXPECT_EQ(game.transcript().find("CTRL+R"), std::string::npos) << game.transcript();
    EXPECT_EQ(game.transcript().find("screenshot"), std::string::npos) << game.transcript();
    // Counts the lines that contain the message, because the printed text may have more in front
    // of it, such as a location.
    int messages = 0;
    for (const std::string& line : game.lines())
        messages += line.find("broken button") != std::string::npos;
    EXPECT_EQ(messages, 2) << game.transcript();
    // The game's hooks stay on too.
    game.pressKey(39);
    EXPECT_TRUE(game.printed("game keyPress 39")) << game.transcript();
}

// The numbers are counted as the script wrote the call. In b:setText(5) the 5 is argument #1, even
// though self comes before it.
TEST_F(GuiPlayer, ArgumentErrorsNameTheMethodAndTheScriptsArgument) {
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"b:setText(5)", "bad argument #1 to 'setText' (WChar expected, got number)"},
        {"b:setRelativePosition(1, 2, 'x', 4)", "bad argument #3 to 'setRelativePosition'"},
        {"b:moveTo(1, {})", "bad argument #2 to 'moveTo'"},
        {"gui.setSkinColor(1, 2, 3, 4, 'x')", "bad argument #5 to 'setSkinColor'"},
    };
    run("b = gui.createComponent('button', nil, 'b')");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // pcall catches the argument error, and the chunk returns its message as the only result.
        const std::string message = run1(std::string("local ok, e = pcall(function() ") + c.call +
                                         " end) return e");
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// The 10,000 labels sit inside a layout between the two boxes. The click at (20, 20) focuses the
// first box.
TEST_F(GuiPlayer, TabFindsTheNextEditBoxAcrossManyComponents) {
    // Two boxes with 10,000 labels made between them; Tab goes from the first to the second,
    // and from the second (nothing after it) nowhere.
    ASSERT_EQ(run1(R"lua(
        first = place(gui.createComponent("editbox", nil, "first"), 10, 10, 100, 20)
        local holder = gui.createComponent("layout")
        for i = 1, 10000 do gui.createComponent("label", holder) end
        second = place(gui.createComponent("editbox", nil, "second"), 10, 40, 100, 20)
        function second:onChange() print("typed into second: " .. self:getText():toString()) end
        return "built")lua"),
              "built");
    click(game, 20, 20);
    game.pressKey(9);
    type(game, u"x");
    EXPECT_TRUE(game.printed("typed into second: x")) << game.transcript();
    // Nothing follows the second box, so Tab leaves the focus there. The "y" is appended, which
    // gives "xy".
    game.pressKey(9);
    type(game, u"y");
    EXPECT_TRUE(game.printed("typed into second: xy")) << game.transcript();
}

// A list box refuses selection until setSelectable(true): setSelected(1) leaves -1, and a click on
// the first item, near y 13, raises no onChange.
TEST_F(GuiPlayer, ListBoxIsSelectableOnlyWhenMadeSo) {
    ASSERT_EQ(run1(R"lua(
        list = place(gui.createComponent("listbox", nil, "list"), 10, 10, 100, 100)
        list:addTextItem(W("one")); list:addTextItem(W("two"))
        function list:onChange() print("list changed to " .. self:getSelected()) end
        list:setSelected(1)
        return list:getSelected())lua"),
              "-1");
    click(game, 40, 13);
    EXPECT_EQ(game.count("list changed to 0"), 0) << game.transcript();
    EXPECT_EQ(run1("return list:getSelected()"), "-1");
    // Right after it is made selectable, the list reports item 0 as selected.
    EXPECT_EQ(run1("list:setSelectable(true) return list:getSelected()"), "0");
    EXPECT_EQ(run1("list:setSelected(1) return list:getSelected()"), "1");
    // With item 1 selected, a click on the first item changes the selection to 0 and raises
    // onChange once.
    click(game, 40, 13);
    EXPECT_EQ(game.count("list changed to 0"), 1) << game.transcript();
}

TEST(GuiPlayerLooks, FirstGuiHasBodiesAndReadableTextsWithoutSetSkin) {
    marrow::testing::SGameOptions options;
    options.driver = "OpenGL";
    CGameHarness game("gui_player", options);
    // The test is skipped when the device has no OpenGL driver of this class.
    auto* driver = game.device() ? dynamic_cast<brindle::video::CVideoOpenGL*>(game.device()->getVideoDriver()) : nullptr;
    if (!driver)
        GTEST_SKIP() << "no OpenGL 3.3 context available";
    ASSERT_TRUE(game.runFrames(2));
    ASSERT_EQ(run1(R"lua(
        place(gui.createComponent("button"), 10, 10, 80, 30)
        place(gui.createComponent("label"), 10, 60, 200, 20):setText(W("MMMMMMMM"))
        place(gui.createComponent("checkbox"), 10, 90, 200, 20):setText(W("MMMMMMMM"))
        return "built")lua"),
              "built");
    auto* gui = dynamic_cast<kiln::gui::IGUIEnvironment*>(game.device()->getGUIEnvironment());
    // Clears the screen to opaque black and draws the whole GUI once. The 320×240 pixels are read
    // back before the scene ends.
    driver->beginScene(true, true, 0xFF000000);
    gui->drawAll();
    const std::vector<uint32_t> pixels = driver->readPixels(kiln::Rect2i(0, 0, 320, 240));
    driver->endScene();
    // Bright pixels (each of red, green and blue above 0x80) in a rectangle.
    const auto bright = [&](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                const uint32_t p = pixels[size_t(y) * 320 + size_t(x)];
                n += ((p >> 16) & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && (p & 0xFF) > 0x80;
            }
        return n;
    };
    // A pixel counts as soon as any colour channel is nonzero. Alpha is masked off.
    const auto lit = [&](int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x)
                n += (pixels[size_t(y) * 320 + size_t(x)] & 0xFFFFFF) != 0;
        return n;
    };
    // The button is placed at 10,10 with size 80×30. The rectangle 12..88 by 12..38 stays two
    // pixels inside it: 76×26 = 1976 pixels, so more than 988 must be lit.
    EXPECT_GT(lit(12, 12, 88, 38), 76 * 26 / 2) << "the button has a body";
    EXPECT_GT(bright(10, 60, 210, 80), 40) << "the label's text is light on the dark screen";
    // The rectangle starts at x 30, so the check box's own square is left out and only its caption
    // is measured.
    EXPECT_GT(bright(30, 90, 210, 110), 40) << "the check box's caption is light on the dark screen";
}

} // namespace
