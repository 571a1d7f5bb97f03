// Tab from an edit box to the next one across many components: the edit box's own Tab (one
// walk of the window for all the ids after its own) against a search by id per id, as the
// box did before (one walk of the window for every id in between). Both run side by side on
// the same tree, block by block; the medians and the median ratio are printed.
//
// Usage: bench_gui_tab [components between the boxes, 10000] [blocks, 9]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/SEvent.h"
#include "gui/CGUIEnvironment.h"
#include "gui/IGUIEditBox.h"

using namespace kiln;
using namespace kiln::gui;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The search that walks the scope once per id.
IGUIElement* nextBoxById(IGUIElement* scope, int32_t from) {
    for (int32_t id = from + 1;; ++id) {
        IGUIElement* next = scope->getElementFromId(id, true);
        if (!next || next->getType() == EGUIET_EDIT_BOX)
            return next;
    }
}

} // namespace

int main(int argc, char** argv) {
    const int between = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int blocks = argc > 2 ? std::atoi(argv[2]) : 9;
    auto* env = new brindle::gui::CGUIEnvironment(nullptr, nullptr, nullptr, nullptr);
    IGUIElement* root = env->getRootGUIElement();
    IGUIEditBox* first = env->addEditBox(u"", Rect2i(0, 0, 100, 20), true, root, 1);
    for (int i = 0; i < between; ++i)
        env->addStaticText(u"", Rect2i(0, 30, 10, 40), false, false, root, 2 + i, false);
    IGUIEditBox* second = env->addEditBox(u"", Rect2i(0, 50, 100, 70), true, root, 2 + between);

    event::SEvent tab(event::EET_KEY);
    tab.key.kind = event::EKK_PRESSED;
    tab.key.keyCode = 9;
    using clock = std::chrono::steady_clock;
    std::vector<double> own, byId, ratio;
    for (int b = 0; b < blocks; ++b) {
        first->setFocus();
        auto t0 = clock::now();
        env->postEventFromUser(tab);
        auto t1 = clock::now();
        if (!env->hasFocus(second)) {
            std::fprintf(stderr, "Tab did not reach the second box\n");
            return 1;
        }
        IGUIElement* found = nextBoxById(root, 1);
        auto t2 = clock::now();
        if (found != second) {
            std::fprintf(stderr, "the search by id did not find the second box\n");
            return 1;
        }
        own.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        byId.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ratio.push_back(byId.back() / std::max(own.back(), 1e-6));
    }
    std::printf("Tab across %d components: edit box %.3f ms, search per id %.3f ms (median of %d), ratio %.0fx\n",
                between, median(own), median(byId), blocks, median(ratio));
    env->drop();
    return 0;
}
