#pragma once
// The script table `video`: sprite states, text, shapes, textures, triangle lists, materials
// and shader constants, post-processing passes, screen and render sizes, clipping and a thin
// window onto the 3D scene.
#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "script/LuaLibraries.h"
#include "video/IMaterialRenderer.h"

namespace kiln::video {
class IVideoDriver;
class ISpriteAnimationState;
} // namespace kiln::video
namespace kiln::gui {
class IGUIFont;
}

namespace kiln::lua {

class CLuaVideoLibrary : public ILuaLibrary {
public:
    // One shader constant as scripts passed it: up to four floats.
    struct SShaderConstant {
        std::string name;
        float values[4] = {0, 0, 0, 0};
        int count = 0;
    };

    // Registers the global table `video` and becomes the library the functions reach.
    explicit CLuaVideoLibrary(const SLuaLibraryContext& ctx);
    ~CLuaVideoLibrary() override;
    CLuaVideoLibrary(const CLuaVideoLibrary&) = delete;
    CLuaVideoLibrary& operator=(const CLuaVideoLibrary&) = delete;

    void setRendering(bool rendering) override { m_rendering = rendering; }
    bool isRendering() const { return m_rendering; }

    // While closing, no sprite state is created or removed.
    void setClosing(bool closing) { m_closing = closing; }
    bool isClosing() const { return m_closing; }

    // The callback that shader materials made by scripts call while they are set; it hands
    // the stored constants to the services by name.
    video::IShaderConstantSetCallBack* getConstantCallback() const { return m_callback; }
    const std::vector<SShaderConstant>& getShaderConstants() const { return m_constants; }
    void onSetConstants(video::IMaterialRendererServices* services);

    // Handle table (tests and the benchmark look at it).
    size_t getStateSlotCount() const { return m_states.size(); }
    size_t getFreeSlotHint() const { return m_freeHint; }

    static CLuaVideoLibrary* getCurrent();

    // Implementation of the script functions (file-local helpers reach these).
    video::IVideoDriver* driver() const { return m_driver; }
    video::ISpriteAnimationState* stateAt(lua_Integer handle) const {
        return handle >= 0 && static_cast<size_t>(handle) < m_states.size() ? m_states[size_t(handle)] : nullptr;
    }
    int addState(video::ISpriteAnimationState* state);
    void removeState(lua_Integer handle);
    // A script-given file name as a path: the file-name map first, else the caller's folder.
    std::string resolve(lua_State* L, const std::string& name) const;
    // The font of that name (cached), else the fallback font; null when there is neither.
    gui::IGUIFont* findFont(const std::string& name);
    // True when findFont found the font of that name itself (not the fallback).
    bool hasOwnFont(const std::string& name) const;
    // Replaces the constant list with the entries of the table at index.
    void storeConstants(lua_State* L, int index);

    IBrindleDevice* device() const { return m_device; }
    scene::IDeviceSceneManager* sceneManager() const { return m_sceneManager; }

private:
    IBrindleDevice* m_device = nullptr;
    video::IVideoDriver* m_driver = nullptr;
    scene::IDeviceSceneManager* m_sceneManager = nullptr;
    FileNameMap m_fileNames;

    std::vector<video::ISpriteAnimationState*> m_states;
    size_t m_freeHint = 0;
    std::vector<SShaderConstant> m_constants;
    video::IShaderConstantSetCallBack* m_callback = nullptr;

    // SEAM(gui): fonts come from the GUI environment's font cache and the skin's font once
    // that environment exists; until then the library keeps its own cache (failed names are
    // remembered too, so a missing font costs no file look-up per frame) and falls back to
    // the built-in font, which is what the default skin holds.
    std::map<std::string, gui::IGUIFont*> m_fonts;
    gui::IGUIFont* m_fallbackFont = nullptr;
    bool m_fallbackTried = false;

    bool m_rendering = false;
    bool m_closing = false;
};

} // namespace kiln::lua
