// The four arrangements of a layout.
#include "gui/GUITestSupport.h"
#include "gui/IGUILayout.h"

using namespace guitest;

namespace {

// Each test starts with a 100×40 layout at the origin. `child` builds an element of the given size
// inside it, with an optional river string. The element is dropped right away, but the returned
// pointer stays in use, which relies on the layout holding its own reference.
struct GUILayouts : ::testing::Test {
    GUIDevice gui;
    IGUILayout* layout = nullptr;
    void SetUp() override {
        ASSERT_TRUE(gui.ready());
        layout = gui.env->addLayout(Rect2i(0, 0, 100, 40));
    }
    IGUIElement* child(int32_t w, int32_t h, const char* river = nullptr) {
        auto* e = new IGUIElement(gui.env, layout, -1, Rect2i(0, 0, w, h));
        e->setRiver(river);
        e->drop();
        return e;
    }
    // This is the child's upper-left corner relative to the layout.
    Pos2i at(IGUIElement* e) const { return e->getRelativePosition().upperLeft; }
};

} // namespace

// With spacing 5, a goes to (5, 5) and b to 5 + 40 + 5 = 50. Placing c at 95 would run past 100,
// so it wraps to y = 5 + 20 + 5 = 30, and the layout grows to 30 + 20 + 5 = 55. With the third
// argument true, rows fill from the right: a at 100 - 5 - 40 = 55, then b at 55 - 5 - 40 = 10.
TEST_F(GUILayouts, FlowWrapsRowsAndGrowsTheLayout) {
    IGUIElement* a = child(40, 20);
    IGUIElement* b = child(40, 20);
    IGUIElement* c = child(40, 20);
    IGUIElement* fixed = child(10, 10);
    fixed->setFixed(true);
    layout->sortFlow(5, 5, false, false);
    EXPECT_EQ(at(a), Pos2i(5, 5));
    EXPECT_EQ(at(b), Pos2i(50, 5));
    EXPECT_EQ(at(c), Pos2i(5, 30));
    EXPECT_EQ(at(fixed), Pos2i(0, 0)) << "fixed children take no part";
    EXPECT_EQ(layout->getRelativePosition().getHeight(), 55);

    layout->setRelativePosition(Rect2i(0, 0, 100, 100));
    layout->sortFlow(5, 5, true, false);
    EXPECT_EQ(at(a), Pos2i(55, 5));
    EXPECT_EQ(at(b), Pos2i(10, 5));
    EXPECT_EQ(at(c), Pos2i(55, 30));
}

// Stacked vertically, a sits at y 5 and b at 5 + 20 + 5 = 30, and the height becomes 30 + 30 + 5 =
// 65. Passing true centres each child: (100 - 20) / 2 = 40 and (100 - 60) / 2 = 20. In a
// horizontal stack of height 40, x runs 5, then 30, the width becomes 95, and each child is
// centred vertically: (40 - 20) / 2 = 10 and (40 - 30) / 2 = 5.
TEST_F(GUILayouts, VerticalAndHorizontalStacks) {
    IGUIElement* a = child(20, 20);
    IGUIElement* b = child(60, 30);
    layout->sortVertically(5, false);
    EXPECT_EQ(at(a), Pos2i(0, 5));
    EXPECT_EQ(at(b), Pos2i(0, 30));
    EXPECT_EQ(layout->getRelativePosition().getHeight(), 65);
    layout->sortVertically(5, true);
    EXPECT_EQ(at(a), Pos2i(40, 5));
    EXPECT_EQ(at(b), Pos2i(20, 30));

    layout->setRelativePosition(Rect2i(0, 0, 60, 40));
    layout->sortHorizontally(5);
    EXPECT_EQ(at(a), Pos2i(5, 10));
    EXPECT_EQ(at(b), Pos2i(30, 5));
    EXPECT_EQ(layout->getRelativePosition().getWidth(), 95);
}

// "br" starts a new row at y = 5 + 10 + 5 = 20. In that row, b2 follows b1 at 5 + 25 + 5 = 35. a2
// would sit at 5 + 10 + 5 = 20, but it is pushed to 35 so both second tab stops line up.
TEST_F(GUILayouts, RiverLinesUpTabStopsAcrossRows) {
    IGUIElement* a1 = child(10, 10, "tab");
    IGUIElement* a2 = child(30, 10, "tab");
    IGUIElement* b1 = child(25, 14, "br tab");
    IGUIElement* b2 = child(10, 10, "tab");
    layout->sortRiver(false, 5, 5, false);
    EXPECT_EQ(at(a1), Pos2i(5, 5));
    EXPECT_EQ(at(b1), Pos2i(5, 20));
    EXPECT_EQ(at(b2).x, 35);
    EXPECT_EQ(at(a2).x, 35) << "the first row's second tab moves under the furthest one";
}

TEST_F(GUILayouts, RiverAlignsRowsAndResizesToFit) {
    IGUIElement* a = child(20, 10, "right bottom");
    IGUIElement* b = child(20, 20);
    IGUIElement* c = child(10, 10, "br center middle");
    IGUIElement* d = child(30, 20);
    layout->sortRiver(false, 5, 5, false);
    // Row 1: right-aligned (moves by 100 - 50 - 5), bottom-aligned in its 20-pixel height.
    EXPECT_EQ(at(a), Pos2i(50, 15));
    EXPECT_EQ(at(b), Pos2i(75, 5));
    // Row 2: centred by half of (100 - 50 - 5), children middle-aligned.
    EXPECT_EQ(at(c), Pos2i(27, 35));
    EXPECT_EQ(at(d), Pos2i(42, 30));
    // Passing true resizes the layout to fit. The width is 5 + 20 + 5 + 20 + 5 = 55, and the
    // height is two 20-pixel rows with the same spacing, also 55.
    layout->sortRiver(true, 5, 5, false);
    EXPECT_EQ(layout->getRelativePosition().getSize(), Size2i(55, 55));
}
