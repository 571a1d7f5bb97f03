// The element base and the environment: rectangles and clipping, hit test, tree changes, focus
// and hover, with input coming through the device.
#include <functional>

#include "gui/GUITestSupport.h"
#include "gui/IGUICheckBox.h"
#include "gui/IGUIListBox.h"
#include "gui/IGUIScrollBar.h"
#include "gui/IGUIButton.h"
#include "gui/IGUIEditBox.h"
#include "gui/IGUIWindow.h"
#include "video/content/IGUIFont.h"

using namespace guitest;

namespace {

// Makes a bare element under parent and drops the creation reference, leaving the tree's reference
// to keep it alive. The returned pointer is only valid while the element stays in the tree.
IGUIElement* plain(IGUIEnvironment* env, IGUIElement* parent, const Rect2i& r, int32_t id = -1) {
    auto* e = new IGUIElement(env, parent, id, r);
    e->drop();
    return e;
}

struct GUIBase : ::testing::Test {
    GUIDevice gui;
    void SetUp() override { ASSERT_TRUE(gui.ready()); }
};

} // namespace

// The parent spans 100..120 and the child sits at relative 10..30, so the child's absolute
// rectangle is 110..130. Its clip is cut at the parent's edge of 120.
TEST_F(GUIBase, ChildRectanglesFollowTheParentAndAreClippedByIt) {
    IGUIElement* parent = plain(gui.env, gui.root(), Rect2i(100, 100, 120, 120));
    IGUIElement* child = plain(gui.env, parent, Rect2i(10, 10, 30, 30));
    EXPECT_EQ(child->getAbsolutePosition(), Rect2i(110, 110, 130, 130));
    EXPECT_EQ(child->getAbsoluteClippingRect(), Rect2i(110, 110, 120, 120));

    // no-clip hands the parent's rectangle down; unclipped ignores the parent's.
    IGUIElement* outside = plain(gui.env, child, Rect2i(-15, -15, 5, 5));
    // At -15..5 under a child at 110, this element is absolute 95..115. Clipped by the child's
    // 110..120, that gives 110..115.
    EXPECT_EQ(outside->getAbsoluteClippingRect(), Rect2i(110, 110, 115, 115));
    IGUIElement* away = plain(gui.env, child, Rect2i(-50, -50, -40, -40));
    // This element is absolute 60..70. Intersecting with 110..120 gives an upper-left of 110 past
    // a lower-right of 70.
    EXPECT_TRUE(isEmptyRect(away->getAbsoluteClippingRect())) << "left unnormalised, hence empty";
    child->setNoClip(true);
    // The no-clip flag only takes effect on descendants once positions are recomputed. Afterwards
    // the parent's 100..120 clip reaches "outside", giving 100..115.
    child->updateAbsolutePosition();
    EXPECT_EQ(outside->getAbsoluteClippingRect(), Rect2i(100, 100, 115, 115)) << "cut by the grandparent only";
    outside->setUnclipped(true);
    outside->updateAbsolutePosition();
    // Unclipped keeps the full absolute rectangle, 95..115.
    EXPECT_EQ(outside->getAbsoluteClippingRect(), Rect2i(95, 95, 115, 115));

    parent->move(5, -5);
    // The parent moves to (105, 95), so the child at relative (10, 10) lands at (115, 105).
    EXPECT_EQ(child->getAbsolutePosition(), Rect2i(115, 105, 135, 125));
    parent->moveTo(0, 0);
    // moveTo keeps the 20 by 20 size.
    EXPECT_EQ(parent->getRelativePosition(), Rect2i(0, 0, 20, 20));
    EXPECT_FALSE(parent->hasBeenResized());
    parent->setRelativePosition(Rect2i(0, 0, 40, 20));
    EXPECT_TRUE(parent->hasBeenResized());
    EXPECT_FALSE(parent->hasBeenResized()) << "reading clears it";
    child->centerOnParent();
    // Centering a 20 by 20 child in a 40 by 20 parent gives x = (40 - 20) / 2 = 10 and y = 0.
    EXPECT_EQ(child->getRelativePosition(), Rect2i(10, 0, 30, 20));
}

TEST_F(GUIBase, WindowChildrenAreClippedToTheClientAreaFixedOnesToTheWindow) {
    IGUIWindow* window = gui.env->addWindow(Rect2i(10, 10, 210, 160), false, u"w");
    const Rect2i client = window->getClientRect();
    IGUIElement* normal = plain(gui.env, window, Rect2i(-5, -5, 300, 300));
    IGUIElement* fixed = plain(gui.env, window, Rect2i(-5, -5, 300, 300));
    fixed->setFixed(true);
    fixed->updateAbsolutePosition();
    // An ordinary child is clipped to the client rectangle, shifted by the window's absolute
    // origin of (10, 10). A fixed child gets the window's whole rectangle.
    EXPECT_EQ(normal->getAbsoluteClippingRect(),
              Rect2i(10 + client.upperLeft.x, 10 + client.upperLeft.y, 10 + client.lowerRight.x, 10 + client.lowerRight.y));
    EXPECT_EQ(fixed->getAbsoluteClippingRect(), Rect2i(10, 10, 210, 160));
}

TEST_F(GUIBase, HitTestSeesOnlyVisibleElementsAndTheLastChildFirst) {
    IGUIElement* parent = plain(gui.env, gui.root(), Rect2i(0, 0, 100, 100));
    IGUIElement* a = plain(gui.env, parent, Rect2i(10, 10, 50, 50), 1);
    IGUIElement* b = plain(gui.env, parent, Rect2i(20, 20, 60, 60), 2);
    IGUIElement* c = plain(gui.env, parent, Rect2i(30, 30, 70, 70), 3);
    IGUIElement* root = gui.root();
    // Children are tested last-added first: c was added last and covers (35, 35).
    EXPECT_EQ(root->getElementFromPoint(Pos2i(35, 35)), c);
    parent->bringToFront(a);
    EXPECT_EQ(root->getElementFromPoint(Pos2i(35, 35)), a);
    // bringToFront moves a to the end of the child list, which is why it now wins the hit test.
    EXPECT_EQ(parent->getChildren().back(), a);
    // (65, 65) lies only inside c, since a ends at 50 and b at 60. (90, 90) is inside the parent
    // only, and (200, 200) falls outside it, so the root answers.
    EXPECT_EQ(root->getElementFromPoint(Pos2i(65, 65)), c);
    EXPECT_EQ(root->getElementFromPoint(Pos2i(90, 90)), parent);
    EXPECT_EQ(root->getElementFromPoint(Pos2i(200, 200)), root);
    parent->setVisible(false);
    EXPECT_EQ(root->getElementFromPoint(Pos2i(35, 35)), root) << "an invisible parent hides its visible children";
    EXPECT_TRUE(b->isVisible()) << "setVisible does not recurse";
}

TEST_F(GUIBase, IdsEnablingAndRemoval) {
    IGUIElement* a = plain(gui.env, gui.root(), Rect2i(0, 0, 10, 10), 5);
    IGUIElement* deep = plain(gui.env, a, Rect2i(0, 0, 10, 10), 7);
    IGUIElement* b = plain(gui.env, gui.root(), Rect2i(0, 0, 10, 10), 7);
    // Without recursion, only the root's direct children are searched, so b is found. With
    // recursion, deep is found first, because a's subtree is searched right after a and before b.
    EXPECT_EQ(gui.root()->getElementFromId(7), b);
    EXPECT_EQ(gui.root()->getElementFromId(7, true), deep) << "a child's subtree comes right after the child";
    EXPECT_EQ(gui.root()->getElementFromId(99, true), nullptr);
    a->setEnabled(false);
    // Disabling a makes deep report disabled although deep's own flag was never touched.
    // Re-enabling a restores it.
    EXPECT_FALSE(deep->isEnabled());
    a->setEnabled(true);
    EXPECT_TRUE(deep->isEnabled());

    // The extra reference keeps deep alive after a's subtree is released; the drop below gives it
    // back.
    deep->grab();
    a->remove();
    EXPECT_EQ(gui.root()->getElementFromId(5), nullptr);
    EXPECT_EQ(deep->getParent(), nullptr);
    EXPECT_EQ(deep->getReferenceCount(), 1) << "only this test's reference is left";
    deep->drop();
    gui.env->clear();
    EXPECT_TRUE(gui.root()->getChildren().empty());
}

// Moving onto a raises one hovered event. Moving on to b raises left for a and hovered for b, and
// updates the stored mouse position.
TEST_F(GUIBase, HoverAndFocusEventsAndRemovingTheirHolders) {
    IGUIElement* a = plain(gui.env, gui.root(), Rect2i(0, 0, 50, 50));
    IGUIElement* b = plain(gui.env, gui.root(), Rect2i(100, 0, 150, 50));
    gui.move(10, 10);
    EXPECT_EQ(gui.env->getHovered(), a);
    EXPECT_EQ(gui.log.count(EGET_HOVERED, a), 1);
    gui.move(110, 10);
    EXPECT_EQ(gui.log.count(EGET_LEFT, a), 1);
    EXPECT_EQ(gui.log.count(EGET_HOVERED, b), 1);
    EXPECT_EQ(gui.env->getMousePosition(), Pos2i(110, 10));

    gui.env->setFocus(a);
    EXPECT_TRUE(gui.env->hasFocus(a));
    gui.log.clear();
    // Removing the focused and the hovered element: both stay alive until let go.
    a->remove();
    EXPECT_FALSE(gui.env->hasFocus(a));
    b->remove();
    gui.move(120, 20);
    // With both elements gone, only the root is under the pointer.
    EXPECT_EQ(gui.env->getHovered(), gui.root());
    gui.click(10, 10);
    // The log was cleared before the removals, so this count covers the move and the click.
    EXPECT_EQ(gui.log.countInput(EET_MOUSE), 4) << "the root does not consume: the game sees the input";
}

TEST_F(GUIBase, AnElementRemovedFromInsideItsOwnEventIsGoneAndInputGoesOn) {
    // The game's receiver removes the element that raised the event, while it is raising it.
    struct Remover : IEventReceiver {
        IGUIElement* target = nullptr;
        int32_t kind = -1;
        int seen = 0;
        // target is cleared before remove(), so another matching event raised during the removal
        // does not act a second time. Returning false leaves the event unconsumed.
        bool OnEvent(const SEvent& e) override {
            if (target && e.type == EET_GUI && e.gui.kind == kind && e.gui.caller == target) {
                ++seen;
                IGUIElement* t = target;
                target = nullptr;
                t->remove();
            }
            return false;
        }
    } remover;
    gui.env->setUserEventReceiver(&remover);
    // Returns the vertical middle of the i-th child of the list box's second child, which the
    // list-box case clicks.
    const auto listItemY = [](IGUIListBox* list, size_t i) {
        const Rect2i r = list->getChildren()[1]->getChildren()[i]->getAbsolutePosition();
        return (r.upperLeft.y + r.lowerRight.y) / 2;
    };
    struct Case {
        const char* kind;
        int32_t event;
        // make builds the element with id 3, which the loop later looks up to confirm the removal.
        std::function<IGUIElement*()> make;
        std::function<void(IGUIElement*)> act; // input through the device that raises the event
    };
    const Case cases[] = {
        {"button clicked", EGET_CLICKED, [&] { return gui.env->addButton(Rect2i(10, 10, 60, 40), nullptr, 3, u"Go"); },
         [&](IGUIElement*) { gui.click(20, 20); }},
        {"button hovered", EGET_BUTTON_HOVERED, [&] { return gui.env->addButton(Rect2i(10, 10, 60, 40), nullptr, 3, u"Go"); },
         [&](IGUIElement*) { gui.move(20, 20); }},
        {"check box changed", EGET_CHECKBOX_CHANGED,
         [&] { return gui.env->addCheckBox(false, Rect2i(10, 10, 110, 30), nullptr, 3, u"Sound"); },
         [&](IGUIElement*) { gui.click(15, 15); }},
        {"focused edit box applied", EGET_APPLY, [&] { return gui.env->addEditBox(u"name", Rect2i(10, 10, 110, 40), true, nullptr, 3); },
         [&](IGUIElement*) {
             gui.click(20, 20);
             gui.tap(SDLK_RETURN);
         }},
        {"focused edit box changed", EGET_EDITBOX_CHANGED,
         [&] { return gui.env->addEditBox(u"", Rect2i(10, 10, 110, 40), true, nullptr, 3); },
         [&](IGUIElement*) {
             gui.click(20, 20);
             // The tap and the typed text together enter one character, the same pair the focus
             // test uses.
             gui.tap(SDLK_a);
             gui.type("a");
         }},
        {"list box selected", EGET_LISTBOX_CHANGED,
         [&] {
             IGUIListBox* list = gui.env->addListBox(Rect2i(10, 10, 160, 110), nullptr, 3);
             list->addTextItem(u"one");
             list->addTextItem(u"two");
             return list;
         },
         [&](IGUIElement* e) { gui.click(40, listItemY(static_cast<IGUIListBox*>(e), 1)); }},
        {"scroll bar moved", EGET_SCROLL_CHANGED, [&] { return gui.env->addScrollBar(true, Rect2i(10, 10, 210, 24), nullptr, 3); },
         [&](IGUIElement* e) {
             // Giving the bar a range of 40 lets a click near its right end at x 180 move it.
             static_cast<IGUIScrollBar*>(e)->setMax(40);
             gui.click(180, 17);
         }},
        {"window closed", EGET_HIDDEN, [&] { return gui.env->addWindow(Rect2i(10, 10, 210, 150), false, u"W", nullptr, 3); },
         [&](IGUIElement* e) {
             const Rect2i close = static_cast<IGUIWindow*>(e)->getCloseButton()->getAbsolutePosition();
             gui.click((close.upperLeft.x + close.lowerRight.x) / 2, (close.upperLeft.y + close.lowerRight.y) / 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        gui.pause();
        // Parking the pointer at (300, 230), beyond every case's rectangle, makes hover start from
        // empty space.
        gui.move(300, 230);
        IGUIElement* element = c.make();
        remover.target = element;
        remover.kind = c.event;
        remover.seen = 0;
        c.act(element);
        // Exactly one matching event reached the receiver, no element with id 3 is left in the
        // tree, and focus did not stay on the removed element.
        EXPECT_EQ(remover.seen, 1);
        EXPECT_EQ(gui.root()->getElementFromId(3, true), nullptr);
        EXPECT_EQ(gui.env->getFocus(), nullptr);
        // The place it stood takes input and draws as usual.
        gui.pause();
        gui.click(20, 20);
        gui.tap(SDLK_b);
        gui.render();
        gui.endFrame();
        // Input, drawing and hover still work at the spot the removed element held. Clearing the
        // environment then keeps cases from touching each other.
        EXPECT_EQ(gui.env->getHovered(), gui.root());
        remover.target = nullptr;
        gui.env->clear();
    }
    // Puts the log back as the user receiver, since the remover replaced it.
    gui.env->setUserEventReceiver(&gui.log);
}

TEST_F(GUIBase, TenThousandLevelsDeepDrawAndHitTestWithoutOverflow) {
    IGUIElement* parent = gui.root();
    // Ten thousand elements nested at the same 0..100 rectangle. The innermost must win the hit
    // test, and drawing and hover must cope with the depth.
    for (int i = 0; i < 10000; ++i)
        parent = plain(gui.env, parent, Rect2i(0, 0, 100, 100));
    EXPECT_EQ(gui.root()->getElementFromPoint(Pos2i(5, 5)), parent);
    gui.render();
    gui.endFrame();
    gui.move(5, 5);
    EXPECT_EQ(gui.env->getHovered(), parent);
    gui.env->clear();
}

TEST_F(GUIBase, FactoriesTakeNullParentsAndInvertedRectangles) {
    // No parent is given, so the button is placed under the root. Its inverted rectangle is
    // normalised to 10,10,50,40.
    IGUIButton* b = gui.env->addButton(Rect2i(50, 40, 10, 10));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getParent(), gui.root());
    EXPECT_EQ(b->getRelativePosition(), Rect2i(10, 10, 50, 40));
    EXPECT_EQ(b->getReferenceCount(), 1) << "the parent holds the only reference";
    // A tooltip needs an element, so a null one gives no tooltip. An edit box entirely at negative
    // coordinates is still created.
    EXPECT_EQ(gui.env->addToolTip(nullptr, u"x"), nullptr);
    EXPECT_NE(gui.env->addEditBox(u"", Rect2i(-20, -20, -5, -5)), nullptr);
}

TEST_F(GUIBase, FontCacheByLowerCasedName) {
    IGUIFont* builtIn = gui.env->getBuiltInFont();
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(gui.env->getSkin()->getFont(), builtIn);
    // The name "#DEFAULTFONT" maps to the built-in font. Missing files give null for both
    // extensions, and asking again returns the same font.
    EXPECT_EQ(gui.env->getFont("#DEFAULTFONT"), builtIn);
    EXPECT_EQ(gui.env->getFont("no/such/font.fnt"), nullptr);
    EXPECT_EQ(gui.env->getFont("no/such/font.bmp"), nullptr);
    EXPECT_EQ(gui.env->getBuiltInFont(), builtIn);
}

TEST_F(GUIBase, AFocusedEditBoxEatsKeysBeforeTheGameAndLosesFocusToAReleaseOutside) {
    IGUIEditBox* box = gui.env->addEditBox(u"", Rect2i(10, 10, 110, 40), true, nullptr, 1);
    gui.click(20, 20);
    ASSERT_TRUE(gui.env->hasFocus(box));
    gui.log.clear();
    gui.tap(SDLK_a);
    gui.type("a");
    EXPECT_EQ(box->getText(), u"a");
    EXPECT_EQ(gui.log.count(EGET_EDITBOX_CHANGED, box), 1);
    // Only key releases may reach the game while the box has focus.
    for (const SEvent& e : gui.log.events)
        EXPECT_FALSE(e.type == EET_KEY && e.key.kind != EKK_RELEASED) << "the game saw a key the box took";

    gui.move(20, 20);
    // Pressing inside and releasing outside drops focus from the box.
    gui.button(20, 20, true);
    gui.move(200, 200);
    gui.button(200, 200, false);
    EXPECT_FALSE(gui.env->hasFocus(box));
    gui.log.clear();
    gui.tap(SDLK_b);
    EXPECT_EQ(box->getText(), u"a");
    // With the box unfocused, the text stays "a" and both key inputs of the tap reach the log.
    EXPECT_EQ(gui.log.countInput(EET_KEY), 2) << "unfocused keys go to the game";
}
