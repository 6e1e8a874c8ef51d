#pragma once
// The system alert: a centred panel with a title, a message and buttons, shown over everything
// (see PanelPresenter). Button indices follow the order of adding: the cancel button, when
// given at creation, is 0 and the others follow. A tap on a button tells the delegate
// clicked, then will-dismiss and did-dismiss with its index; dismissWithClickedButtonIndex
// does the last two only. Subclasses change the look by overriding layoutSubviews (the labels
// and buttons are reachable) or add their own subviews. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

namespace platform {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) {}
  virtual void willPresentAlertView(AlertView& alertView) {}
  virtual void didPresentAlertView(AlertView& alertView) {}
  virtual void alertViewWillDismissWithButtonIndex(AlertView& alertView, int buttonIndex) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView& alertView, int buttonIndex) {}
  // The system cancels the alert (everything open is dismissed); it is then dismissed with the cancel index.
  virtual void alertViewCancel(AlertView& alertView) {}
};

class AlertView : public View {
 public:
  static constexpr double kPanelWidth = 270;
  static constexpr double kButtonHeight = 44;
  static constexpr double kAnimationDuration = 0.2;

  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
            std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
  AlertView() : AlertView({}, {}, {}, std::nullopt) {}
  ~AlertView() override;

  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& title() const { return titleLabel_->text(); }
  void setTitle(std::string title) { titleLabel_->setText(std::move(title)); setNeedsLayout(); }
  const std::string& message() const { return messageLabel_->text(); }
  void setMessage(std::string message) { messageLabel_->setText(std::move(message)); setNeedsLayout(); }

  int addButtonWithTitle(std::string title);
  std::string buttonTitleAtIndex(int index) const;
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  int cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(int index) { cancelButtonIndex_ = index; setNeedsLayout(); }
  // The first button that is not the cancel button, or -1.
  int firstOtherButtonIndex() const;
  bool isVisible() const { return visible_; }

  void show();
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  Label& titleLabel() { return *titleLabel_; }
  Label& messageLabel() { return *messageLabel_; }
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  // The button of an index (null when out of range).
  Button* buttonAtIndex(int index) const;

  void layoutSubviews() override;
  void drawOverSubviews(BitmapContext& context, const Rect& rect) override;

 private:
  void buttonTapped(int index);
  // Buttons in the order they are laid out: side by side for two, else stacked with cancel last.
  std::vector<int> layoutOrder() const;

  std::weak_ptr<AlertViewDelegate> delegate_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
  int cancelButtonIndex_ = -1;
  bool visible_ = false;
  bool dismissing_ = false;
};

}  // namespace platform
