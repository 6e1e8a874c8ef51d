// The bubble's layout: the text area from the measured texts, the accessories at either end,
// the triangle's tip over the marker, the five pieces around it, and panning the map so that
// the bubble and its marker are seen.
#include <algorithm>
#include <cmath>

#include "map/view/gv_map_view.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/screen.hpp"

using platform::Rect;

namespace {

// The start and end paddings apply only on a side without an accessory; an accessory takes the
// place of its padding.
constexpr double kTextStart = 12;
constexpr double kRightPadding = 12;
constexpr double kStreetViewMark = 15;
// The least length of straight bubble edge between the triangle and either end.
constexpr double kTipMargin = 15;
// Above the bubble and below the marker, room the map keeps free when it pans the bubble in.
constexpr double kScrollTopMargin = 47;
constexpr double kScrollBottomMargin = 45;

double widthOf(const std::string& text, const platform::Label& label) {
  // A zero width still gets the 60-point minimum from textArea.
  if (text.empty() || !label.font()) return 0;
  return platform::sizeOfText(text, *label.font()).width;
}

platform::Size imageSize(platform::ImageView& view) {
  return view.image() ? view.image()->size() : platform::Size{};
}

struct TextArea {
  double width;
  double offset;
};

// A measured width below 200 gets 3 points of slack (and at least 60, the text centred by the
// offset); 200 and more gets 203.
TextArea textArea(double measured) {
  if (measured >= GVCalloutView::kWideTextLimit) return {GVCalloutView::kWideTextWidth, 0};
  const int w = static_cast<int>(measured + 3);
  if (w < GVCalloutView::kMinimumTextWidth) {
    // Whole-number arithmetic: a measured 40.5 gives w = 43 and an offset of (60 - 43) / 2 = 8,
    // while 120.6 gives a width of 123 and no offset.
    const int minimum = static_cast<int>(GVCalloutView::kMinimumTextWidth);
    return {GVCalloutView::kMinimumTextWidth, static_cast<double>((minimum - w) / 2)};
  }
  return {static_cast<double>(w), 0};
}

// Centres an accessory of height h on a piece of the given height, never above the top.
double accessoryY(double pieceHeight, double h) { return std::floor(std::max(0.0, (pieceHeight - h - 5) / 2)); }

}  // namespace

void GVCalloutView::adoptAccessories() {
  // Needs an owner; layoutView has checked that. A null accessory on the owner does not remove the
  // one on show, which stays until clear().
  const std::shared_ptr<platform::View>& left = user_->leftCalloutAccessoryView();
  if (left && left->superview() != this) {
    if (leftAccessoryView_) leftAccessoryView_->removeFromSuperview();
    leftAccessoryView_ = left;
    addSubview(left);
  }
  const std::shared_ptr<platform::View>& right = user_->rightCalloutAccessoryView();
  if (right) {
    if (rightAccessoryView_) rightAccessoryView_->removeFromSuperview();
    rightAccessoryView_ = right;
    addSubview(right);
  }
}

// Works from the inside out: mode and accessories first, then the texts, which give the width W,
// then the tip, and last the frame and the pieces. Each step uses results of the one before.
// Without an owner the frame becomes empty.
void GVCalloutView::layoutView(bool animated) {
  if (!user_) {
    setFrame(Rect());
    return;
  }
  const GVAnnotation* annotation = user_->annotation().get();
  bool hasStreetView = false;
  if (annotation && annotation->cmtLevel() && !annotation->isLocatingOwnPosition()) {
    const int level = *annotation->cmtLevel();
    // A level of 9 or less keeps the subtitle, as does a missing level.
    if (level >= 10) {
      subtitle_->setHidden(true);
      starsView_->setHidden(false);
      starsView_->setLevel(level);
      mode_ = 1;
    }
    hasStreetView = annotation->hasStreetview();
  }
  adoptAccessories();

  const platform::Size leftPiece = imageSize(*leftImageView_), rightPiece = imageSize(*rightImageView_);
  const platform::Size triangle = imageSize(*triangleImageView_);
  double x = kTextStart;
  if (leftAccessoryView_) {
    const Rect b = leftAccessoryView_->bounds();
    leftAccessoryView_->setFrame(Rect(0, accessoryY(leftPiece.height, b.height()), b.width(), b.height()));
    // An accessory 32.6 points wide starts the text at 32 + 3 = 35.
    x = std::trunc(b.width()) + 3;
  }

  const std::string title = annotation ? annotation->title() : std::string();
  const std::string subtitle = annotation ? annotation->subtitle() : std::string();
  title_->setText(title);
  subtitle_->setText(subtitle);
  const double tw = widthOf(title, *title_);
  const double s = hasStreetView ? kStreetViewMark : 0;
  double end = x;
  if (mode_ == 1) {
    const double m = std::max(tw + s, starsView_->bounds().width());
    // There is no 60-point minimum here: a title of 80 with the street-view mark makes 95 against
    // stars of 70, so w is 98.
    const double w = m < kWideTextLimit ? std::trunc(m + 3) : kWideTextWidth;
    title_->setFrame(Rect(x, 11, w, 16));
    starsView_->setFrame(Rect(x, 31, starsView_->bounds().width(), starsView_->bounds().height()));
    end = x + w;
  } else if (!subtitle.empty()) {
    const TextArea area = textArea(std::max(tw + s, widthOf(subtitle, *subtitle_)));
    title_->setFrame(Rect(x + area.offset, 11, area.width, 16));
    subtitle_->setFrame(Rect(x + area.offset, 30, area.width, 12));
    end = x + area.width;
  } else {
    const TextArea area = textArea(tw + s);
    // A title on its own sits 5 points lower than one with a second line.
    title_->setFrame(Rect(x + area.offset, 16, area.width, 16));
    subtitle_->setText("");
    subtitle_->setFrame(Rect());
    end = x + area.width;
  }
  if (hasStreetView) {
    // The street-view mark takes the 15 points after the title.
    const double y = subtitle_->text().empty() ? 16 : 11;
    // Shrinks only the label, as the text area already includes the mark: a title of 90 has an
    // area of 108 and a label of 93, which leaves 15. For long titles 188 is 203 less 15.
    title_->setFrame(tw + kStreetViewMark <= kWideTextLimit ? Rect(x, y, tw + 3, 16) : Rect(x, y, 188, 16));
  }

  double W = end + kRightPadding;
  if (rightAccessoryView_) {
    const Rect b = rightAccessoryView_->bounds();
    rightAccessoryView_->setFrame(Rect(end, accessoryY(rightPiece.height, b.height()), b.width(), b.height()));
    W = std::trunc(end + b.width());
  }

  // The tip sits along the bubble as the marker sits across the screen, within the limits that
  // keep it off the rounded ends.
  const Rect F = user_->frame();
  GVMapView* map = GVMapView::defaultMapView();
  const Rect V = map ? map->visibleRect() : Rect();
  double preferred = W / 2;
  if (animated && backupFrame_.width() > 0) {
    // Keeps the tip's share of the width: a tip at 50 of 200 moves to 60 when the bubble grows to
    // 240.
    preferred = W * anchorPoint_.x / backupFrame_.width();
  } else if (!animated && V.width() > 0) {
    // A marker at 80 in a visible width of 320 puts the tip of a 200-point bubble at 50.
    preferred = W * (F.midX() - V.x()) / V.width();
  }
  const double leftWidth = leftAccessoryView_ ? leftAccessoryView_->bounds().width() : leftPiece.width;
  const double rightWidth = rightAccessoryView_ ? rightAccessoryView_->bounds().width() : rightPiece.width;
  const double leftLimit = leftWidth + triangle.width / 2 + kTipMargin;
  const double rightLimit = W - (rightWidth + triangle.width / 2 + kTipMargin);
  // With end pieces of 20 and a triangle of 30, the tip of a 200-point bubble stays between 50 and
  // 150. In a bubble so narrow that the limits cross, the right limit wins.
  const double tip = std::min(std::max(preferred, leftLimit), rightLimit);
  // The tip counts as 5 points above the bottom of the triangle image.
  const double ty = std::trunc(triangle.height - 5);

  const double midX = F.midX();
  backupFrame_ = Rect(std::trunc(midX) - std::trunc(tip), std::round(F.y() - ty), W, triangle.height);
  setFrame(backupFrame_);
  // The frame starts on a whole point and the anchor carries the fraction: with midX 160.4 and tip
  // 50.7, x is 110 and the anchor 50.4, which together give 160.4 again.
  anchorPoint_ = {std::trunc(tip) + (midX - std::trunc(midX)), ty};
  layer().setAnchorPoint({W > 0 ? anchorPoint_.x / W : 0.5, triangle.height > 0 ? anchorPoint_.y / triangle.height : 1});
  // Set a second time because moving the layer's anchor point shifts the frame around its
  // position.
  setFrame(backupFrame_);

  backgroundButton_->setFrame(Rect(5, 3, W - 10, 43));
  layoutBackground();

  // Inserted anew on each layout to stay directly above the map view. Without a map in a view tree
  // the bubble stays out, and scrollSelfToVisible then does nothing.
  removeFromSuperview();
  if (map && map->superview()) map->superview()->insertSubviewAbove(shared_from_this(), map);
}

// Reads backupFrame_ and anchorPoint_, so layoutView must have set them. With W 200, ends of 20, a
// triangle of 30 and the tip at 50, the triangle covers 35 to 65 and the middle pieces fill 20 to
// 35 and 65 to 180.
void GVCalloutView::layoutBackground() {
  const platform::Size leftPiece = imageSize(*leftImageView_), rightPiece = imageSize(*rightImageView_);
  const platform::Size triangle = imageSize(*triangleImageView_), middle = imageSize(*middleLeftImageView_);
  const double lw = leftAccessoryView_ ? leftAccessoryView_->bounds().width() : leftPiece.width;
  const double rw = rightAccessoryView_ ? rightAccessoryView_->bounds().width() : rightPiece.width;
  const double W = backupFrame_.width();
  const double tx = anchorPoint_.x - triangle.width / 2;
  leftImageView_->setFrame(Rect(0, 0, lw, leftPiece.height));
  triangleImageView_->setFrame(Rect(tx, 0, triangle.width, triangle.height));
  rightImageView_->setFrame(Rect(W - rw, 0, rw, rightPiece.height));
  middleLeftImageView_->setFrame(Rect(lw, 0, tx - lw, middle.height));
  middleRightImageView_->setFrame(Rect(tx + triangle.width, 0, W - rw - (tx + triangle.width), middle.height));
}

void GVCalloutView::scrollSelfToVisible() {
  GVMapView* map = GVMapView::defaultMapView();
  if (!map || !map->superview() || !superview()) return;
  Rect c = convertRectToView(bounds(), map->superview());
  // A bubble as wide as the screen cannot be brought fully into view, so the map is left where it
  // is.
  if (c.width() >= platform::Screen::mainScreen().applicationFrame().width()) return;
  const double markerHeight = user_ ? user_->bounds().height() : 0;
  c.origin.y -= kScrollTopMargin;
  // The height includes the top margin because the origin moved up by it. A bubble at y 10, 58
  // high, over a marker of 40 gives a rectangle from -37 to 153.
  c.size.height += markerHeight + kScrollTopMargin + kScrollBottomMargin;
  map->scrollRectToVisible(c, true);
}
