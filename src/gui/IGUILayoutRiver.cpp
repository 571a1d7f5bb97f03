// The river arrangement: children flow into rows broken by "br", rows align by keywords and
// "tab" children line up in columns across rows.
#include <algorithm>
#include <cstring>

#include "gui/IGUILayout.h"

namespace kiln::gui {

namespace {

// One child being placed: its element, its position before alignment and client offset, its
// preferred size, and whether it is a tab stop.
struct SRiverItem {
    IGUIElement* element;
    Pos2i pos;
    Size2i size;
    bool tab;
};

// hAlign and vAlign index hWords and vWords (0 left/top, 1 center/middle, 2 right/bottom). tallest
// is the height of the row's highest item and is the band used for vertical alignment.
struct SRiverRow {
    std::vector<SRiverItem> items;
    int32_t hAlign = 0, vAlign = 0;
    int32_t y = 0, tallest = 0;
};

// A plain substring test, so a keyword counts wherever it appears in the text; null text holds no
// keyword.
bool has(const char* river, const char* word) { return river && std::strstr(river, word) != nullptr; }

// The last keyword of a group that occurs in the text wins; -1 when none does.
int32_t lastOf(const char* river, const char* const words[3]) {
    if (!river)
        return -1;
    int32_t best = -1;
    const char* bestAt = nullptr;
    for (int32_t i = 0; i < 3; ++i) {
        // Every occurrence of every word is visited and the one starting furthest right wins. For
        // example, "right center" returns 1, because "center" starts at 6 and "right" at 0.
        for (const char* at = std::strstr(river, words[i]); at; at = std::strstr(at + 1, words[i])) {
            if (!bestAt || at > bestAt) {
                bestAt = at;
                best = i;
            }
        }
    }
    return best;
}

} // namespace

void IGUILayout::sortRiver(bool resizeToFit, int32_t hgap, int32_t vgap, bool unmarkedAsTab) {
    static const char* const vWords[3] = {"top", "middle", "bottom"};
    static const char* const hWords[3] = {"left", "center", "right"};
    // The first row exists before any child, so the first child needs no "br". A "br" on a child
    // arriving at an empty row opens no extra row, so leading breaks make no empty rows.
    std::vector<SRiverRow> rows(1);
    for (IGUIElement* child : arrangedChildren()) {
        const char* river = child->getRiver();
        if (has(river, "br") && !rows.back().items.empty())
            rows.emplace_back();
        SRiverRow& row = rows.back();
        // Any child can set the row's alignment, and a later child's keyword overrides an earlier
        // one.
        const int32_t v = lastOf(river, vWords), h = lastOf(river, hWords);
        if (v >= 0)
            row.vAlign = v;
        if (h >= 0)
            row.hAlign = h;
        // Only children with no river text follow unmarkedAsTab; children with text are stops only
        // when they say "tab".
        const bool tab = river ? has(river, "tab") : unmarkedAsTab;
        row.items.push_back({child, Pos2i(), child->getPreferredSize(), tab});
    }

    // Placement, row by row.
    int32_t y = vgap;
    // The largest number of tab children in any row; it bounds the tab-stop passes below.
    size_t maxTabs = 0;
    for (SRiverRow& row : rows) {
        int32_t x = hgap;
        row.y = y;
        size_t tabs = 0;
        for (SRiverItem& item : row.items) {
            // Items start left-aligned with hgap before and between them. With hgap 4 and widths
            // 30 and 20, they sit at x = 4 and x = 38, and x ends at 62.
            item.pos = Pos2i(x, y);
            x += item.size.width + hgap;
            row.tallest = std::max(row.tallest, item.size.height);
            tabs += item.tab;
        }
        maxTabs = std::max(maxTabs, tabs);
        y += row.tallest + vgap;
    }

    // Tab stops: the k-th tab child of every row moves right to the furthest one.
    for (size_t k = 0; k < maxTabs; ++k) {
        // The index of the row's k-th tab item, or -1 when the row has fewer tabs.
        auto kthTab = [k](SRiverRow& row) -> int32_t {
            size_t seen = 0;
            for (size_t i = 0; i < row.items.size(); ++i)
                if (row.items[i].tab && seen++ == k)
                    return int32_t(i);
            return -1;
        };
        int32_t stop = INT32_MIN;
        for (SRiverRow& row : rows)
            if (int32_t i = kthTab(row); i >= 0)
                stop = std::max(stop, row.items[size_t(i)].pos.x);
        for (SRiverRow& row : rows) {
            const int32_t i = kthTab(row);
            if (i < 0)
                continue;
            // The shift is never negative because stop is the maximum. The tab item and everything
            // after it move together, so earlier stops are settled before later ones are measured.
            // For example, with the k-th tab at 40 in one row and 70 in another, the first row's
            // tab and its followers move by 30.
            const int32_t shift = stop - row.items[size_t(i)].pos.x;
            for (size_t j = size_t(i); j < row.items.size() && shift > 0; ++j)
                row.items[j].pos.x += shift;
        }
    }

    // The content extent after the tab shifts, used for resizing.
    int32_t right = 0, bottom = 0;
    for (const SRiverRow& row : rows)
        for (const SRiverItem& item : row.items) {
            right = std::max(right, item.pos.x + item.size.width);
            bottom = std::max(bottom, item.pos.y + item.size.height);
        }
    if (resizeToFit) {
        Rect2i r = m_relativeRect;
        const Rect2i client = getClientRect();
        // The client rectangle may be smaller than the layout (a window's borders).
        const int32_t extraW = m_relativeRect.getWidth() - client.getWidth();
        const int32_t extraH = m_relativeRect.getHeight() - client.getHeight();
        // For example, right 200, hgap 4 and extraW 8 give a width of 212.
        r.lowerRight.x = r.upperLeft.x + right + hgap + extraW;
        r.lowerRight.y = r.upperLeft.y + bottom + vgap + extraH;
        setRelativePosition(r);
    }

    // Read after any resize, so alignment uses the new client width.
    const int32_t clientW = getClientRect().getWidth();
    for (SRiverRow& row : rows) {
        int32_t rowRight = 0;
        for (const SRiverItem& item : row.items)
            rowRight = std::max(rowRight, item.pos.x + item.size.width);
        int32_t dx = 0;
        // The row's leading hgap is part of rowRight, so subtracting one more hgap leaves equal
        // margins. With clientW 100, rowRight 62 and hgap 4, centre gives dx 17 and right gives dx
        // 34. A row wider than the client gets a negative dx.
        if (row.hAlign == 1)
            dx = (clientW - rowRight - hgap) / 2;
        else if (row.hAlign == 2)
            dx = clientW - rowRight - hgap;
        for (SRiverItem& item : row.items) {
            // Items are aligned within the row's tallest height; an odd difference rounds the
            // middle offset down.
            int32_t dy = 0;
            if (row.vAlign == 1)
                dy = (row.tallest - item.size.height) / 2;
            else if (row.vAlign == 2)
                dy = row.tallest - item.size.height;
            const Pos2i p(item.pos.x + dx, item.pos.y + dy);
            item.element->setRelativePosition(Rect2i(p, item.size));
        }
    }
    // Runs once, after every child has been placed in client coordinates.
    applyClientOffset();
}

} // namespace kiln::gui
