#pragma once
// An action sheet of the application's own drawing: a panel of full-width title buttons and a
// cancel button slides up from the bottom over a dimmed view. "退出导航" and "退出登录" are drawn
// in red. The delegate hears the index of the tapped title; the cancel button is not a title
// button and reports kNotFoundIndex (not cancelButtonIndex), which delegates take as cancel.
// Main thread only.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/view.hpp"

class GVActionSheet;

class GVActionSheetDelegate {
 public:
  virtual ~GVActionSheetDelegate() = default;
  virtual void gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) = 0;
};

class GVActionSheet : public platform::View {
 public:
  // What a search of the title buttons answers for the cancel button.
  static constexpr int32_t kNotFoundIndex = std::numeric_limits<int32_t>::max();
  static constexpr double kButtonStep = 48;
  static constexpr double kButtonHeight = 44;
  static constexpr double kPanelExtraHeight = 88;
  static constexpr double kAnimationSeconds = 0.3;
  static constexpr double kDimmingAlpha = 0.5;

  explicit GVActionSheet(std::vector<std::string> titles);

  // The panel's height for `count` title buttons.
  static double panelHeightForButtonCount(size_t count) {
    return kButtonStep * static_cast<double>(count) + kPanelExtraHeight;
  }

  void buildButtons();
  void clearButtons();
  void showInView(platform::View& view);
  void handleButtonClicked(platform::Button& button);
  void dismissWithClickedButtonIndex(int32_t buttonIndex, bool animated);

  std::shared_ptr<GVActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GVActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  int32_t cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(int32_t index) { cancelButtonIndex_ = index; }
  int32_t firstOtherButtonIndex() const { return firstOtherButtonIndex_; }
  void setFirstOtherButtonIndex(int32_t index) { firstOtherButtonIndex_ = index; }
  const std::vector<std::string>& titles() const { return titles_; }
  void setTitles(std::vector<std::string> titles) { titles_ = std::move(titles); }
  const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }
  platform::View& backgroundView() { return *backgroundView_; }
  platform::View& actionsPanel() { return *actionsPanel_; }
  platform::Button& cancelButton() { return *cancelButton_; }

 private:
  std::shared_ptr<platform::Button> makeButton(const std::string& title, const char* background);

  std::weak_ptr<GVActionSheetDelegate> delegate_;
  int32_t cancelButtonIndex_ = -1;
  int32_t firstOtherButtonIndex_ = 0;
  std::shared_ptr<platform::View> backgroundView_;
  std::shared_ptr<platform::View> actionsPanel_;
  std::shared_ptr<platform::Button> cancelButton_;
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<platform::Button>> buttons_;
};
