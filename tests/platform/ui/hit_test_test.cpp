// Hit testing through transforms, hidden and non-interactive views, and overridden point-inside.
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/view.hpp"
#include "platform/ui/window.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

// One row of the table below: a point in the root window's coordinates and the name the hit view
// must map to.
struct HitCase {
  const char* name;
  Point point;
  const char* expected;  // "root", "panel", "button" or "none"
};

}  // namespace

TEST(HitTestTest, FindsTheFrontmostViewThroughTransformsAndSkipsHiddenOnes) {
  Window root(Rect(0, 0, 320, 480));
  // A hidden view takes no hits, as the later steps check, so the root has to be shown first.
  root.setHidden(false);
  auto panel = std::make_shared<View>(Rect(100, 100, 100, 100));
  auto button = std::make_shared<View>(Rect(0, 0, 20, 20));
  panel->addSubview(button);
  root.addSubview(panel);
  // The panel is scaled twice about its centre (150, 150): it covers (50, 50)–(250, 250), and
  // the button its top-left (50, 50)–(90, 90).
  panel->setTransform(AffineTransform::scaling(2, 2));
  // Turns the returned pointer into a name so that a failure prints words; null and an unknown
  // view both give "none".
  auto name = [&](View* v) -> std::string {
    if (v == &root) return "root";
    if (v == panel.get()) return "panel";
    if (v == button.get()) return "button";
    return "none";
  };
  const HitCase cases[] = {
      {"inside the scaled button", {60, 60}, "button"},
      {"in the panel's scaled area only", {240, 240}, "panel"},
      {"outside everything but the root", {10, 10}, "root"},
      {"outside the root", {400, 10}, "none"},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name(root.hitTest(c.point, nullptr)), c.expected);
  }

  // From here each step undoes the one before, so one reason at a time makes the button drop out.
  // The point (60, 60) then falls to the panel, whose scaled area still covers it.
  button->setHidden(true);
  EXPECT_EQ(name(root.hitTest({60, 60}, nullptr)), "panel");
  button->setHidden(false);
  button->setUserInteractionEnabled(false);
  EXPECT_EQ(name(root.hitTest({60, 60}, nullptr)), "panel");
  button->setUserInteractionEnabled(true);
  button->setAlpha(0);
  EXPECT_EQ(name(root.hitTest({60, 60}, nullptr)), "panel");
  button->setAlpha(1);
  panel->setHidden(true);  // hides the subtree
  EXPECT_EQ(name(root.hitTest({60, 60}, nullptr)), "root");
}

TEST(HitTestTest, RotatedViewsAreHitWhereTheyAreDrawn) {
  Window root(Rect(0, 0, 320, 480));
  root.setHidden(false);
  auto bar = std::make_shared<View>(Rect(100, 140, 100, 20));  // centre (150, 150)
  root.addSubview(bar);
  bar->setTransform(AffineTransform::rotation(std::numbers::pi / 2));  // now upright: x 140–160, y 100–200
  // Both points tell the turned bar from its unrotated frame: (150, 110) lies above the old y
  // range 140–160, and (110, 150) lies inside the old frame but left of the upright bar.
  EXPECT_EQ(root.hitTest({150, 110}, nullptr), bar.get());
  EXPECT_EQ(root.hitTest({110, 150}, nullptr), &root);
}

TEST(HitTestTest, SubclassesWidenOrNarrowTheirTouchArea) {
  // A pass-through overlay: only its subviews take touches.
  struct PassThrough : View {
    using View::View;
    // The base returns the overlay itself when no subview takes the point; null in its place lets
    // the search go on to what lies beneath.
    View* hitTest(Point p, const Event* e) override {
      View* hit = View::hitTest(p, e);
      return hit == this ? nullptr : hit;
    }
  };
  // A small button with a larger touch area.
  struct Generous : View {
    using View::View;
    // A negative inset grows the rectangle, so bounds of 0–10 accept points from -10 to 20 on both
    // axes, in the view's own coordinates.
    bool pointInside(Point p, const Event*) const override { return bounds().insetBy(-10, -10).contains(p); }
  };
  Window root(Rect(0, 0, 320, 480));
  root.setHidden(false);
  auto overlay = std::make_shared<PassThrough>(Rect(0, 0, 320, 480));
  auto small = std::make_shared<Generous>(Rect(100, 100, 10, 10));
  overlay->addSubview(small);
  root.addSubview(overlay);
  EXPECT_EQ(root.hitTest({50, 50}, nullptr), &root);
  // In the small view's coordinates this is (-5, -5), outside its bounds but within the widened
  // area; (50, 50) above becomes (-50, -50) and misses both.
  EXPECT_EQ(root.hitTest({95, 95}, nullptr), small.get());
}
