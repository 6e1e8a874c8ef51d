/*
 * Places four image buttons from left to right with separators between them and keeps a marker
 * image on the selected one. The button tags carry the index: a touch reaches buttonClickEvent,
 * which goes through setSelectedIndex and then compares the index before and after to decide
 * whether to send ValueChanged. A change made by code through setSelectedIndex therefore sends no
 * event. Title colours and the marker's place follow from selectedIndex_, and the methods that set
 * them need the buttons that createBaseData stores during construction.
 */
#include "taxi/forms/gv_taxi_segment.hpp"

#include <cmath>

#include "platform/foundation/string_format.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/animation_curve.hpp"

using namespace platform;

namespace {

const Color kTitleGrey = Color::rgba(0.38671875, 0.38671875, 0.38671875);
const Color kTitleDark = Color::rgba(0.12890625, 0.12890625, 0.12890625);

const char* const kImages[GVTaxiSegment::kSegmentCount] = {"taxi_segment_left.png", "taxi_segment_middle.png",
                                                           "taxi_segment_middle.png", "taxi_segment_right.png"};

std::string titleForIndex(int index) {
  return index == 3 ? std::string("20元") : stringWithFormat("%d元", {GVTaxiSegment::tipForIndex(index)});
}

}  // namespace

GVTaxiSegment::GVTaxiSegment(const Rect& frame) : Control(frame) { createBaseData(); }

// Inverse of tipForIndex for 0, 5, 10 and 20; another amount, such as 15, falls back to index 0.
int GVTaxiSegment::indexForTip(int tip) {
  switch (tip) {
    case 20: return 3;
    case 10: return 2;
    case 5: return 1;
    default: return 0;
  }
}

// Repeats the sums of createBaseData without building anything, so a change to the spacing there
// has to be made here too. With no images found it is 3 * 35 + 20 + 4 * (60 + 2) = 373.
double GVTaxiSegment::naturalWidth() {
  double width = (kSegmentCount - 1) * kSeparatorStep + kStripWidth;
  for (const char* name : kImages) {
    auto image = imageNamed(name);
    width += (image ? image->size().width : 60) + 2;
  }
  return width;
}

void GVTaxiSegment::createBaseData() {
  const double height = std::trunc(frame().height());
  const auto font = Font::systemFont(12);
  double offset = 0;
  for (int index = 0; index < kSegmentCount; ++index) {
    auto image = imageNamed(kImages[index]);
    const Size imageSize = image ? image->size() : Size{60, height};
    const std::string title = titleForIndex(index);
    const Size titleSize = sizeOfText(title, *font);
    auto button = std::make_shared<Button>();
    button->setBackgroundColor(Color::clear());
    button->setImage(image, ControlStateNormal);
    button->setImage(image, ControlStateSelected);
    button->setTitle(title, ControlStateNormal);
    button->setTitle(title, ControlStateHighlighted);
    button->setTitleColor(kTitleGrey, ControlStateNormal);
    button->titleLabel().setFont(font);
    button->setFrame(Rect(offset, 0, imageSize.width + 2, height));
    // The negative insets cancel the side-by-side placing of image and title: the title moves left
    // by the image's width and up by its height, the image moves right by the title's width and
    // down by the title's height less one point. Both end up in one column.
    button->setTitleEdgeInsets(EdgeInsets{0, -imageSize.width, imageSize.height, 0});
    button->setImageEdgeInsets(EdgeInsets{titleSize.height - 1, 0, 0, -titleSize.width});
    button->setTag(kTagBase + index);
    button->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                ViewAutoresizingFlexibleWidth);
    button->addTarget(this, ControlEventTouchDown, [this](Control& sender, const Event*) { buttonClickEvent(sender.tag()); });
    addSubview(button);
    buttons_[index] = button;
    offset += button->frame().width();
    // Three gaps for four buttons. With buttons 62 points wide the left edges are 0, 97, 194 and
    // 291, and the strip in the other branch starts at 353.
    if (index < 3) {
      auto line = imageNamed("taxi_segment_spliteline.png");
      const double lineHeight = line ? line->size().height : height;
      auto separator = std::make_shared<ImageView>(line);
      // At 37 points wide and starting one point early, the line overlaps the button on either
      // side of the 35-point gap by one point.
      separator->setFrame(
          Rect(offset - 1, (height - lineHeight + imageSize.height - 12 + 2) / 2, 37, lineHeight));
      separator->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
      // Goes below the first button, hence below all four, so the overlapping ends never cover a
      // button. It needs buttons_[0], which the first pass has stored by now.
      insertSubviewBelow(separator, buttons_[0].get());
      offset += kSeparatorStep;
    } else {
      // The last segment's touch area reaches 20 points further.
      auto strip = std::make_shared<Button>();
      strip->setFrame(Rect(offset, 0, kStripWidth, height));
      strip->setTag(kTagBase + 3);
      strip->addTarget(this, ControlEventTouchDown, [this](Control& sender, const Event*) { buttonClickEvent(sender.tag()); });
      addSubview(strip);
    }
  }
  buttons_[0]->setTitleColor(kTitleDark, ControlStateNormal);
  auto marker = imageNamed("taxi_segment_select.png");
  selectedView_ = std::make_shared<ImageView>(marker);
  if (marker) selectedView_->setFrame(Rect(Point(), marker->size()));
  // markerCentre reads the button's frame, so the marker can be placed only after the loop has
  // filled buttons_.
  selectedView_->setCenter(markerCentre(0));
  addSubview(selectedView_);
}

Point GVTaxiSegment::markerCentre(int index) const {
  const Point centre = buttons_[index]->center();
  return Point{centre.x, centre.y + kMarkerDrop};
}

void GVTaxiSegment::setSelectedIndex(int index, bool animated) {
  // The cast turns a negative index into a huge unsigned number, so one comparison rejects both -1
  // and 4.
  if (static_cast<unsigned>(index) > 3u || index == selectedIndex_) return;
  // Greys all four titles; moveBackgroundView then darkens the one at selectedIndex_, which is why
  // the index is stored between the two steps.
  for (const auto& button : buttons_) button->setTitleColor(kTitleGrey, ControlStateNormal);
  selectedIndex_ = index;
  moveBackgroundView(animated);
}

void GVTaxiSegment::moveBackgroundView(bool animated) {
  buttons_[selectedIndex_]->setTitleColor(kTitleDark, ControlStateNormal);
  const Point target = markerCentre(selectedIndex_);
  const Point now = selectedView_->center();
  if (now.x == target.x && now.y == target.y) return;
  if (!animated) {
    selectedView_->setCenter(target);
    return;
  }
  // The block holds the marker itself and not the control, so it stays valid if the control goes
  // away before the animation ends.
  auto marker = selectedView_;
  View::animateWithDuration(kMoveSeconds, 0, AnimationOptionBeginFromCurrentState,
                            [marker, target] { marker->setCenter(target); });
}

void GVTaxiSegment::buttonClickEvent(int tag) {
  const int before = selectedIndex_;
  setSelectedIndex(tag - kTagBase);
  if (selectedIndex_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

// A new width can shift the buttons through their autoresizing masks, so the marker is centred
// again on the selected one.
void GVTaxiSegment::layoutSubviews() {
  Control::layoutSubviews();
  selectedView_->setCenter(markerCentre(selectedIndex_));
}
