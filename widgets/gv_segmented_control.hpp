#pragma once
// A row of equal buttons drawn from left, middle and right tab images with one-point dividers,
// for text or image segments. Touch-down selects a segment and sends value-changed actions;
// a momentary control does not keep it selected. Main thread only.
#include <memory>
#include <variant>
#include <vector>

#include "platform/graphics/image.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/control.hpp"
#include "platform/ui/image_view.hpp"

class GVSegmentedControl : public platform::Control {
 public:
  using Item = std::variant<std::string, platform::ImageRef>;

  // At least two items: the first segment from "title_tab_left", those between from
  // "title_tab_mid", the last from "title_tab_right".
  explicit GVSegmentedControl(const std::vector<Item>& items);

  int32_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
  void setSelectedSegmentIndex(int32_t index) { setSelectedSegmentIndex(index, true); }
  // Out of range: nothing. Momentary: stores and tells, whatever `sendActions` says.
  void setSelectedSegmentIndex(int32_t index, bool sendActions);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }
  using platform::Control::setEnabled;
  void setEnabled(bool enabled, int32_t segment);

  const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }
  const std::vector<std::shared_ptr<platform::ImageView>>& separators() const { return separators_; }

  // A button with the prefix's normal and "_press" backgrounds, stretchable from 20 points.
  std::shared_ptr<platform::Button> buttonWithItem(const Item& item, std::string_view imagePrefix);
  void handleButtonClicked(platform::Button& button);
  void layoutSubviews() override;

  // Segment width for `count` segments in `width` points with one-point gaps.
  static double segmentWidth(double width, size_t count);

 private:
  int32_t selectedSegmentIndex_ = -1;
  bool momentary_ = false;
  std::vector<std::shared_ptr<platform::Button>> buttons_;
  std::vector<std::shared_ptr<platform::ImageView>> separators_;
};
