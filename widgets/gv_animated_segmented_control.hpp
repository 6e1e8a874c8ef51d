#pragma once
// A row of image buttons with a marker view (the selected background, set by the owner) that
// slides under the chosen segment. Buttons share the width as in GVSegmentedControl, without
// dividers. Main thread only.
#include <memory>
#include <vector>

#include "platform/graphics/image.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/control.hpp"

class GVAnimatedSegmentedControl : public platform::Control {
 public:
  static constexpr double kSlideSeconds = 0.2;

  // One button per item, the selected image at the same position (none when `selectedItems` is shorter).
  GVAnimatedSegmentedControl(const std::vector<platform::ImageRef>& items,
                             const std::vector<platform::ImageRef>& selectedItems);

  int32_t selectedSegmentIndex() const { return selectedSegmentIndex_; }
  void setSelectedSegmentIndex(int32_t index) { setSelectedSegmentIndex(index, false); }
  void setSelectedSegmentIndex(int32_t index, bool animated);
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }

  platform::View* selectedBackgroundView() const { return selectedBackgroundView_.get(); }
  // Adds the marker above the buttons; the earlier marker leaves the control.
  void setSelectedBackgroundView(std::shared_ptr<platform::View> view);
  const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }

  std::shared_ptr<platform::Button> buttonWithItem(const platform::ImageRef& item, const platform::ImageRef& selectedItem);
  void handleButtonClicked(platform::Button& button);
  // Puts the marker's centre on the selected button's centre.
  void moveBackgroundView(bool animated);
  void layoutSubviews() override;

 private:
  int32_t selectedSegmentIndex_ = -1;
  bool momentary_ = false;
  std::shared_ptr<platform::View> selectedBackgroundView_;
  std::vector<std::shared_ptr<platform::Button>> buttons_;
};
