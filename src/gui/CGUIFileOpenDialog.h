#pragma once
#include <string>
#include <vector>

#include "gui/CGUIWindow.h"

namespace brindle::gui {

class CGUIEditBox;
class CGUIListBox;

// A window that lists the folders and files of a folder (starting in the working directory).
// Double click or Enter opens a folder or chooses a file; OK chooses the name in the edit
// field. Choosing raises 13, cancelling (Cancel, the close button, Escape) raises 14; both
// close the dialog (and the modal screen made for it).
class CGUIFileOpenDialog : public CGUIWindow {
public:
    CGUIFileOpenDialog(IGUIEnvironment* environment, IGUIElement* parent, int32_t id, const kiln::Rect2i& rect,
                       const kiln::stringw& title);

    bool OnEvent(const kiln::event::SEvent& event) override;
    bool offerUnfocusedKey(const kiln::event::SEvent& event) override;
    void setCloseTarget(IGUIElement* target) { m_closeTarget = target; }

    // Lists another folder; false when it cannot be read (the listing stays).
    bool setDirectory(const std::string& folder);
    const std::string& getDirectory() const { return m_folder; }
    // The chosen file's full path (UTF-8), empty before one is chosen.
    const std::string& getFileName() const { return m_chosen; }
    CGUIListBox* getList() const { return m_list; }
    CGUIEditBox* getNameField() const { return m_name; }

private:
    struct SEntry {
        std::string name;
        bool folder;
    };
    // Opens a folder entry or chooses a file by name.
    void pick(const std::string& name);
    void finish(int32_t kind);

    std::string m_folder;
    std::vector<SEntry> m_entries;
    std::string m_chosen;
    CGUIListBox* m_list = nullptr;
    CGUIEditBox* m_name = nullptr;
    IGUIElement* m_ok = nullptr;
    IGUIElement* m_cancel = nullptr;
    IGUIElement* m_closeTarget = nullptr;
    bool m_done = false;
};

} // namespace brindle::gui
