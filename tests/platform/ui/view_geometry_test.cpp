// Frames, bounds, conversion, the subview order, autoresizing and layout passes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/view.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// One row of the table below. The parent grows by 100 across and 60 down, and the flexible parts
// take up that change. With left and right margins of 20 and 80 both flexible, the left gets
// 20/100 of the 100 points, so x goes from 20 to 40. Top and bottom, 10 and 50, split the 60 as 10
// and 50, so y goes from 10 to 20.
struct AutoresizeCase {
  const char* name;
  unsigned mask;
  Rect expected;  // the child's frame after its 200 × 100 parent becomes 300 × 160
};

// The child starts at (20, 10, 100, 40): left 20, right 80, top 10, bottom 50.
const AutoresizeCase kAutoresizeCases[] = {
    {"none keeps the frame", ViewAutoresizingNone, Rect(20, 10, 100, 40)},
    {"flexible left margin", ViewAutoresizingFlexibleLeftMargin, Rect(120, 10, 100, 40)},
    {"flexible width", ViewAutoresizingFlexibleWidth, Rect(20, 10, 200, 40)},
    {"flexible right margin", ViewAutoresizingFlexibleRightMargin, Rect(20, 10, 100, 40)},
    {"flexible top margin", ViewAutoresizingFlexibleTopMargin, Rect(20, 70, 100, 40)},
    {"flexible height", ViewAutoresizingFlexibleHeight, Rect(20, 10, 100, 100)},
    {"flexible bottom margin", ViewAutoresizingFlexibleBottomMargin, Rect(20, 10, 100, 40)},
    // Several flexible parts share the change in proportion to their lengths.
    {"left and right margins", ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin,
     Rect(40, 10, 100, 40)},
    {"width and height (18)", ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight, Rect(20, 10, 200, 100)},
    {"all four margins (45)",
     ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin | ViewAutoresizingFlexibleTopMargin |
         ViewAutoresizingFlexibleBottomMargin,
     Rect(40, 20, 100, 40)},
};

}  // namespace

TEST(ViewGeometryTest, AutoresizingAppliesEachMaskBit) {
  for (const AutoresizeCase& c : kAutoresizeCases) {
    SCOPED_TRACE(c.name);
    auto parent = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto child = std::make_shared<View>(Rect(20, 10, 100, 40));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    // The resize is what triggers autoresizing, so the mask has to be set and the child added
    // before it.
    parent->setFrame(Rect(0, 0, 300, 160));
    EXPECT_EQ(child->frame(), c.expected);
  }
}

TEST(ViewGeometryTest, AutoresizingCanBeSwitchedOffAndReachesGrandchildren) {
  auto parent = std::make_shared<View>(Rect(0, 0, 200, 100));
  auto child = std::make_shared<View>(Rect(0, 0, 200, 100));
  auto grandchild = std::make_shared<View>(Rect(10, 10, 180, 80));
  child->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  grandchild->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  parent->addSubview(child);
  child->addSubview(grandchild);
  // The parent gains 100 points in width. The child goes from 200 to 300, and this resize in turn
  // takes the grandchild from 180 to 280.
  parent->setBounds(Rect(0, 0, 300, 100));
  EXPECT_EQ(grandchild->frame(), Rect(10, 10, 280, 80));

  parent->setAutoresizesSubviews(false);
  parent->setBounds(Rect(0, 0, 100, 100));
  // With the switch off, the child keeps the 300 from the earlier resize although its parent is
  // now only 100 wide.
  EXPECT_EQ(child->frame().width(), 300);
}

TEST(ViewGeometryTest, FrameCenterAndBoundsStayConsistentUnderTransforms) {
  View v(Rect(10, 20, 100, 50));
  EXPECT_EQ(v.center(), (Point{60, 45}));
  EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 50));
  v.setTransform(AffineTransform::scaling(2, 2));
  // The scale works about the centre (60, 45): 60 - 100 = -40 and 45 - 50 = -5, with the size
  // doubled.
  EXPECT_EQ(v.frame(), Rect(-40, -5, 200, 100));
  EXPECT_EQ(v.bounds().size, (Size{100, 50}));  // bounds are untransformed
  v.setCenter({0, 0});
  EXPECT_EQ(v.frame(), Rect(-100, -50, 200, 100));
  v.setTransform(AffineTransform());
  // The transform is back to identity, so the frame has the size of the bounds. The bounds origin
  // (5, 5) moves the content inside the view and leaves the frame alone; the centre stays at (0,
  // 0).
  v.setBounds(Rect(5, 5, 40, 40));
  EXPECT_EQ(v.frame(), Rect(-20, -20, 40, 40));  // resized about the centre
}

TEST(ViewGeometryTest, ConvertsPointsAndRectsThroughOffsetsBoundsOriginsAndRotation) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto a = std::make_shared<View>(Rect(10, 20, 100, 100));
  auto b = std::make_shared<View>(Rect(5, 5, 50, 50));
  root->addSubview(a);
  a->addSubview(b);
  // Each step up adds the view's offset: 1 + 5 + 10 = 16 and 2 + 5 + 20 = 27. The next line goes
  // the opposite way and subtracts them.
  EXPECT_EQ(b->convertPointToView({1, 2}, root.get()), (Point{16, 27}));
  EXPECT_EQ(root->convertPointToView({16, 27}, b.get()), (Point{1, 2}));
  // A null target converts up through the whole tree. The root sits at (0, 0) and adds nothing,
  // which leaves 5 + 10 and 5 + 20.
  EXPECT_EQ(b->convertRectToView(Rect(0, 0, 10, 10), nullptr), Rect(15, 25, 10, 10));

  // A scrolled bounds origin shifts what the subviews show.
  a->setBounds(Rect(0, 30, 100, 100));
  // The bounds origin is subtracted on the way up: y is 0 + 5 - 30 + 20 = -5, while x is 5 + 10 =
  // 15.
  EXPECT_EQ(b->convertPointToView({0, 0}, root.get()), (Point{15, -5}));

  // A quarter turn of `a` about its centre (60, 70).
  a->setBounds(Rect(0, 0, 100, 100));
  a->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
  // The point lies (50, 0) from the centre of `a`. A quarter turn makes that (0, 50), which gives
  // (60, 120) in the root.
  Point p = a->convertPointToView({100, 50}, root.get());  // right edge, middle height
  // Compared with a tolerance because the cosine of a rounded pi / 2 is not exactly zero.
  EXPECT_NEAR(p.x, 60, 1e-9);
  EXPECT_NEAR(p.y, 120, 1e-9);
  Point back = a->convertPointFromView(p, root.get());
  EXPECT_NEAR(back.x, 100, 1e-9);
  EXPECT_NEAR(back.y, 50, 1e-9);
}

TEST(ViewGeometryTest, SubviewOrderOperations) {
  auto parent = std::make_shared<View>();
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>(),
       d = std::make_shared<View>();
  parent->addSubview(a);
  parent->addSubview(b);
  parent->insertSubview(c, 1);           // a c b
  parent->insertSubviewBelow(d, a.get());  // d a c b
  // Spells the subviews from back to front, so the last letter is the view drawn on top.
  auto order = [&] {
    std::string s;
    for (auto& v : parent->subviews()) s += v == a ? 'a' : v == b ? 'b' : v == c ? 'c' : 'd';
    return s;
  };
  EXPECT_EQ(order(), "dacb");
  parent->bringSubviewToFront(d.get());
  EXPECT_EQ(order(), "acbd");
  parent->sendSubviewToBack(b.get());
  EXPECT_EQ(order(), "bacd");
  // b leaves its old place before it is inserted: "bacd" becomes "acd", then b goes in after c. It
  // must not end up in the list twice.
  parent->insertSubviewAbove(b, c.get());  // moving within the same superview
  EXPECT_EQ(order(), "acbd");
  parent->addSubview(a);  // adding again moves it to the front
  EXPECT_EQ(order(), "cbda");
  c->removeFromSuperview();
  EXPECT_EQ(order(), "bda");
  EXPECT_EQ(c->superview(), nullptr);
  // A view cannot become a subview of its own descendant.
  b->addSubview(parent);
  // The request is ignored: accepting it would make parent and b hold each other in a cycle.
  EXPECT_EQ(parent->superview(), nullptr);
}

TEST(ViewGeometryTest, MovingBetweenSuperviewsAndWindowsCallsTheHooks) {
  // Records whether the argument was null, which tells a move into a superview or window from a
  // move out of it.
  struct Watcher : View {
    std::vector<std::string> calls;
    void willMoveToSuperview(View* s) override { calls.push_back(s ? "willSuper" : "willSuperNull"); }
    void didMoveToSuperview() override { calls.push_back("didSuper"); }
    void willMoveToWindow(Window* w) override { calls.push_back(w ? "willWindow" : "willWindowNull"); }
    void didMoveToWindow() override { calls.push_back("didWindow"); }
  };
  Window window(Rect(0, 0, 100, 100));
  auto holder = std::make_shared<View>();
  auto watcher = std::make_shared<Watcher>();
  holder->addSubview(watcher);
  // The watcher hears only the window hooks here, since its own superview, the holder, does not
  // change.
  window.addSubview(holder);
  EXPECT_EQ(watcher->window(), &window);
  watcher->removeFromSuperview();
  EXPECT_EQ(watcher->window(), nullptr);
  // On removal both "will" hooks run before either "did" hook. On the way in, the two pairs are
  // separate because the holder joined the window later.
  std::vector<std::string> expected = {"willSuper", "didSuper", "willWindow", "didWindow",
                                       "willSuperNull", "willWindowNull", "didSuper", "didWindow"};
  EXPECT_EQ(watcher->calls, expected);
}

TEST(ViewGeometryTest, ViewWithTagFindsSelfOrFirstDescendantDepthFirst) {
  auto root = std::make_shared<View>();
  auto a = std::make_shared<View>(), a1 = std::make_shared<View>(), b = std::make_shared<View>();
  a1->setTag(7);
  b->setTag(7);
  a->addSubview(a1);
  root->addSubview(a);
  root->addSubview(b);
  // b is nearer to the root, but the search finishes the subtree of `a` before it reaches b.
  EXPECT_EQ(root->viewWithTag(7), a1.get());
  // Zero is the tag of a view that was given none, so the root itself matches first.
  EXPECT_EQ(root->viewWithTag(0), root.get());
  EXPECT_EQ(root->viewWithTag(99), nullptr);
}

// These tests need the fixture because layout passes run from the main run loop, which settle()
// steps.
class LayoutTest : public UiTest {};

TEST_F(LayoutTest, SetNeedsLayoutRunsLayoutSubviewsOncePerPass) {
  struct Counting : View {
    int layouts = 0;
    using View::View;
    void layoutSubviews() override { ++layouts; }
  };
  auto window = makeWindow();
  auto v = std::make_shared<Counting>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  settle();
  // Counts are taken relative to this, so the number of passes needed to show the view does not
  // matter.
  int base = v->layouts;
  EXPECT_GE(base, 1);
  v->setNeedsLayout();
  v->setNeedsLayout();
  EXPECT_EQ(v->layouts, base);  // waits for the pass
  settle();
  // Two requests before the pass lead to one layout.
  EXPECT_EQ(v->layouts, base + 1);
  v->setNeedsLayout();
  // Runs the pending layout at once, without the run loop. The second call below finds nothing
  // pending and does nothing.
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, base + 2);
  v->layoutIfNeeded();
  EXPECT_EQ(v->layouts, base + 2);
  v->setFrame(Rect(0, 0, 20, 10));  // a new size lays out again
  settle();
  EXPECT_EQ(v->layouts, base + 3);
  v->setFrame(Rect(5, 0, 20, 10));  // moving does not
  settle();
  EXPECT_EQ(v->layouts, base + 3);
}
