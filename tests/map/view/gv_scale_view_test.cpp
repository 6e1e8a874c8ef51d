// The scale bar: its label texts and pictures, its drawing, and the length and text the map view
// gives it at every level (on a real OpenGL ES 1.1 context over the sample city).
#include "map/view/gv_scale_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/location/location.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/screen.hpp"
#include "tests/map/view/sample_map_view.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tests/platform/ui/golden_image.hpp"

namespace {

TEST(GVScaleViewTest, LabelTextFollowsTheValue) {
  GVScaleView view({0, 0, 108, 20});
  // The unit changes at 1000 and the division drops the remainder: 999 stays in metres, while
  // 1000, 1500 and 1999 all read 1公里.
  const struct {
    int32_t meters;
    const char* label;
  } cases[] = {{5, "5米"}, {999, "999米"}, {1000, "1公里"}, {1500, "1公里"}, {1999, "1公里"}, {500000, "500公里"}};
  for (const auto& c : cases) {
    view.setScaleShowValue(c.meters);
    EXPECT_EQ(view.scaleShowValue(), c.meters);
    EXPECT_EQ(view.labelScale(), c.label) << c.meters;
  }
  // A new view already holds 0, so setting 0 changes nothing and the label stays empty. A text is
  // built only when the value differs from the one held.
  GVScaleView fresh({0, 0, 108, 20});
  fresh.setScaleShowValue(0);
  EXPECT_EQ(fresh.labelScale(), "") << "an unchanged value renames nothing";
}

// Levels 3 to 19 have their own distances, and a higher level means a shorter one. A level outside
// that range is clamped: 20 gives the 5 m of level 19, while 0 and −7 give the 1000000 m of level
// 3.
TEST(GVScaleViewTest, OutOfRangeLevelsTakeTheNearestEndOfTheTable) {
  EXPECT_EQ(GVScaleView::metersForLevel(19), 5);
  EXPECT_EQ(GVScaleView::metersForLevel(3), 1000000);
  EXPECT_EQ(GVScaleView::metersForLevel(20), 5);
  EXPECT_EQ(GVScaleView::metersForLevel(0), 1000000);
  EXPECT_EQ(GVScaleView::metersForLevel(-7), 1000000);
}

TEST(GVScaleViewTest, LabelPicturesAreRenderedOncePerTextWithAMargin) {
  // The screen object is shared, and its scale decides the pixel size of the picture, so it is set
  // before the first picture is asked for.
  platform::Screen::mainScreen().setScale(2);
  GVScaleView view({0, 0, 108, 20});
  const auto first = view.imageOfLabel("200米");
  EXPECT_EQ(view.imageOfLabel("200米"), first) << "cached";
  EXPECT_NE(view.imageOfLabel("500米"), first);
  const platform::Size text = platform::sizeOfText("200米", *platform::Font::systemFont(10));
  // Two points of margin are added to the measured text, then the size is rounded up to whole
  // pixels at scale 2. A text 30.3 points wide gives 32.3 × 2 = 64.6, so 65 pixels, or 32.5
  // points.
  EXPECT_DOUBLE_EQ(first->size().width, std::ceil((text.width + 2) * 2) / 2);
  EXPECT_DOUBLE_EQ(first->size().height, std::ceil((text.height + 2) * 2) / 2);
  EXPECT_EQ(first->scale(), 2) << "rendered at the screen's scale";
}

// A wide bar with its label centred over it, and a bar narrower than its label, whose label
// starts at the left edge.
TEST(GVScaleViewTest, BarAndLabelDrawing) {
  platform::Screen::mainScreen().setScale(2);
  auto container = std::make_shared<platform::View>(platform::Rect(0, 0, 120, 48));
  container->setBackgroundColor(platform::Color::rgb255(236, 232, 220));
  auto wide = std::make_shared<GVScaleView>(platform::Rect(4, 2, 108, 20));
  wide->setScaleShowValue(200);
  wide->setWidth(80);
  auto narrow = std::make_shared<GVScaleView>(platform::Rect(4, 26, 108, 20));
  narrow->setScaleShowValue(1000000);
  narrow->setWidth(20);
  container->addSubview(wide);
  container->addSubview(narrow);
  const auto picture = platform::Renderer::snapshot(*container, 2, true);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(ui_golden::matches(*picture, "scale_bar", {48, 0.01}, "map/view"));

  // The bracket's corners, in pixels of the 2× picture: white border, black inside.
  auto pixel = [&](double x, double y) {
    // The arguments are points in the container. Doubling gives the pixel, and the factor 4 steps
    // over the RGBA bytes. For (4.5, 21.5) that is column 9 of row 43, and with 240 pixels to a
    // row the index is (43 × 240 + 9) × 4 = 41316.
    const platform::Data rgba = picture->rgbaPixels(false);
    const size_t at = (static_cast<size_t>(y * 2) * picture->pixelWidth() + static_cast<size_t>(x * 2)) * 4;
    return std::array<int, 3>{rgba[at], rgba[at + 1], rgba[at + 2]};
  };
  // Each position is the wide bar's origin (4, 2) plus an offset inside the bar, with the half
  // point landing within a one-point line. At height 20, offset 19.5 is the lowest row. At width W
  // = 80, offsets 78.5 and 79.5 are the last two columns, and 81.5 already shows the container's
  // background.
  EXPECT_EQ(pixel(4 + 0.5, 2 + 19.5), (std::array<int, 3>{255, 255, 255})) << "bottom border";
  EXPECT_EQ(pixel(4 + 1.5, 2 + 18.5), (std::array<int, 3>{0, 0, 0})) << "bar";
  EXPECT_EQ(pixel(4 + 78.5, 2 + 16.5), (std::array<int, 3>{0, 0, 0})) << "right tick at W − 2";
  EXPECT_EQ(pixel(4 + 79.5, 2 + 16.5), (std::array<int, 3>{255, 255, 255})) << "right border at W − 1";
  EXPECT_EQ(pixel(4 + 81.5, 2 + 16.5), (std::array<int, 3>{236, 232, 220})) << "nothing past the bar";
}

class GVMapViewScaleBarTest : public SampleMapViewTest {
 protected:
  // A skip in the base SetUp ends only that function, so this one has to check for it before it
  // builds a map. The container gets two subviews so that an insertion at index 1 can be told from
  // one at either end.
  void SetUp() override {
    SampleMapViewTest::SetUp();
    if (IsSkipped()) return;
    view_ = makeSampleMap();
    ASSERT_TRUE(view_);
    container_ = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
    container_->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568)));
    container_->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10)));
  }
  // Takes things down in the reverse order of SetUp: the container and the map view go before the
  // base fixture does its own teardown.
  void TearDown() override {
    container_.reset();
    view_.reset();
    SampleMapViewTest::TearDown();
  }

  // The map's own projection, written out: 2^(20 − level) map units a point around the view's
  // centre, map y growing southwards.
  static platform::LocationCoordinate screenToCoordinate(_ZGMapPoint centre, int level, double x, double y) {
    // At level 19 a point is 2 units, so the 320 points across cover 640 units. The offsets 160
    // and 284 are the middle of the 320 × 568 view.
    const double units = std::ldexp(1.0, 20 - level);
    const double mapX = centre.x + (x - 160) * units, mapY = centre.y + (y - 284) * units;
    const double world = std::ldexp(1.0, 28);
    const double longitude = mapX / world * 360 - 180;
    // Inverse Mercator, on a world 2^28 units wide. In the middle, at mapY = 2^27, the exponent is
    // 0, atan(1) is a quarter of π, and the latitude comes out as 90 − 90 = 0.
    const double latitude = std::atan(std::exp((180 - mapY / world * 360) * M_PI / 180)) * 360 / M_PI - 90;
    return {latitude, longitude};
  }

  std::shared_ptr<GVMapView> view_;
  std::shared_ptr<platform::View> container_;
};

TEST_F(GVMapViewScaleBarTest, BarLengthAndTextAtEveryLevel) {
  view_->addScaleViewToView(*container_);
  GVScaleView* bar = view_->scaleView();
  ASSERT_TRUE(bar);
  ASSERT_EQ(container_->subviews().size(), 3u);
  EXPECT_EQ(container_->subviews()[1].get(), bar) << "inserted at index 1";
  // The bar's top is placed 130 points above the container's bottom edge, here at y = 438.
  EXPECT_EQ(bar->frame(), platform::Rect(11, 568 - 130, 108, 20));

  const auto sample = tiletest::sampleCentre();
  const _ZGMapPoint centre{sample.x, sample.y};
  const struct {
    int level;
    int32_t meters;
    const char* label;
  } cases[] = {
      {19, 5, "5米"},         {18, 10, "10米"},         {17, 20, "20米"},         {16, 50, "50米"},
      {15, 100, "100米"},     {14, 200, "200米"},       {13, 500, "500米"},       {12, 1000, "1公里"},
      {11, 2000, "2公里"},    {10, 5000, "5公里"},      {9, 10000, "10公里"},     {8, 20000, "20公里"},
      {7, 50000, "50公里"},   {6, 100000, "100公里"},   {5, 200000, "200公里"},   {4, 500000, "500公里"},
      {3, 1000000, "1000公里"},
  };
  // Runs on through all the levels, so every frame gets a later time than the one before it.
  double t = 0;
  for (const auto& c : cases) {
    // Through the display link: the engine reports the level change and the view sizes the bar.
    view_->setCenterCoordinate(centre, c.level, false, true);
    view_->animationLoop(t += 1.0 / 60, false);
    // The expected length below is worked out for c.level, so the test stops here if the map has
    // not reached that level.
    ASSERT_EQ(view_->scale(), c.level);
    EXPECT_EQ(bar->scaleShowValue(), c.meters) << "level " << c.level;
    EXPECT_EQ(bar->labelScale(), c.label) << "level " << c.level;
    // The centre is read back from the map, so the expected length belongs to the place really
    // shown. That matters because the metres in a point change with latitude in this projection.
    const _ZGMapPoint shown = view_->centerCoordinate();
    const double across = platform::distanceMetersBetween(screenToCoordinate(shown, c.level, 0, 230),
                                                          screenToCoordinate(shown, c.level, 320, 230));
    // The ground distance across the view is measured along the row y = 230, and the bar takes its
    // share of the 320 points. If 1600 m fit across, a 200 m bar would be 40 points long. Rounding
    // to whole points can move the length by half a point, and the extra 1e-3 allows for
    // floating-point error.
    EXPECT_NEAR(bar->width(), c.meters * 320 / across, 0.5 + 1e-3) << "level " << c.level;
    EXPECT_EQ(bar->width(), std::round(bar->width())) << "whole points";
  }
}

TEST_F(GVMapViewScaleBarTest, AddingAgainResetsTheFrameAndMovingKeepsTheBottom) {
  view_->addScaleViewToView(*container_);
  GVScaleView* bar = view_->scaleView();
  // The first argument is where the bar's bottom edge goes: 500 − 20 = 480 for the top. The
  // second, 99, leaves no trace in the frame, and x, width and height stay as they were.
  view_->adjustScaleViewPosY(500, 99);
  EXPECT_EQ(bar->frame(), platform::Rect(11, 480, 108, 20));
  auto other = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
  other->addSubview(std::make_shared<platform::View>(platform::Rect()));
  // The same bar moves to the new parent, and its frame is worked out again from that parent's
  // height, 480 − 130 = 350, which drops the position set by the adjustment above.
  view_->addScaleViewToView(*other);
  EXPECT_EQ(view_->scaleView(), bar) << "made once";
  EXPECT_EQ(bar->superview(), other.get());
  EXPECT_EQ(container_->subviews().size(), 2u) << "taken out of the first container";
  EXPECT_EQ(bar->frame(), platform::Rect(11, 480 - 130, 108, 20));
}

}  // namespace
