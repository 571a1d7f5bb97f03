#pragma once
#include <vector>

#include "gui/CGUISkinStates.h"
#include "gui/IGUIElement.h"

namespace brindle::gui {

using namespace kiln::gui;
class CGUIContextMenu;

// A menu bar across the top of its parent. Each title opens a drop-down list of commands;
// choosing one raises 28 from the bar with the command's number as extra.
class CGUIMenu : public IGUIElement {
public:
    CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, int32_t id);
    ~CGUIMenu() override;

    bool OnEvent(const kiln::event::SEvent& event) override;
    void draw() override;
    void updateAbsolutePosition() override;

    // Returns the title's index.
    int32_t addMenu(const kiln::stringw& title);
    // Adds a command to a title's list; ignored for a bad index.
    void addCommand(int32_t menu, const kiln::stringw& text, int32_t number);
    int32_t getMenuCount() const { return int32_t(m_menus.size()); }
    kiln::Rect2i getTitleRect(int32_t index) const;
    CGUIContextMenu* getOpenList() const { return m_open; }
    int32_t getLastCommand() const { return m_lastCommand; }

private:
    struct SMenu {
        kiln::stringw title;
        std::vector<std::pair<kiln::stringw, int32_t>> commands;
    };
    void open(int32_t index);
    void closeOpen();

    std::vector<SMenu> m_menus;
    CGUIContextMenu* m_open = nullptr;
    int32_t m_openIndex = -1;
    int32_t m_hovered = -1;
    int32_t m_lastCommand = -1;
    CGUISkinStates m_states;
};

} // namespace brindle::gui
