#pragma once
// GVTaxiSegment: the tip selector of the taxi forms, four segments "0元", "5元", "10元", "20元"
// side by side over their images with separators between them, and a marker under the selected
// one that slides to a new selection. A touch goes down on a segment selects it; a strip 20
// points wide right of the last segment belongs to it. An index above 3 or the current one
// changes nothing. The control sends ValueChanged when a touch changed the selection.
// Main thread only.
#include <array>
#include <memory>

#include "platform/ui/button.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/image_view.hpp"

class GVTaxiSegment : public platform::Control {
 public:
  static constexpr int kSegmentCount = 4;
  static constexpr int kTagBase = 10000;
  static constexpr double kMarkerDrop = 8;
  static constexpr double kMoveSeconds = 0.2;
  static constexpr double kSeparatorStep = 35;  // the offset after each of the first three segments
  static constexpr double kStripWidth = 20;     // the touch strip right of the last segment

  explicit GVTaxiSegment(const platform::Rect& frame);

  // The tip of an index (20 for 3, five times the index below), and the index of a tip.
  static int tipForIndex(int index) { return index == 3 ? 20 : index * 5; }
  static int indexForTip(int tip);

  int selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int index) { setSelectedIndex(index, true); }
  void setSelectedIndex(int index, bool animated);
  int selectedTip() const { return tipForIndex(selectedIndex_); }
  platform::ImageView* selectedView() const { return selectedView_.get(); }
  platform::Button* segmentButton(int index) const { return buttons_.at(index).get(); }

  void buttonClickEvent(int tag);
  void layoutSubviews() override;
  // The segments' own width (the four, their separators and the strip after the last) at the
  // height asked for: a frame narrower than that cuts the last segment off.
  static double naturalWidth();
  platform::Size sizeThatFits(platform::Size size) const override { return {naturalWidth(), size.height}; }

 private:
  void createBaseData();
  void moveBackgroundView(bool animated);
  platform::Point markerCentre(int index) const;

  int selectedIndex_ = 0;
  std::array<std::shared_ptr<platform::Button>, kSegmentCount> buttons_;
  std::shared_ptr<platform::ImageView> selectedView_;
};
