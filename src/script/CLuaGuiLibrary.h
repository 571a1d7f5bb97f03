#pragma once
// The script table `gui`: components (GUI elements wrapped as script objects) created in the
// GUI environment, the skin's image, font, colours and sizes, and a hit test. The library is a
// subscriber of the global event list, after the application's receiver and before the game
// state, and turns the GUI events of its components into calls of their script callbacks.
#include <memory>
#include <string>
#include <vector>

#include "core/IEventReceiver.h"
#include "script/LuaLibraries.h"

namespace kiln::gui {
class IGUIEnvironment;
class IGUIElement;
class IGUIFont;
} // namespace kiln::gui
namespace kiln::video {
class ISpritePackage;
}

namespace kiln::lua {

class CGuiElementWrapper;

class CLuaGuiLibrary : public ILuaLibrary, public event::IEventReceiver {
public:
    // Ids of elements made through the library start here; events of lower ids are ignored.
    static constexpr int32_t kFirstId = 1001000;
    // Components nest at most this many levels below the root. Drawing walks the tree
    // recursively; the bound keeps that walk far inside the main thread's stack, also in a build
    // checked by AddressSanitizer, whose frames are several times larger (it ran out at 10000).
    static constexpr int32_t kMaxDepth = 2000;

    // Registers the global table `gui` and subscribes to the global event list.
    explicit CLuaGuiLibrary(const SLuaLibraryContext& ctx);
    // Removes every remaining component (first one first).
    ~CLuaGuiLibrary() override;
    CLuaGuiLibrary(const CLuaGuiLibrary&) = delete;
    CLuaGuiLibrary& operator=(const CLuaGuiLibrary&) = delete;

    bool OnEvent(const event::SEvent& event) override;

    static CLuaGuiLibrary* getCurrent();

    gui::IGUIEnvironment* getEnvironment() const { return m_environment; }
    lua_State* getLuaState() const { return m_L; }
    marrow::lua::CLuaManager* getHost() const { return m_host; }
    int32_t getNextId() const { return m_nextId; }
    size_t getComponentCount() const { return m_wrappers.size(); }

    // Creates a component of the type under parent (null: the root); leaves its table on L (the
    // calling thread, a coroutine maybe) and returns true, or pushes nothing and returns false.
    bool createComponent(lua_State* L, const std::string& type, gui::IGUIElement* parent, const std::string& name);
    // The first component of that name, or null.
    CGuiElementWrapper* findByName(const std::string& name) const;
    // The component whose element this is, or null (compares pointers only).
    CGuiElementWrapper* findByElement(const gui::IGUIElement* element) const;
    // The component whose script table holds this object pointer at index 0, or null.
    CGuiElementWrapper* findByObject(const void* object) const;
    // The component with that id, or null.
    CGuiElementWrapper* findById(int32_t id) const;
    // Removes the component, its element and every wrapped element below it; the number of
    // components removed.
    int removeComponent(CGuiElementWrapper* wrapper);
    // Asks for removal at the end of the frame (the element stays alive until then).
    void requestRemoval(CGuiElementWrapper* wrapper);

    // A script-given file name as a path: the file-name map first, else the caller's folder.
    std::string resolve(lua_State* L, const std::string& name) const;
    // Font and sprite package of a resolved file name, through the environment and driver.
    gui::IGUIFont* loadFont(lua_State* L, const std::string& name) const;
    video::ISpritePackage* loadPackage(lua_State* L, const std::string& name) const;

private:
    // Removes wrapped elements of the subtree below element (not element itself).
    int removeWrappedBelow(gui::IGUIElement* element);
    void dispatchRemoval(void* caller);

    lua_State* m_L; // the main thread
    marrow::lua::CLuaManager* m_host;
    gui::IGUIEnvironment* m_environment = nullptr;
    int32_t m_nextId = kFirstId;
    // In creation order, so ascending by id.
    std::vector<std::unique_ptr<CGuiElementWrapper>> m_wrappers;
    const FileNameMap* m_fileNames;
    // Elements with a removal posted and not yet delivered, each holding one reference so the
    // event's caller stays a live, unique address.
    std::vector<gui::IGUIElement*> m_pendingRemovals;
};

} // namespace kiln::lua
