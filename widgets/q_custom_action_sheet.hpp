#pragma once
// A sheet with a title and buttons that each carry an operation type (1 cancel, 2 confirm, any
// other plain), reported to the delegate when tapped. It slides up from the bottom of the view
// it is shown in; a dimming view above it takes every touch there and does nothing with them.
// Main thread only.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view.hpp"

class QCustomActionSheet;

class QCustomActionSheetDelegate {
 public:
  virtual ~QCustomActionSheetDelegate() = default;
  // Optional: a delegate that does not answer returns false from respondsToActionSheetOperationType.
  virtual bool respondsToActionSheetOperationType() const { return false; }
  virtual void actionSheetOperationType(QCustomActionSheet& sheet, int32_t operationType) {}
};

enum QCustomActionSheetOperationType : int32_t {
  QCustomActionSheetOperationCancel = 1,
  QCustomActionSheetOperationConfirm = 2,
};

class QCustomActionSheet : public platform::View {
 public:
  static constexpr double kButtonStep = 58;
  static constexpr double kButtonHeight = 50;
  static constexpr double kTitleHeight = 50;
  static constexpr double kAnimationSeconds = 0.2;

  // One button and its operation type, in the order of adding ("button" and "optTye").
  struct ButtonItem {
    std::shared_ptr<platform::Button> button;
    int32_t optTye = 0;
  };

  explicit QCustomActionSheet(const platform::Rect& frame);

  void setTitleName(std::string_view title);
  // Nothing for an empty title.
  void addButtonWithTitle(std::string_view title, int32_t operationType);
  void showInView(platform::View& view);
  // In the application's key window (nothing without one).
  void showInWindow();
  void dismiss();
  void buttonClickEvent(platform::Button& sender);
  void layoutActionSheetView();

  double totalHeight() const { return static_cast<double>(buttonItems_.size()) * kButtonStep + kTitleHeight; }
  // The superview's size, the shorter side as width in the portrait orientations.
  platform::Size superViewSize() const;

  std::shared_ptr<QCustomActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<QCustomActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::vector<ButtonItem>& buttonItems() const { return buttonItems_; }
  platform::Label& titleLabel() { return *titleLabel_; }
  platform::View& dimmingView() { return *dimmingView_; }

  bool pointInside(platform::Point point, const platform::Event* event) const override;

 private:
  std::weak_ptr<QCustomActionSheetDelegate> delegate_;
  std::vector<ButtonItem> buttonItems_;
  std::shared_ptr<platform::View> dimmingView_;
  std::shared_ptr<platform::ImageView> backgroundView_;
  std::shared_ptr<platform::Label> titleLabel_;
};
