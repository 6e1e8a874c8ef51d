#pragma once
// The system action sheet: a panel of buttons that slides up from the bottom of the screen over
// everything (see PanelPresenter): an optional title, a destructive button in red, the other
// buttons and a separate cancel button at the bottom. Indices follow the order of adding; made
// with titles, the destructive button is 0, the others follow and cancel is last. A tap on a
// button tells the delegate clicked, then will-dismiss and did-dismiss with its index.
//
// Subclasses carry their own content (a picker under a toolbar): they add subviews, override
// layoutSubviews and may set the sheet's frame after showing; the sheet itself is the panel.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/bar_button_item.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class ActionSheet;

enum ActionSheetStyle : int {
  ActionSheetStyleAutomatic = -1,
  ActionSheetStyleDefault = 0,
  ActionSheetStyleBlackTranslucent = 1,
  ActionSheetStyleBlackOpaque = 2,
};

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {}
  virtual void willPresentActionSheet(ActionSheet& actionSheet) {}
  virtual void didPresentActionSheet(ActionSheet& actionSheet) {}
  virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& actionSheet, int buttonIndex) {}
  virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& actionSheet, int buttonIndex) {}
  // The system cancels the sheet (everything open is dismissed); it is then dismissed with the cancel index.
  virtual void actionSheetCancel(ActionSheet& actionSheet) {}
};

class ActionSheet : public View {
 public:
  static constexpr double kButtonHeight = 44;
  static constexpr double kMargin = 8;
  static constexpr double kAnimationDuration = 0.3;

  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate, std::optional<std::string> cancelButtonTitle,
              std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles = {});
  ActionSheet() : ActionSheet({}, {}, std::nullopt, std::nullopt) {}
  ~ActionSheet() override;

  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& title() const { return titleLabel_->text(); }
  void setTitle(std::string title) { titleLabel_->setText(std::move(title)); setNeedsLayout(); }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }

  int addButtonWithTitle(std::string title);
  std::string buttonTitleAtIndex(int index) const;
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  int cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(int index);
  int destructiveButtonIndex() const { return destructiveButtonIndex_; }
  void setDestructiveButtonIndex(int index);
  // The first button that is neither cancel nor destructive, or -1.
  int firstOtherButtonIndex() const;
  bool isVisible() const { return visible_; }

  // Slides up from the bottom of the screen; the tab bar and toolbar forms show the same way on a phone.
  virtual void showInView(View& view);
  virtual void showFromTabBar(View& tabBar) { showInView(tabBar); }
  virtual void showFromToolbar(View& toolbar) { showInView(toolbar); }
  virtual void showFromRect(const Rect& rect, View& view, bool animated) { showInView(view); }
  // From the bottom of the key window (nothing without one).
  virtual void showFromBarButtonItem(BarButtonItem& item, bool animated);
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  Label& titleLabel() { return *titleLabel_; }
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  Button* buttonAtIndex(int index) const;

  // The panel's height for its title and buttons at a width.
  virtual double contentHeightForWidth(double width) const;
  void layoutSubviews() override;
  void drawRect(BitmapContext& context, const Rect& rect) override;

 protected:
  // The screen area the sheet shows in (the presenting window's bounds).
  Rect presentationBounds() const;

 private:
  void buttonTapped(int index);
  void styleButtons();
  double titleHeight(double width) const;

  std::weak_ptr<ActionSheetDelegate> delegate_;
  std::shared_ptr<Label> titleLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  int cancelButtonIndex_ = -1;
  int destructiveButtonIndex_ = -1;
  ActionSheetStyle style_ = ActionSheetStyleAutomatic;
  bool visible_ = false;
  bool dismissing_ = false;
};

}  // namespace platform
