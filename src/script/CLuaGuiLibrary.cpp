/*
 * Gives scripts the `gui` table: file-scope functions read their arguments and forward them to the
 * single live library that g_library points at. Each created element takes the next id from
 * m_nextId, and its wrapper is appended to m_wrappers, so the list stays sorted by id and findById
 * can search it by halves. OnEvent receives every GUI event. It matches removal requests posted by
 * requestRemoval against m_pendingRemovals, and looks other kinds up in kCallbacks, forwarding
 * them to the wrapper with the caller's id. Removal takes a wrapper out of the list before
 * removing its wrapped descendants and then its element.
 */
#include "script/CLuaGuiLibrary.h"

#include <algorithm>

#include "core/CEventSubscriberList.h"
#include "gui/IGUIButton.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIClickArea.h"
#include "gui/IGUIComboBox.h"
#include "gui/IGUIDetachableFrame.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIEnvironment.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIModalScreen.h"
#include "gui/IGUIRadioList.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUIStaticText.h"
#include "gui/IGUITabButtonRow.h"
#include "gui/IGUIWindow.h"
#include "gui/IGUISkin.h"
#include "script/CGuiElementWrapper.h"
#include "script/CLuaManager.h"
#include "script/GuiWrapperArgs.h"
#include "script/ScriptFileNames.h"
#include "video/IVideoDriver.h"
#include "video/content/ISpritePackage.h"

namespace kiln::lua {

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that library;
// every script function checks it for null first.
CLuaGuiLibrary* g_library = nullptr;

// The callback each GUI event kind calls, and the extra arguments after the object: 'n' the
// event's number, or the button and state of a click area.
struct SCallback {
    int32_t kind;
    const char* name;
    // How many entries of extra are passed, from 0 to 2. OnEvent copies each entry, replacing
    // kEventNumber with event.gui.extra.
    int extraCount;
    int extra[2];
};

constexpr int kEventNumber = -1; // stands for the event's own number in extra[]

// Each kind appears once, while several kinds share a name (1 and 5 both call onEnter). Kinds not
// listed, such as 29 and 30, make callbackFor return null.
const SCallback kCallbacks[] = {
    {0, "onBlur", 0, {}},          {1, "onEnter", 0, {}},         {5, "onEnter", 0, {}},
    {2, "onLeave", 0, {}},         {6, "onLeave", 0, {}},         {3, "onClick", 0, {}},
    {4, "onRightClick", 0, {}},    {7, "onChange", 0, {}},        {8, "onChange", 0, {}},
    {9, "onChange", 0, {}},        {10, "onChange", 0, {}},       {11, "onChange", 0, {}},
    {20, "onChange", 0, {}},       {21, "onChange", 0, {}},       {23, "onChange", 0, {}},
    {12, "onRepeat", 0, {}},       {13, "onFileSelect", 0, {}},   {14, "onCancel", 0, {}},
    {18, "onCancel", 0, {}},       {15, "onConfirm", 0, {}},      {17, "onConfirm", 0, {}},
    {16, "onNo", 0, {}},           {19, "onApply", 0, {}},        {22, "onTabClosed", 1, {kEventNumber}},
    {24, "onHide", 0, {}},         {25, "onResize", 0, {}},       {26, "onDraw", 0, {}},
    {27, "onPopupClosed", 0, {}},  {28, "onPopupClicked", 1, {kEventNumber}}, {31, "onClick", 2, {0, 0}},
    {32, "onClick", 2, {0, 1}},    {33, "onClick", 2, {2, 0}},    {34, "onClick", 2, {2, 1}},
    {35, "onClick", 2, {1, 0}},    {36, "onClick", 2, {1, 1}},
};

// A linear scan of the table; the first entry with the kind wins.
const SCallback* callbackFor(int32_t kind) {
    for (const SCallback& c : kCallbacks)
        if (c.kind == kind)
            return &c;
    return nullptr;
}

// The component named by the argument: a name, or a component object. Null otherwise.
CGuiElementWrapper* componentArg(lua_State* L, int index) {
    if (!g_library)
        return nullptr;
    if (lua_type(L, index) == LUA_TSTRING)
        return g_library->findByName(lua_tostring(L, index));
    if (!lua_istable(L, index))
        return nullptr;
    // A component object is a table with a light userdata at index 0; findByObject compares it
    // against each wrapper's Lunamatic base address.
    lua_rawgeti(L, index, 0);
    void* p = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return p ? g_library->findByObject(p) : nullptr;
}

// ---- the functions of the table `gui` ----

int createComponent(lua_State* L) {
    // Returning 0 pushes nothing, so the script receives no value.
    if (lua_gettop(L) < 1 || !g_library)
        return 0;
    const std::string type = luaL_checkstring(L, 1);
    CGuiElementWrapper* parent = componentArg(L, 2);
    const std::string name = luaL_optstring(L, 3, "");
    // A missing or unknown parent means the root; a missing name means "". On success the library
    // left the wrapper's table on top, and returning 1 hands it to the script.
    return g_library->createComponent(L, type, parent ? parent->getElement() : nullptr, name) ? 1 : 0;
}

int removeComponent(lua_State* L) {
    CGuiElementWrapper* w = componentArg(L, 1);
    // Pushes the number of components removed, 0 when the argument names none. The removal happens
    // now, not at the end of the frame as with requestRemoval.
    lua_pushinteger(L, w ? g_library->removeComponent(w) : 0);
    return 1;
}

// Null when there is no library or environment; the setters then do nothing.
gui::IGUISkin* skin() {
    return g_library && g_library->getEnvironment() ? g_library->getEnvironment()->getSkin() : nullptr;
}

int setSkin(lua_State* L) {
    // The name goes through resolve (the file-name map, else the calling script's folder) inside
    // loadPackage.
    const std::string file = luaL_checkstring(L, 1);
    if (gui::IGUISkin* s = skin())
        if (video::ISpritePackage* package = g_library->loadPackage(L, file))
            s->setSpritePackage(package);
    return 0;
}

int setFont(lua_State* L) {
    const std::string file = luaL_checkstring(L, 1);
    if (gui::IGUISkin* s = skin())
        if (gui::IGUIFont* font = g_library->loadFont(L, file))
            s->setFont(font);
    return 0;
}

int setSkinColor(lua_State* L) {
    const int32_t index = guiargs::integer(L, 1);
    const uint32_t color = guiargs::color(L, 2);
    if (gui::IGUISkin* s = skin())
        s->setColor(index, color);
    return 0;
}

int setSkinConstant(lua_State* L) {
    const int32_t index = guiargs::integer(L, 1);
    const int32_t value = guiargs::integer(L, 2);
    if (gui::IGUISkin* s = skin())
        s->setSize(index, value);
    return 0;
}

int isElementAt(lua_State* L) {
    const Pos2i p(guiargs::integer(L, 1), guiargs::integer(L, 2));
    bool hit = false;
    if (g_library && g_library->getEnvironment()) {
        gui::IGUIElement* root = g_library->getEnvironment()->getRootGUIElement();
        gui::IGUIElement* found = root ? root->getElementFromPoint(p) : nullptr;
        // A point over the bare root counts as no element, so only elements placed on the root
        // give true.
        hit = found && found != root;
    }
    lua_pushboolean(L, hit);
    return 1;
}

// luaL_register stops at the null pair, which must stay last.
const luaL_Reg kFunctions[] = {
    {"createComponent", createComponent}, {"removeComponent", removeComponent}, {"setSkin", setSkin},
    {"setFont", setFont},                 {"setSkinColor", setSkinColor},       {"setSkinConstant", setSkinConstant},
    {"isElementAt", isElementAt},         {nullptr, nullptr},
};

} // namespace

CLuaGuiLibrary::CLuaGuiLibrary(const SLuaLibraryContext& ctx)
    : m_L(mainThread(ctx.L)), m_host(ctx.host), m_fileNames(ctx.fileNames) {
    // Null when the context's environment is not an IGUIEnvironment; createComponent then fails
    // and skin() returns null.
    m_environment = dynamic_cast<gui::IGUIEnvironment*>(ctx.guiEnvironment);
    // luaL_register leaves the table on the stack, so it is popped to keep the stack balanced.
    luaL_register(m_L, "gui", kFunctions);
    lua_pop(m_L, 1);
    g_library = this;
    subscribe(event::CEventSubscriberList::getGlobal());
}

CLuaGuiLibrary::~CLuaGuiLibrary() {
    // Each call erases the front wrapper (and any wrapped descendants), so the loop ends.
    while (!m_wrappers.empty())
        removeComponent(m_wrappers.front().get());
    // These hold the references taken in requestRemoval; they are released here because
    // dispatchRemoval no longer runs for them.
    for (gui::IGUIElement* e : m_pendingRemovals)
        e->drop();
    m_pendingRemovals.clear();
    if (g_library == this)
        g_library = nullptr;
}

CLuaGuiLibrary* CLuaGuiLibrary::getCurrent() { return g_library; }

bool CLuaGuiLibrary::createComponent(lua_State* L, const std::string& type, gui::IGUIElement* parent, const std::string& name) {
    gui::IGUIEnvironment* env = m_environment;
    if (!env)
        return false;
    // Drawing, layout and removal walk the tree level by level on the stack: a bound far
    // beyond any real menu keeps a runaway nesting loop from overflowing it.
    if (parent && parent->getDepth() >= kMaxDepth) {
        printToScript(m_L, ("gui_createComponent: the parent is nested too deeply (at most " +
                            std::to_string(kMaxDepth) + " levels)").c_str());
        return false;
    }
    // The id is consumed only after success (++m_nextId below). With m_nextId at 1001000, a failed
    // "button" leaves it there, and the next success gets 1001000.
    const int32_t id = m_nextId;
    const stringw empty;
    gui::IGUIElement* e = nullptr;
    if (type == "label")
        e = env->addStaticText(empty, Rect2i(0, 0, 10, 10), false, false, parent, id);
    else if (type == "button")
        e = env->addButton(Rect2i(0, 0, 10, 10), parent, id, empty);
    else if (type == "checkbox")
        e = env->addCheckBox(false, Rect2i(0, 0, 10, 10), parent, id, empty);
    else if (type == "combobox")
        e = env->addComboBox(Rect2i(0, 0, 100, 10), parent, id);
    else if (type == "radiolist")
        e = env->addRadioList(Rect2i(0, 0, 100, 10), parent, id);
    else if (type == "editbox")
        e = env->addEditBox(empty, Rect2i(0, 0, 100, 10), true, parent, id);
    else if (type == "window")
        e = env->addWindow(Rect2i(0, 0, 100, 10), false, empty, parent, id);
    else if (type == "frame")
        e = env->addFrame(Rect2i(0, 0, 100, 10), parent, id);
    else if (type == "dframe")
        e = env->addDetachableFrame(Rect2i(0, 0, 100, 10), parent, id, 500, true, true);
    else if (type == "layout") {
        // addLayout and addModalScreen take no id, so it is set afterwards; OnEvent finds
        // components only by id.
        e = env->addLayout(Rect2i(0, 0, 100, 10), parent);
        if (e)
            e->setID(id);
    } else if (type == "tabrow")
        e = env->addTabButtonRow(Pos2i(0, 0), 200, parent, id);
    else if (type == "listbox") {
        // A script's list shows texts until the game makes it selectable.
        if (auto* list = env->addListBox(Rect2i(0, 0, 100, 100), parent, id, false)) {
            list->setSelectable(false);
            e = list;
        }
    } else if (type == "vscroll")
        e = env->addScrollBar(false, Rect2i(0, 0, 100, 100), parent, id);
    else if (type == "hscroll")
        e = env->addScrollBar(true, Rect2i(0, 0, 100, 100), parent, id);
    else if (type == "clickarea")
        e = env->addClickArea(Rect2i(0, 0, 100, 100), parent, id);
    else if (type == "modal") {
        e = env->addModalScreen(parent);
        if (e)
            e->setID(id);
    } else {
        printToScript(L, "gui_createComponent: Invalid type name");
        return false;
    }
    if (!e)
        return false;
    ++m_nextId;
    // The new wrapper has the largest id and goes last, which keeps m_wrappers ascending for
    // findById.
    m_wrappers.push_back(std::make_unique<CGuiElementWrapper>(L, this, e, name));
    return true; // the wrapper's constructor left its table on the stack
}

CGuiElementWrapper* CLuaGuiLibrary::findByName(const std::string& name) const {
    for (const auto& w : m_wrappers)
        if (w->getName() == name)
            return w.get();
    return nullptr;
}

CGuiElementWrapper* CLuaGuiLibrary::findByElement(const gui::IGUIElement* element) const {
    for (const auto& w : m_wrappers)
        if (w->getElement() == element)
            return w.get();
    return nullptr;
}

CGuiElementWrapper* CLuaGuiLibrary::findByObject(const void* object) const {
    // The pointer stored in the script table is the Lunamatic base's address, which can differ
    // from the wrapper's own address, so it is cast first.
    for (const auto& w : m_wrappers)
        if (static_cast<const void*>(static_cast<const Lunamatic<CGuiElementWrapper>*>(w.get())) == object)
            return w.get();
    return nullptr;
}

CGuiElementWrapper* CLuaGuiLibrary::findById(int32_t id) const {
    // Ids below kFirstId belong to elements not made here, and ids from m_nextId up are not handed
    // out yet; both return null without a search.
    if (id < kFirstId || id >= m_nextId)
        return nullptr;
    // Removed components leave gaps, so the equality test below is needed. With ids 1001000 and
    // 1001002, searching 1001001 lands on 1001002 and returns null.
    auto it = std::lower_bound(m_wrappers.begin(), m_wrappers.end(), id,
                               [](const std::unique_ptr<CGuiElementWrapper>& w, int32_t v) { return w->getID() < v; });
    return it != m_wrappers.end() && (*it)->getID() == id ? it->get() : nullptr;
}

int CLuaGuiLibrary::removeComponent(CGuiElementWrapper* wrapper) {
    auto it = std::find_if(m_wrappers.begin(), m_wrappers.end(),
                           [wrapper](const std::unique_ptr<CGuiElementWrapper>& w) { return w.get() == wrapper; });
    if (it == m_wrappers.end())
        return 0;
    // Out of the list first: events raised while the element goes (focus lost) find no
    // callback of a component that is being removed, and a callback cannot remove it twice.
    std::unique_ptr<CGuiElementWrapper> owned = std::move(*it);
    m_wrappers.erase(it);
    gui::IGUIElement* element = owned->getElement();
    // Descendants go first, while the element still links them, so their wrappers are not left
    // holding detached elements.
    const int below = removeWrappedBelow(element);
    element->remove();
    owned.reset(); // drops the wrapper's reference of the element
    // A window with two wrapped buttons below it returns 2 + 1 = 3.
    return below + 1;
}

int CLuaGuiLibrary::removeWrappedBelow(gui::IGUIElement* element) {
    // A copy, each child held: removing one (and any callback that runs meanwhile) changes the
    // list and may free children that are not held.
    std::vector<gui::IGUIElement*> children = element->getChildren();
    for (gui::IGUIElement* c : children)
        c->grab();
    int count = 0;
    for (gui::IGUIElement* c : children) {
        // A wrapped child is removed together with its own subtree; an unwrapped child is searched
        // further down, so wrapped elements below plain ones are still found.
        if (CGuiElementWrapper* w = findByElement(c))
            count += removeComponent(w);
        else
            count += removeWrappedBelow(c);
    }
    for (gui::IGUIElement* c : children)
        c->drop();
    return count;
}

void CLuaGuiLibrary::requestRemoval(CGuiElementWrapper* wrapper) {
    gui::IGUIElement* element = wrapper->getElement();
    event::CEventSubscriberList* list = event::CEventSubscriberList::getGlobal();
    // Without a global event list no event would come back, so the removal happens at once.
    if (!list) { // no frame loop to wait for
        removeComponent(wrapper);
        return;
    }
    // This reference keeps the element alive until dispatchRemoval or the destructor drops it.
    element->grab();
    m_pendingRemovals.push_back(element);
    event::SEvent e(event::EET_GUI);
    e.gui.caller = element;
    e.gui.kind = gui::EGET_REMOVE_REQUEST;
    // The event returns through OnEvent as EGET_REMOVE_REQUEST.
    list->postEvent(e);
}

void CLuaGuiLibrary::dispatchRemoval(void* caller) {
    // Only removals this library posted: their callers are still held, so the pointer is a
    // live element and no other element can have taken its address.
    auto it = std::find(m_pendingRemovals.begin(), m_pendingRemovals.end(), caller);
    // A caller not in the list is ignored, yet OnEvent still reports the event handled.
    if (it == m_pendingRemovals.end())
        return;
    gui::IGUIElement* element = *it;
    m_pendingRemovals.erase(it);
    // The wrapper may already be gone, removed directly or with an ancestor; then only the
    // reference is released.
    if (CGuiElementWrapper* w = findByElement(element))
        removeComponent(w);
    element->drop();
}

bool CLuaGuiLibrary::OnEvent(const event::SEvent& event) {
    if (event.type != event::EET_GUI)
        return false;
    if (event.gui.kind == gui::EGET_REMOVE_REQUEST) {
        dispatchRemoval(event.gui.caller);
        return true;
    }
    const SCallback* callback = callbackFor(event.gui.kind);
    auto* caller = static_cast<gui::IGUIElement*>(event.gui.caller);
    if (!callback || !caller)
        return false;
    // Elements not made here have ids outside the library's range and find no wrapper, so the
    // event stays unhandled.
    CGuiElementWrapper* w = findById(caller->getID());
    if (!w)
        return false;
    int extra[2] = {0, 0};
    // Kind 22 passes one value, event.gui.extra; kind 33 passes 2 and 0.
    for (int i = 0; i < callback->extraCount; ++i)
        extra[i] = callback->extra[i] == kEventNumber ? event.gui.extra : callback->extra[i];
    w->callCallback(callback->name, extra, callback->extraCount);
    return true;
}

std::string CLuaGuiLibrary::resolve(lua_State* L, const std::string& name) const {
    return resolveScriptFileName(L, m_fileNames, name);
}

gui::IGUIFont* CLuaGuiLibrary::loadFont(lua_State* L, const std::string& name) const {
    return m_environment ? m_environment->getFont(resolve(L, name)) : nullptr;
}

video::ISpritePackage* CLuaGuiLibrary::loadPackage(lua_State* L, const std::string& name) const {
    video::IVideoDriver* driver = m_environment ? m_environment->getVideoDriver() : nullptr;
    // Null when there is no environment or the environment has no driver.
    return driver ? driver->getSpritePackage(resolve(L, name), video::ESPO_TRACK_STATES) : nullptr;
}

} // namespace kiln::lua
