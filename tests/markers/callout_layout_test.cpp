// The callout bubble's layout for the texts and accessories of its owner: the text area, the
// frames of the texts, the bubble's width, the five pieces around the triangle, and the tip
// standing on the marker.
#include <cmath>

#include "markers/gv_overlay_type.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/renderer.hpp"
#include "tests/markers/marker_test_support.hpp"
#include "widgets/gv_button_factory.hpp"

namespace {

using markertest::Place;
using markertest::PinOverlay;
using platform::Rect;

constexpr double kPieceHeight = 67;  // every bubble piece
constexpr double kEndWidth = 14;     // the left and right pieces
constexpr double kTriangleWidth = 26;

// Expected widths are measured at run time with the system font, size 15 for titles and 11 for
// subtitles, so the expectations follow whatever font the machine has. If the bubble's labels
// change size, these two must change with them.
double titleWidth(const std::string& text) { return platform::sizeOfText(text, *platform::Font::systemFont(15)).width; }
double subtitleWidth(const std::string& text) {
  return platform::sizeOfText(text, *platform::Font::systemFont(11)).width;
}

// Holds the overlay and marker of the bubble opened last. The bubble itself is the shared default
// callout view, so tests that loop over cases close it and remove the overlay before the next case
// opens it again.
class CalloutLayoutTest : public markertest::MapWindowTest {
 protected:
  // Opens the bubble for one place at a point of the screen.
  GVCalloutView& open(std::shared_ptr<Place> place, platform::Point on, std::shared_ptr<platform::View> left = nullptr,
                      std::shared_ptr<platform::View> right = nullptr) {
    // The place and both accessories are put on the overlay before it joins the map, because its
    // marker view is fetched and its callout shown straight afterwards. A null accessory leaves
    // that side of the bubble plain.
    overlay_ = std::make_shared<PinOverlay>(GVOverlayTypeRouteSearchResult);
    overlay_->places = {place};
    overlay_->left = std::move(left);
    overlay_->right = std::move(right);
    map_->addOverlay(overlay_);
    marker_ = overlay_->annotationViewSet().at(0);
    marker_->showCallout();
    return *GVCalloutView::defaultCalloutView();
  }
  std::shared_ptr<Place> placeAt(platform::Point p, std::string title, std::string subtitle) {
    return std::make_shared<Place>(std::move(title), std::move(subtitle), at(p));
  }
  // The pieces tile the bubble from 0 to its width, the triangle centred on the tip.
  void expectPiecesTile(GVCalloutView& c, double leftWidth, double rightWidth) {
    // Each piece has to begin exactly where its left neighbour ends. For the narrowest bubble, 84
    // wide with plain ends and the tip at 42, that gives 0-14, 14-29, the triangle 29-55, 55-70
    // and 70-84.
    const double W = c.backupFrame().width();
    const Rect left = c.leftImageView().frame(), middleLeft = c.middleLeftImageView().frame();
    const Rect triangle = c.triangleImageView().frame(), middleRight = c.middleRightImageView().frame();
    const Rect right = c.rightImageView().frame();
    EXPECT_EQ(left, Rect(0, 0, leftWidth, kPieceHeight));
    EXPECT_EQ(middleLeft.x(), left.maxX());
    EXPECT_EQ(triangle.x(), middleLeft.maxX());
    EXPECT_EQ(middleRight.x(), triangle.maxX());
    EXPECT_EQ(right.x(), middleRight.maxX());
    EXPECT_EQ(right, Rect(W - rightWidth, 0, rightWidth, kPieceHeight));
    EXPECT_EQ(triangle.width(), kTriangleWidth);
    EXPECT_DOUBLE_EQ(triangle.midX(), c.anchorPoint().x);
    // A middle piece may shrink to nothing, but a negative width would mean that the triangle has
    // run over an end piece.
    EXPECT_GE(middleLeft.width(), 0);
    EXPECT_GE(middleRight.width(), 0);
  }

  std::shared_ptr<PinOverlay> overlay_;
  std::shared_ptr<GVAnnotationView> marker_;
};

// One row of the layout table: what the place and its owner offer, then the text width and mode
// expected of the bubble.
struct LayoutCase {
  const char* name;
  std::string title;
  std::string subtitle;
  // Empty for a place without a rating; the rows with 9 and 10 pin the threshold at which stars
  // replace the subtitle.
  std::optional<int> level;
  bool streetview;
  bool leftAccessory, rightAccessory;
  // The text area's width: 0 for "the measured width + 3".
  double textWidth;
  // 1 when the stars stand in the subtitle's place, 0 when title and subtitle are shown as text.
  int mode;
};

TEST_F(CalloutLayoutTest, TextAreaAccessoriesAndPieces) {
  const std::string shortTitle = "站";
  const std::string longTitle = "合肥市蜀山区长江西路与潜山路交口东南角的购物中心";
  const std::string mediumTitle = "长江西路购物";
  const LayoutCase cases[] = {
      {"short title: the 60-point minimum", shortTitle, "", {}, false, false, false, 60, 0},
      {"long title: 203 points", longTitle, "", {}, false, false, false, 203, 0},
      {"medium title: measured + 3", mediumTitle, "", {}, false, false, false, 0, 0},
      {"wider subtitle sets the width", shortTitle, "合肥市蜀山区长江西路一百号", {}, false, false, false, 0, 0},
      {"rating 35 shows stars", shortTitle, "地址", 35, false, false, false, 0, 1},
      {"rating exactly 10 shows stars", shortTitle, "地址", 10, false, false, false, 0, 1},
      {"rating 9 keeps the subtitle", shortTitle, "地址", 9, false, false, false, 60, 0},
      {"street view keeps 15 points", mediumTitle, "", 0, true, false, false, 0, 0},
      {"right accessory", mediumTitle, "地址", {}, false, false, true, 0, 0},
      {"both accessories", longTitle, "", {}, false, true, true, 203, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto place = placeAt({160, 240}, c.title, c.subtitle);
    // Rating and street view flag are set before the bubble opens, since the frames are checked
    // right after opening with no further change notice.
    place->level = c.level;
    place->streetview = c.streetview;
    auto left = c.leftAccessory ? GVButtonFactory::bubbleButtonWithType(1, nullptr, {}) : nullptr;
    auto right = c.rightAccessory ? GVButtonFactory::bubbleButtonWithType(7, nullptr, {}) : nullptr;
    GVCalloutView& callout = open(place, {160, 240}, left, right);
    // If another marker owned the shared bubble, none of the frames below would mean anything, so
    // the test stops here.
    ASSERT_EQ(callout.user(), marker_.get());
    EXPECT_EQ(callout.mode(), c.mode);

    const double tw = titleWidth(c.title);
    // A street view place keeps 15 points free after its title, and they count towards the text
    // area.
    const double s = c.streetview ? 15 : 0;
    double measured = tw + s;
    if (c.mode == 1) measured = std::max(measured, callout.starsView().bounds().width());
    if (c.mode == 0 && !c.subtitle.empty()) measured = std::max(measured, subtitleWidth(c.subtitle));
    // A measured width is cut to whole points after the 3 points of slack: 90.4 becomes 93. Rows
    // with a fixed width state the 60-point minimum or the 203-point maximum directly.
    const double textWidth = c.textWidth ? c.textWidth : std::trunc(measured + 3);
    // The text starts 3 points after a left accessory, or at a 12-point margin without one.
    const double x = left ? left->bounds().width() + 3 : 12;
    // Texts narrower than the minimum area are centred by moving their frames right. The halving
    // is done in integers: a measured width of 16 gives (60 - 19) / 2 = 20, not 20.5.
    const double offset = textWidth == 60 && c.mode == 0 ? (60 - static_cast<int>(measured + 3)) / 2 : 0;
    // A right accessory follows the text area with no gap. Without accessories the long title
    // gives 12 + 203 + 12 = 227.
    const double W = x + textWidth + (right ? right->bounds().width() : 12);
    EXPECT_EQ(callout.backupFrame().width(), W);
    EXPECT_EQ(callout.backupFrame().height(), kPieceHeight);

    // A lone title sits lower, at 16, and moves up to 11 to make room for a second line.
    const double titleY = c.subtitle.empty() ? 16 : 11;
    if (c.streetview) {
      // The title gets its own width here, not the whole text area: with a title 90 wide the area
      // is 108, the label 93, and the remaining 15 points stay free.
      EXPECT_EQ(callout.titleLabel().frame(), Rect(x, titleY, tw + 3, 16));
    } else if (c.mode == 1) {
      EXPECT_EQ(callout.titleLabel().frame(), Rect(x, 11, textWidth, 16));
      // Just the origin is fixed, because the stars view brings its own size, which already went
      // into the measured width.
      EXPECT_EQ(callout.starsView().frame().origin, (platform::Point{x, 31}));
      EXPECT_FALSE(callout.starsView().isHidden());
      EXPECT_TRUE(callout.subtitleLabel().isHidden());
      EXPECT_EQ(callout.starsView().level(), *c.level);
    } else {
      EXPECT_EQ(callout.titleLabel().frame(), Rect(x + offset, titleY, textWidth, 16));
      // Without a subtitle the label is given an empty frame and is not hidden; hiding belongs to
      // the stars mode.
      EXPECT_EQ(callout.subtitleLabel().frame(),
                c.subtitle.empty() ? Rect() : Rect(x + offset, 30, textWidth, 12));
      // The row with rating 9 comes after two rows with stars on the same shared bubble, so a
      // subtitle left hidden by them would show up here.
      EXPECT_FALSE(callout.subtitleLabel().isHidden());
    }
    if (left) {
      EXPECT_EQ(left->frame(), Rect(0, 3, left->bounds().width(), left->bounds().height()));
    }
    if (right) {
      EXPECT_EQ(right->frame(), Rect(x + textWidth, 3, right->bounds().width(), right->bounds().height()));
    }
    // An end piece takes the width of the accessory standing on it, in place of its usual 14
    // points.
    expectPiecesTile(callout, left ? left->bounds().width() : kEndWidth, right ? right->bounds().width() : kEndWidth);
    // The tappable body ends at 3 + 43 = 46, which leaves the lowest 21 of the bubble's 67 points,
    // where the triangle points down, out of it.
    EXPECT_EQ(callout.backgroundButton().frame(), Rect(5, 3, W - 10, 43));

    // The tip stands on the marker, the bubble in the map view's superview right above it.
    const Rect marker = marker_->frame();
    EXPECT_DOUBLE_EQ(callout.backupFrame().x() + callout.anchorPoint().x, marker.midX());
    // The bubble starts 62 points above the marker's top but is 67 high, so it reaches about 5
    // points into the marker's frame. The position is rounded to whole points.
    EXPECT_EQ(callout.backupFrame().y(), std::round(marker.y() - 62));
    EXPECT_EQ(callout.superview(), map_->superview());
    closeCallouts();
    map_->removeOverlay(overlay_.get());
  }
}

// The tip's place within the bubble mirrors the marker's place across the 320-point screen, until
// the end pieces stop it.
TEST_F(CalloutLayoutTest, TipFollowsTheMarkerAcrossTheScreenWithinItsLimits) {
  const std::string title = "合肥市蜀山区长江西路与潜山路交口";
  const struct {
    double markerX;
    const char* where;
  } cases[] = {{3, "left edge"}, {80, "left quarter"}, {160, "middle"}, {317, "right edge"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    GVCalloutView& callout = open(placeAt({c.markerX, 300}, title, ""), {c.markerX, 300});
    const double W = callout.backupFrame().width();
    // 14 + 13 + 15 = 42: the end piece, half the triangle, and at least 15 points of middle piece
    // between them. Two such limits make 84, the narrowest plain bubble, so the clamp below has a
    // valid range.
    const double limit = kEndWidth + kTriangleWidth / 2 + 15;
    const double markerX = marker_->frame().midX();
    // With a bubble 200 wide, a marker at 80 puts the tip at 50. One at 3 would give 1.9 and is
    // held at 42, and one at 317 would give 198.1 and is held at 158.
    const double tip = std::clamp(W * markerX / 320, limit, W - limit);
    // The expected tip is not rounded, so a point of difference is allowed here and at the upper
    // limit; the lower limit is held exactly.
    EXPECT_NEAR(callout.anchorPoint().x, tip, 1.0);
    EXPECT_GE(callout.anchorPoint().x, limit);
    EXPECT_LE(callout.anchorPoint().x, W - limit + 1);
    // The tip stays on the marker even if the bubble then hangs off the screen: a marker at 3 with
    // the tip at 42 puts the bubble's left edge at -39.
    EXPECT_DOUBLE_EQ(callout.backupFrame().x() + callout.anchorPoint().x, markerX);
    expectPiecesTile(callout, kEndWidth, kEndWidth);
    closeCallouts();
    map_->removeOverlay(overlay_.get());
  }
}

TEST_F(CalloutLayoutTest, ContentChangedDuringThePopInRelaysOutOnceItEnds) {
  auto place = placeAt({160, 240}, "站", "");
  GVCalloutView& callout = open(place, {160, 240});
  // No time has passed since opening, so the change made below falls within the pop-in.
  EXPECT_TRUE(callout.isAnimating());
  EXPECT_EQ(place->calloutsOpened, 1);
  const double before = callout.backupFrame().width();
  place->setTitle("合肥市蜀山区长江西路与潜山路交口东南角的购物中心");
  // A change notice during the pop-in waits for its end.
  marker_->setChanged();
  EXPECT_EQ(callout.titleLabel().text(), "站");
  wait(0.4);
  EXPECT_FALSE(callout.isAnimating());
  EXPECT_EQ(callout.titleLabel().text(), place->title());
  // The new title is longer than the text area may grow, so the width is the 203-point maximum
  // between two 12-point margins.
  EXPECT_EQ(callout.backupFrame().width(), 12 + 203 + 12);
  EXPECT_NE(callout.backupFrame().width(), before);
  // Later changes re-lay it out at once (in a 0.083 s animation).
  place->setTitle("站台");
  marker_->setChanged();
  EXPECT_EQ(callout.titleLabel().text(), "站台");
  // The short title falls back to the 60-point minimum: 12 + 60 + 12. The final frame can be read
  // without waiting for the animation.
  EXPECT_EQ(callout.backupFrame().width(), 84);
}

// A bubble that grows near the screen's edge, or is kept open on a marker rebuilt there, pans the
// map until the whole bubble is in sight.
TEST_F(CalloutLayoutTest, ABubbleGrownOrKeptNearTheEdgeIsPannedWhollyIntoSight) {
  const std::string wide = "合肥市蜀山区长江西路与潜山路交口东南角的购物中心";
  const struct {
    const char* name;
    double markerX;
    bool keptOpen;  // else its content grows during the pop-in
  } cases[] = {{"grown at the left edge", 20, false},
               {"grown at the right edge", 300, false},
               {"kept open at the left edge", 20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto place = placeAt({c.markerX, 300}, c.keptOpen ? wide : "站", "");
    GVCalloutView& callout = open(place, {c.markerX, 300});
    if (c.keptOpen) {
      // The pop-in and the opening's own pan come first, so that the rebuild below meets a settled
      // bubble.
      wait(0.4);
      stepEngine();
      // The bubble lets go of its marker before the reload replaces the marker views, and is
      // handed the new one afterwards; in between, the old view must not be used as its owner.
      callout.releaseOwnerForRebuild();
      overlay_->reload();
      marker_ = overlay_->annotationViewSet().at(0);
      // The rebuilt marker stands at the edge again.
      const double shift = marker_->frame().midX() - c.markerX;
      map_->setCenterCoordinate(at({160 + shift, 300}), false);
      stepEngine();
      callout.keepOpenOn(marker_.get());
    } else {
      place->setTitle(wide);
      // Sent while the pop-in still runs, so the wide layout, and the pan it calls for, come after
      // the bubble has opened.
      marker_->setChanged();
    }
    wait(0.5);
    stepEngine();
    ASSERT_EQ(callout.user(), marker_.get());
    // Converted to the map's own coordinates, because the bubble is not a subview of the map but
    // of its superview.
    const Rect seen = callout.convertRectToView(callout.bounds(), map_.get());
    EXPECT_GE(seen.minX(), 0) << seen.maxX();
    EXPECT_LE(seen.maxX(), map_->bounds().width()) << seen.minX();
    closeCallouts();
    map_->removeOverlay(overlay_.get());
  }
}

TEST_F(CalloutLayoutTest, BodyTapReachesTheOverlayThatMadeTheRightButton) {
  auto place = placeAt({160, 240}, "站", "地址");
  overlay_ = std::make_shared<PinOverlay>(GVOverlayTypeRouteGuidance);
  overlay_->places = {place};
  map_->addOverlay(overlay_);
  // The button is made by the overlay itself and set after the overlay is on the map, so a reload
  // is needed before the marker offers it.
  overlay_->right = overlay_->defaultRightCalloutButton();
  overlay_->reload();
  overlay_->annotationViewSet().at(0)->showCallout();
  GVCalloutView& callout = *GVCalloutView::defaultCalloutView();
  wait(0.4);
  // Touch the bubble's body (left of the accessory).
  const Rect body = callout.convertRectToView(callout.backgroundButton().frame(), window_.get());
  Finger finger(*window_);
  // Ten points in from the body's left end keeps the finger clear of the accessory at the right
  // end.
  finger.down({body.x() + 10, body.midY()});
  wait(0.05);

  EXPECT_TRUE(callout.middleLeftImageView().isHighlighted()) << "touch down lights the bubble";
  finger.up();
  wait(0.4);
  EXPECT_FALSE(callout.middleLeftImageView().isHighlighted());
  EXPECT_EQ(overlay_->calloutBodyTaps, 1);
}

// The accessories sit inside the bubble's outline: the grey edge shows beside and under them, on
// both sides, as it does round a bubble without accessories (the location share's friend has a
// phone button on the left and a message button on the right).
TEST_F(CalloutLayoutTest, AccessoriesLeaveTheOutlineShowing) {
  const platform::Rgba8 edge{170, 170, 170, 255};  // the bubble pieces' outline
  auto place = placeAt({160, 240}, "韩梅梅", "刚刚在寿春淮南牛肉汤附近");
  GVCalloutView& callout = open(place, {160, 240}, GVButtonFactory::bubbleButtonWithType(3, nullptr, {}),
                                GVButtonFactory::bubbleButtonWithType(2, nullptr, {}));
  wait(0.5);  // the pop-in over
  // At scale 2 a point is two pixels, hence the factors of 2 below.
  const auto picture = platform::Renderer::snapshot(callout, 2);
  ASSERT_TRUE(picture);
  const int W = static_cast<int>(callout.bounds().width()) * 2;
  const double leftMid = callout.leftAccessoryView()->frame().midX() * 2;
  const double rightMid = callout.rightAccessoryView()->frame().midX() * 2;
  // In pixels: the left and right edges at the accessories' middle row, the bottom edge under
  // each accessory's middle.
  const struct {
    const char* where;
    int x, y;
  } points[] = {
      {"left edge", 0, 60},
      {"right edge", W - 1, 60},
      {"bottom under the left accessory", static_cast<int>(leftMid), 110},
      {"bottom under the right accessory", static_cast<int>(rightMid), 110},
  };
  for (const auto& p : points) {
    const platform::Rgba8 seen = picture->pixelAt(p.x, p.y);
    EXPECT_EQ(seen, edge) << p.where << " at " << p.x << "," << p.y << ": " << int(seen.r) << " " << int(seen.g) << " "
                          << int(seen.b) << " " << int(seen.a);
  }
  // And both buttons show their blue glyphs.
  for (const auto* accessory : {callout.leftAccessoryView().get(), callout.rightAccessoryView().get()}) {
    const Rect f = accessory->frame();
    int blue = 0;
    for (int y = static_cast<int>(f.y() * 2); y < static_cast<int>(f.maxY() * 2); ++y) {
      for (int x = static_cast<int>(f.x() * 2); x < static_cast<int>(f.maxX() * 2); ++x) {
        const platform::Rgba8 p = picture->pixelAt(x, y);
        // Asking for little red as well as much blue leaves out the white body and the grey
        // outline, whose red is 255 and 170.
        if (p.b > 150 && p.r < 100) ++blue;
      }
    }
    // 200 pixels are 50 square points at this scale, enough to tell a drawn glyph from a few stray
    // edge pixels.
    EXPECT_GT(blue, 200) << f.x();
  }
}

}  // namespace
