#pragma once
// What the share screens' tests stand on: a window of 320 × 480 whose root is a navigation
// controller (the sharing screen's), the hand-driven clock of UiTest, and the text of the toast
// that covers the navigation controller's view, if one does.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_toast_view.hpp"

namespace sharetest {

class ShareScreenTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window_ = makeWindow();
    navigation_ = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    window_->setRootViewController(navigation_);
    settle();
  }
  void TearDown() override {
    platform::PanelPresenter::dismissAll();
    UiTest::TearDown();
  }
  // The bar included: toasts cover the whole navigation controller.
  std::optional<std::string> toastOverTheNavigation() const {
    for (const auto& subview : navigation_->view()->subviews()) {
      if (auto* toast = dynamic_cast<GVToastView*>(subview.get())) return toast->textLabel().text();
    }
    return std::nullopt;
  }

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::NavigationController> navigation_;
};

}  // namespace sharetest
