// The segmented controls and the progress bar: segment geometry, selection and the actions it
// sends, the sliding marker, and the fill width.
#include <gtest/gtest.h>

#include "platform/graphics/image_library.hpp"
#include "platform/ui/renderer.hpp"
#include "tests/support/contrast.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_animated_segmented_control.hpp"
#include "widgets/gv_progress_view.hpp"
#include "widgets/gv_segmented_control.hpp"

using namespace platform;

namespace {

using SegmentedTest = UiTest;

// Slots are whole points: the width is divided by the item count and the fraction dropped. For 3
// items in 100 points the step is 33, a button is one point narrower at 32, and the divider fills
// that spare point, at 0 + 32 = 32 and 33 + 32 = 65. The last button ends at 98, so the remainder
// stays uncovered at the right edge.
TEST_F(SegmentedTest, SegmentsAndDividers) {
  struct Case {
    size_t items;
    double width;
    std::vector<double> buttonX;
    double buttonWidth;
    std::vector<double> dividerX;
  };
  const Case cases[] = {
      {2, 100, {0, 50}, 49, {49}},
      {3, 100, {0, 33, 66}, 32, {32, 65}},
      {4, 300, {0, 75, 150, 225}, 74, {74, 149, 224}},
  };
  for (const auto& c : cases) {
    std::vector<GVSegmentedControl::Item> items;
    for (size_t i = 0; i < c.items; ++i) items.emplace_back("段" + std::to_string(i));
    auto control = std::make_shared<GVSegmentedControl>(items);
    control->setFrame(Rect(0, 0, c.width, 30));
    control->layoutIfNeeded();
    // These counts are asserted, not just expected, because the loops below index both arrays up
    // to the item count.
    ASSERT_EQ(control->buttons().size(), c.items);
    ASSERT_EQ(control->separators().size(), c.items - 1);
    for (size_t i = 0; i < c.items; ++i) {
      EXPECT_EQ(control->buttons()[i]->frame(), Rect(c.buttonX[i], 0, c.buttonWidth, 30)) << c.items << " #" << i;
    }
    // Written as i + 1 < items because size_t is unsigned. The final button has no divider after
    // it.
    for (size_t i = 0; i + 1 < c.items; ++i) {
      EXPECT_EQ(control->separators()[i]->frame(), Rect(c.dividerX[i], 0, 1, 30)) << c.items << " #" << i;
    }
    // Left, middle and right images.
    EXPECT_EQ(control->buttons().front()->backgroundImageForState(ControlStateNormal)->size(),
              imageNamed("title_tab_left.png")->size());
    // The first button's picture and the last button's title together show that the items keep the
    // order they were given in.
    EXPECT_EQ(control->buttons().back()->currentTitle(), "段" + std::to_string(c.items - 1));
  }
}

// The same five calls run on both kinds of control. A normal one counts 1: the first move to 1
// tells, the repeat does not, and the move to 2 is silenced by the false argument. A momentary one
// counts 3, for 1, 1 and 2. Indexes 3 and -1 change nothing in either, so the index stays 2 and
// cannot be cleared back to -1 this way.
TEST_F(SegmentedTest, SelectionSendsValueChanged) {
  for (bool momentary : {false, true}) {
    auto control = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"A", "B", "C"});
    control->setMomentary(momentary);
    int changes = 0;
    control->addTarget(this, ControlEventValueChanged, [&](Control&, const Event*) { ++changes; });
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    control->setSelectedSegmentIndex(1);
    control->setSelectedSegmentIndex(1);     // again: only a momentary control tells
    control->setSelectedSegmentIndex(2, false);  // a momentary control tells anyway
    control->setSelectedSegmentIndex(3);     // out of range
    control->setSelectedSegmentIndex(-1);
    EXPECT_EQ(control->selectedSegmentIndex(), 2) << momentary;
    EXPECT_EQ(changes, momentary ? 3 : 1) << momentary;
    // The selected state of the buttons is checked for the normal control alone. The silent move
    // to 2 must still have switched the buttons over.
    if (!momentary) {
      EXPECT_FALSE(control->buttons()[1]->isSelected());
      EXPECT_TRUE(control->buttons()[2]->isSelected());
    }
  }
  // A touch on a segment selects it; a disabled one cannot be touched.
  auto window = makeWindow();
  auto control = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"A", "B"});
  control->setFrame(Rect(10, 10, 200, 30));
  window->addSubview(control);
  control->setEnabled(false, 0);
  // Index 5 does not exist in a control of two. The call has to be harmless and leave segment 1
  // enabled, which the second touch relies on.
  control->setEnabled(false, 5);
  window->layoutIfNeeded();
  Finger finger(*window);
  // Touches are in window coordinates and the control starts at 10. So x = 50 is 40 inside it, on
  // the disabled segment 0, and x = 150 is 140 inside, past the boundary at 100 and on segment 1.
  finger.down({50, 25});
  finger.up();
  settle();
  EXPECT_EQ(control->selectedSegmentIndex(), -1);
  finger.down({150, 25});
  finger.up();
  settle();
  EXPECT_EQ(control->selectedSegmentIndex(), 1);
}

// The title keeps its grey when selected, so the selected tab's picture must be light enough
// to read it on: left, middle and right ends alike.
TEST_F(SegmentedTest, ASelectedSegmentsTitleReadsOnItsTab) {
  auto control = std::make_shared<GVSegmentedControl>(std::vector<GVSegmentedControl::Item>{"地点", "路线", "公交"});
  control->setFrame(Rect(0, 0, 240, 30));
  control->layoutIfNeeded();
  for (int32_t index = 0; index < 3; ++index) {
    control->setSelectedSegmentIndex(index);
    // Drawn at two pixels per point, so positions read from the picture are points doubled: row 8
    // is 4 points down, and the middle of the first button, 39.5, is column 79.
    const auto picture = Renderer::snapshot(*control, 2, true);
    ASSERT_TRUE(picture);
    const Button& button = *control->buttons()[index];
    // Asked for with the button's present state, after the selection, so this is the colour the
    // selected title really uses. No colour at all counts as black.
    const Color title = button.titleColorForState(button.state()).value_or(Color::black());
    const Rgba8 text{toByte(title.red), toByte(title.green), toByte(title.blue), 255};
    // Above the title, inside the tab's border.
    const Rgba8 tab = picture->pixelAt(static_cast<int>(button.frame().midX() * 2), 8);
    EXPECT_GE(testsupport::contrastRatio(text, tab), 4.5)
        << "segment " << index << ": tab " << int(tab.r) << "," << int(tab.g) << "," << int(tab.b);
  }
}

TEST_F(SegmentedTest, AnimatedMarkerSlidesToTheSegment) {
  auto icon = Image::withColor(Color::rgb255(0, 0, 200), {20, 20});
  auto chosen = Image::withColor(Color::rgb255(200, 0, 0), {20, 20});
  auto control = std::make_shared<GVAnimatedSegmentedControl>(std::vector<ImageRef>{icon, icon, icon},
                                                              std::vector<ImageRef>{chosen});
  control->setFrame(Rect(0, 0, 100, 40));
  // The list of selected images may be shorter than the list of segments. Here one picture serves
  // segment 0 and the others fall back.
  EXPECT_EQ(control->buttons()[0]->imageForState(ControlStateSelected), chosen);
  EXPECT_EQ(control->buttons()[1]->imageForState(ControlStateSelected), icon);  // no selected image: the normal one shows

  // Without a marker it still selects and tells.
  int changes = 0;
  control->addTarget(this, ControlEventValueChanged, [&](Control&, const Event*) { ++changes; });
  control->setSelectedSegmentIndex(0);
  EXPECT_EQ(changes, 1);

  auto marker = std::make_shared<View>(Rect(0, 0, 30, 40));
  // The marker arrives after segment 0 was chosen, so the layout must place it by the existing
  // selection and not wait for the next change.
  control->setSelectedBackgroundView(marker);
  control->layoutIfNeeded();
  EXPECT_EQ(marker->center(), control->buttons()[0]->center());
  control->setSelectedSegmentIndex(2, true);
  EXPECT_EQ(marker->center(), control->buttons()[2]->center());  // the model value at once
  wait(0.3);
  // One count for each of the two selections. The wait lets the slide run first, so an extra
  // action sent at its end would show up here.
  EXPECT_EQ(changes, 2);
  // A second marker replaces the first in the tree.
  auto other = std::make_shared<View>(Rect(0, 0, 30, 40));
  control->setSelectedBackgroundView(other);
  EXPECT_EQ(marker->superview(), nullptr);
  EXPECT_EQ(other->superview(), control.get());
}

// The fill is the bar's width times the progress, cut to whole points: 200 × 0.03125 = 6.25 gives
// 6 and 200 × 0.333 = 66.6 gives 66. Progress is clamped to 0 and 1 before it is stored. The fills
// of 0 and 6 are narrower than the 10-point image and keep it at the left unscaled, while the
// wider ones stretch it.
TEST_F(SegmentedTest, ProgressFill) {
  auto bar = std::make_shared<GVProgressView>(Rect(0, 0, 200, 8));
  bar->setMinimumTrackImage(Image::withColor(Color::rgb255(0, 120, 255), {10, 8}));
  bar->setMaximumTrackImage(Image::withColor(Color::rgb255(220, 220, 220), {10, 8}));
  struct Case {
    float progress;
    float stored;
    double fill;
    ContentMode mode;
  };
  for (const Case& c : {Case{-0.5f, 0, 0, ContentMode::Left}, Case{0.03125f, 0.03125f, 6, ContentMode::Left},
                        Case{0.333f, 0.333f, 66, ContentMode::ScaleToFill}, Case{2, 1, 200, ContentMode::ScaleToFill}}) {
    // One bar serves all the cases in turn, so each call must replace both the frame and the
    // content mode left by the call before.
    bar->setProgress(c.progress);
    EXPECT_FLOAT_EQ(bar->progress(), c.stored);
    EXPECT_EQ(bar->fillView().frame(), Rect(0, 0, c.fill, 8)) << c.progress;
    EXPECT_EQ(bar->fillView().contentMode(), c.mode) << c.progress;
  }
  EXPECT_EQ(bar->trackView().frame(), Rect(0, 0, 200, 8));
}

}  // namespace
