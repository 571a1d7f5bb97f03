/*
 * Implements a file picker window. The constructor lays out a name field, a list and two buttons
 * in the client area, then lists the working directory. setDirectory reads a folder into m_entries
 * and mirrors it into the list, so a list index is also an entry index. OnEvent sends list
 * repeats, OK, and apply on the field to pick, which opens folders or records a regular file and
 * calls finish. finish runs once: it raises the result kind to the parent, then removes the close
 * target or, without one, the dialog itself.
 */
#include "gui/CGUIFileOpenDialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "gui/CGUIButton.h"
#include "gui/CGUIEditBox.h"
#include "gui/CGUIListBox.h"
#include "gui/CGUIScrollBar.h"
#include "gui/CGUITextButton.h"
#include "gui/GUIElementUtil.h"

namespace brindle::gui {

using namespace kiln;
using namespace kiln::event;
namespace fs = std::filesystem;

namespace {
constexpr int32_t MARGIN = 8;
constexpr int32_t ROW = 28;
constexpr int32_t BUTTON_W = 80;
constexpr size_t MAX_ENTRIES = 5000; // a huge folder lists its first entries only
} // namespace

CGUIFileOpenDialog::CGUIFileOpenDialog(IGUIEnvironment* environment, IGUIElement* parent, int32_t id,
                                       const Rect2i& rect, const stringw& title)
    : CGUIWindow(environment, parent, id, rect, false) {
    m_text = title.empty() ? stringw(u"Open File") : title;
    const Rect2i c = getClientRect();
    // With the client area's lower right at x 350, the buttons span 174..254 (OK) and 262..342
    // (Cancel), both ROW tall at the bottom. The field takes the top row, and the list fills the
    // space between.
    m_name = new CGUIEditBox(environment, this, -1,
                             Rect2i(c.upperLeft.x + MARGIN, c.upperLeft.y + MARGIN, c.lowerRight.x - MARGIN, c.upperLeft.y + MARGIN + ROW), u"");
    // Children are dropped after creation, so these members are non-owning pointers into the
    // dialog's children.
    m_name->drop();
    const int32_t buttonsY = c.lowerRight.y - MARGIN - ROW;
    m_list = new CGUIListBox(environment, this, -1,
                             Rect2i(c.upperLeft.x + MARGIN, c.upperLeft.y + 2 * MARGIN + ROW, c.lowerRight.x - MARGIN, buttonsY - MARGIN), true);
    m_list->drop();
    auto* ok = new CGUITextButton(environment, this, -1,
                                  Rect2i(c.lowerRight.x - 2 * (BUTTON_W + MARGIN), buttonsY, c.lowerRight.x - BUTTON_W - 2 * MARGIN, buttonsY + ROW));
    auto* cancel = new CGUITextButton(environment, this, -1,
                                      Rect2i(c.lowerRight.x - BUTTON_W - MARGIN, buttonsY, c.lowerRight.x - MARGIN, buttonsY + ROW));
    IGUISkin* skin = skinOf(environment);
    ok->setText(skin ? skin->getDefaultText(EGDT_MSG_BOX_OK) : u"OK");
    cancel->setText(skin ? skin->getDefaultText(EGDT_MSG_BOX_CANCEL) : u"Cancel");
    ok->drop();
    cancel->drop();
    m_ok = ok;
    m_cancel = cancel;
    std::error_code ec;
    // If the working directory cannot be read, current_path yields an empty path, setDirectory
    // fails, and the list starts empty.
    setDirectory(fs::current_path(ec).string());
}

bool CGUIFileOpenDialog::setDirectory(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
    // On an unreadable folder nothing changes: m_folder, m_entries and the list keep the previous
    // listing.
    if (ec)
        return false;
    std::vector<SEntry> folders, files;
    // Reading stops at MAX_ENTRIES or at the first iteration error, keeping what was read so far.
    for (; it != fs::directory_iterator() && folders.size() + files.size() < MAX_ENTRIES; it.increment(ec)) {
        if (ec)
            break;
        // An entry whose type check fails is counted as a file.
        const bool isFolder = it->is_directory(ec);
        (isFolder ? folders : files).push_back({it->path().filename().string(), isFolder});
    }
    const auto byName = [](const SEntry& a, const SEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    m_folder = fs::path(folder).lexically_normal().string();
    m_entries.clear();
    // A root such as "/" has no relative part, so it gets no ".." entry.
    if (fs::path(m_folder).has_relative_path())
        m_entries.push_back({"..", true});
    m_entries.insert(m_entries.end(), folders.begin(), folders.end());
    m_entries.insert(m_entries.end(), files.begin(), files.end());
    m_list->clear();
    for (const SEntry& e : m_entries)
        m_list->addTextItem(utf8ToUtf16(e.folder ? e.name + "/" : e.name));
    // addTextItem scrolls to the end, so the view is put back at the top.
    m_list->getScrollBar()->setPos(0);
    m_list->updateAbsolutePosition();
    m_name->setText(u"");
    return true;
}

void CGUIFileOpenDialog::finish(int32_t kind) {
    if (m_done)
        return;
    m_done = true;
    // The grab keeps the dialog alive until the end, even if remove releases its last reference.
    // The result is raised first, so the parent can still read getFileName.
    grab();
    raiseToParent(kind);
    (m_closeTarget ? m_closeTarget : this)->remove();
    drop();
}

void CGUIFileOpenDialog::pick(const std::string& name) {
    if (name.empty())
        return;
    // Joining an absolute typed path replaces the folder, as std::filesystem's / operator does.
    fs::path target = name == ".." ? fs::path(m_folder).parent_path() : fs::path(m_folder) / name;
    std::error_code ec;
    if (fs::is_directory(target, ec)) {
        setDirectory(target.string());
        return;
    }
    // A name that is neither a folder nor a regular file, or that cannot be checked, leaves the
    // dialog open.
    if (fs::is_regular_file(target, ec)) {
        m_chosen = target.lexically_normal().string();
        finish(EGET_FILE_SELECTED);
    }
}

bool CGUIFileOpenDialog::OnEvent(const SEvent& event) {
    if (event.type == EET_GUI && !m_done) {
        const void* caller = event.gui.caller;
        const auto selectedName = [this]() -> std::string {
            const int32_t i = m_list->getSelected();
            return i >= 0 && i < int32_t(m_entries.size()) ? m_entries[size_t(i)].name : std::string();
        };
        if (caller == static_cast<IGUIElement*>(m_list)) {
            if (event.gui.kind == EGET_LISTBOX_CHANGED) {
                const int32_t i = m_list->getSelected();
                if (i >= 0 && i < int32_t(m_entries.size()) && !m_entries[size_t(i)].folder)
                    m_name->setText(utf8ToUtf16(m_entries[size_t(i)].name));
                return true;
            }
            if (event.gui.kind == EGET_REPEAT) {
                // A second click on the selected entry (a double click) or Enter opens it.
                pick(selectedName());
                return true;
            }
        }
        if ((event.gui.kind == EGET_CLICKED && caller == m_ok) ||
            (event.gui.kind == EGET_APPLY && caller == static_cast<IGUIElement*>(m_name))) {
            const std::string typed = utf16ToUtf8(m_name->getText());
            // A typed name wins over the selection: with "notes.txt" typed and "src" selected,
            // notes.txt is picked. An empty field uses the selected entry.
            pick(typed.empty() ? selectedName() : typed);
            return true;
        }
        if (event.gui.kind == EGET_CLICKED && (caller == m_cancel || (m_close && caller == static_cast<IGUIElement*>(m_close)))) {
            finish(EGET_FILE_CANCELLED);
            return true;
        }
    }
    return CGUIWindow::OnEvent(event);
}

bool CGUIFileOpenDialog::offerUnfocusedKey(const SEvent& event) {
    if (!isVisible() || m_done || event.type != EET_KEY || event.key.kind != EKK_PRESSED || event.key.keyCode != 27)
        return false;
    finish(EGET_FILE_CANCELLED);
    return true;
}

} // namespace brindle::gui
