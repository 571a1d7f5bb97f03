// Userdata classes and table-bound objects on a bare Lua state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/CLuaWChar.h"
#include "script/LuaBinding.h"

using kiln::lua::Lunamatic;
using kiln::lua::Lunar;

namespace {

int g_deleted = 0;

class CThing {
public:
    static const char className[];
    static const Lunar<CThing>::RegType methods[];
    explicit CThing(lua_State* L) : value(static_cast<int>(luaL_optinteger(L, 1, 0))) {}
    explicit CThing(int v) : value(v) {}
    ~CThing() { ++g_deleted; }
    int get(lua_State* L) {
        lua_pushinteger(L, value);
        return 1;
    }
    int add(lua_State* L) {
        value += static_cast<int>(luaL_checkinteger(L, 1));
        return 0;
    }
    // Runs a whole collection (as an allocation may) and then reads the object.
    int collectThenGet(lua_State* L) {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_pushboolean(L, g_deleted == 0);
        lua_pushinteger(L, value);
        return 2;
    }
    int value;
};
const char CThing::className[] = "Thing";
const Lunar<CThing>::RegType CThing::methods[] = {
    {"get", &CThing::get}, {"add", &CThing::add}, {"collectThenGet", &CThing::collectThenGet}, {nullptr, nullptr}};

class CUnregistered {
public:
    static const char className[];
    static const Lunar<CUnregistered>::RegType methods[];
    explicit CUnregistered(lua_State*) {}
};
const char CUnregistered::className[] = "Unregistered";
const Lunar<CUnregistered>::RegType CUnregistered::methods[] = {{nullptr, nullptr}};

class CButton : public Lunamatic<CButton> {
public:
    static const Lunamatic<CButton>::RegType methods[];
    explicit CButton(lua_State* L) : Lunamatic<CButton>(L) {}
    int setLabel(lua_State* L) {
        label = luaL_optstring(L, 1, "");
        return 0;
    }
    int getLabel(lua_State* L) {
        lua_pushstring(L, label.c_str());
        return 1;
    }
    // Raises the table's "onClick" handler with (self, who, count).
    void click(const char* who, int count) {
        callHandler("onClick", [who, count](lua_State* S) {
            lua_pushstring(S, who);
            lua_pushinteger(S, count);
            return 2;
        });
    }
    std::string label;
};
const Lunamatic<CButton>::RegType CButton::methods[] = {
    {"setLabel", &CButton::setLabel}, {"getLabel", &CButton::getLabel}, {nullptr, nullptr}};

class CLabel : public Lunamatic<CLabel> {
public:
    static const Lunamatic<CLabel>::RegType methods[];
    explicit CLabel(lua_State* L) : Lunamatic<CLabel>(L) {}
    int getLabel(lua_State* L) {
        lua_pushstring(L, "label");
        return 1;
    }
};
const Lunamatic<CLabel>::RegType CLabel::methods[] = {{"getLabel", &CLabel::getLabel}, {nullptr, nullptr}};

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        kiln::lua::mainThread(L); // remembered, as the script host does when it opens its state
        Lunar<CThing>::registerClass(L);
        Lunar<kiln::lua::CLuaWChar>::registerClass(L);
        // Collect print output instead of writing it.
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* L) -> int {
                auto* self = static_cast<BindingTest*>(lua_touserdata(L, lua_upvalueindex(1)));
                self->printed.push_back(luaL_optstring(L, 1, ""));
                return 0;
            },
            1);
        lua_setglobal(L, "print");
        g_deleted = 0;
    }
    void TearDown() override {
        if (L)
            lua_close(L);
    }
    // Runs code; returns "" or the error message.
    std::string run(const char* code) {
        if (luaL_dostring(L, code) != 0) {
            std::string msg = lua_tostring(L, -1);
            lua_pop(L, 1);
            return msg;
        }
        return "";
    }
    void fullGc() {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }

    lua_State* L = nullptr;
    std::vector<std::string> printed;
};

TEST_F(BindingTest, ConstructCallMethodsAndCollect) {
    ASSERT_EQ(run("a = Thing(5); b = Thing:new(7); a:add(2)\n"
                  "assert(a:get() == 7 and b:get() == 7)\n"
                  "assert(getmetatable(a) == Thing)\n"
                  "assert(tostring(a):match('^Thing %(.+%)$'))"),
              "");
    // A dot call of new without arguments has no class table to drop.
    ASSERT_EQ(run("c = Thing.new(); assert(c:get() == 0); c = nil"), "");
    ASSERT_EQ(run("a = nil; b = nil"), "");
    fullGc();
    EXPECT_EQ(g_deleted, 3);
}

TEST_F(BindingTest, WrongSelfRaisesTypeErrorNamingTheClass) {
    std::string err = run("local t = Thing(1); t.get({})");
    EXPECT_NE(err.find("Thing expected"), std::string::npos) << err;
    err = run("local t = Thing(1); t.get(WChar('x'))");
    EXPECT_NE(err.find("Thing expected"), std::string::npos) << err;
}

TEST_F(BindingTest, SamePointerGivesSameUserdataWhileReferenced) {
    CThing native(3);
    Lunar<CThing>::push(L, &native, false);
    lua_setglobal(L, "x");
    Lunar<CThing>::push(L, &native, false);
    lua_setglobal(L, "y");
    EXPECT_EQ(run("assert(rawequal(x, y)); assert(x:get() == 3)"), "");
    // Native-owned: collecting every userdata never deletes the object.
    EXPECT_EQ(run("x = nil; y = nil"), "");
    fullGc();
    EXPECT_EQ(g_deleted, 0);
    // After collection a fresh userdata is made for the same pointer and still works.
    Lunar<CThing>::push(L, &native, false);
    lua_setglobal(L, "z");
    EXPECT_EQ(run("assert(z:get() == 3); z = nil"), "");
    fullGc();
    EXPECT_EQ(g_deleted, 0);
}

// The userdata of a temporary is collectable while its method runs (self is off the stack):
// the object outlives the method all the same and is deleted afterwards.
TEST_F(BindingTest, ObjectCollectedDuringItsOwnMethodIsDeletedAfterIt) {
    EXPECT_EQ(run("local alive, v = Thing(7):collectThenGet()\n"
                  "assert(alive, 'deleted while its method ran')\n"
                  "assert(v == 7)"),
              "");
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(BindingTest, PushOfScriptOwnedObjectIsDeletedByCollector) {
    Lunar<CThing>::push(L, new CThing(9), true);
    lua_pop(L, 1);
    fullGc();
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(BindingTest, PushNullIsNilAndUnregisteredClassRaises) {
    int top = lua_gettop(L);
    Lunar<CThing>::push(L, nullptr, true);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, top);

    lua_pushcfunction(L, [](lua_State* L) -> int {
        static CUnregistered u(L);
        Lunar<CUnregistered>::push(L, &u, false);
        return 1;
    });
    ASSERT_NE(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "Unregistered missing metatable");
    lua_pop(L, 1);
}

TEST_F(BindingTest, TableBoundObjectMethodsAndHandlers) {
    auto* button = new CButton(L); // leaves its table on the stack
    lua_setglobal(L, "btn");
    EXPECT_EQ(run("btn:setLabel('Play'); assert(btn:getLabel() == 'Play')"), "");
    EXPECT_EQ(button->label, "Play");

    // Dot calls, foreign tables and tables of another class reach nothing.
    auto* label = new CLabel(L);
    lua_setglobal(L, "lbl");
    EXPECT_EQ(run("assert(select('#', btn.getLabel()) == 0)\n"
                  "assert(select('#', btn.getLabel({})) == 0)\n"
                  "assert(select('#', btn.getLabel({[0] = lbl[0]})) == 0)\n"
                  "assert(select('#', btn.getLabel(lbl)) == 0)\n"
                  "assert(lbl:getLabel() == 'label')"),
              "");

    // No handler: nothing happens. A handler gets self first, then the pushed values.
    button->click("nobody", 0);
    EXPECT_EQ(run("function btn.onClick(self, who, n) clicked = (self == btn) and who .. n end"), "");
    button->click("left", 2);
    EXPECT_EQ(run("assert(clicked == 'left2', tostring(clicked))"), "");

    // A handler the table inherits through its metatable is found as well.
    EXPECT_EQ(run("btn.onClick = nil\n"
                  "Handlers = {onClick = function(self, who, n) inherited = (self == btn) and who .. n end}\n"
                  "setmetatable(btn, {__index = Handlers})"),
              "");
    button->click("right", 1);
    EXPECT_EQ(run("assert(inherited == 'right1', tostring(inherited))"), "");

    // An error inside a handler, or inside an __index that looks for one, is printed and does
    // not propagate; the stack stays balanced.
    int top = lua_gettop(L);
    EXPECT_EQ(run("function btn.onClick() error('boom') end"), "");
    button->click("x", 1);
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_NE(printed[0].find("boom"), std::string::npos);
    EXPECT_EQ(run("btn.onClick = nil; setmetatable(btn, {__index = function() error('lookup failed') end})"), "");
    button->click("x", 1);
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_NE(printed[1].find("lookup failed"), std::string::npos);
    EXPECT_EQ(run("setmetatable(btn, nil)"), "");

    // Once the native object is gone its table's methods do nothing.
    delete button;
    EXPECT_EQ(run("assert(select('#', btn:getLabel()) == 0)"), "");
    delete label;
}

// A table-bound object made inside a coroutine: the table is the coroutine's result, and the
// object's handlers run on the main thread once the coroutine has ended and been collected.
TEST_F(BindingTest, ObjectMadeInACoroutineCallsBackOnTheMainThread) {
    static std::vector<std::unique_ptr<CButton>>* made = nullptr;
    std::vector<std::unique_ptr<CButton>> buttons;
    made = &buttons;
    lua_register(L, "Button", [](lua_State* S) -> int {
        made->push_back(std::make_unique<CButton>(S));
        return 1;
    });
    EXPECT_EQ(run("co = coroutine.create(function() local b = Button(); b:setLabel('co'); return b end)\n"
                  "local ok, b = coroutine.resume(co)\n"
                  "assert(ok and type(b) == 'table', tostring(b))\n"
                  "assert(b:getLabel() == 'co')\n"
                  "b.onClick = function(self, who, n) print('clicked by ' .. who .. ' ' .. n .. ' ' .. tostring(self == b)) end\n"
                  "assert(coroutine.status(co) == 'dead')\n"
                  "co = nil"),
              "");
    fullGc();
    ASSERT_EQ(buttons.size(), 1u);
    const int top = lua_gettop(L);
    buttons[0]->click("main", 1);
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "clicked by main 1 true");
    buttons.clear();
    made = nullptr;
}

// A finalizer that raises while a handler's arguments are pushed, or while the print helper
// runs, is reported (naming the handler) instead of ending the process; the handler still runs.
TEST_F(BindingTest, FinalizerErrorsDuringEngineCallsAreReported) {
    ASSERT_EQ(luaL_dofile(L, MARROW_SOURCE_DIR "/tests/games/finalizer_errors/marrow/bomb.lua"), 0);
    auto* button = new CButton(L);
    lua_setglobal(L, "btn");
    EXPECT_EQ(run("function btn.onClick(self, who, n) print('clicked ' .. who) end"), "");

    EXPECT_EQ(run("armFinalizer('boom in a finalizer')"), "");
    button->click("after the finalizer", 1);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "onClick: boom in a finalizer");
    EXPECT_EQ(printed[1], "clicked after the finalizer");

    // The engine's own messages: the first allocation of the protected print meets it.
    EXPECT_EQ(run("armFinalizer('boom while printing')"), "");
    kiln::lua::printToScript(L, "engine message");
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(printed.back(), "engine message");

    // Non-string error values of handlers still say where they happened.
    EXPECT_EQ(run("function btn.onClick() error({}) end"), "");
    button->click("x", 1);
    EXPECT_EQ(printed.back(), "onClick: (error object is a table value)");
    delete button;
}

} // namespace
