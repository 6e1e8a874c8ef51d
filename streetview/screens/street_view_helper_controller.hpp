#pragma once
// StreetViewHelperController: the street-view help page, a tall page of how to look around and
// walk, with an example that searches "北京大学" on the map.
//
// Main thread only.
#include <memory>

#include "platform/ui/button.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class StreetViewHelperController : public platform::ViewController {
 public:
  static constexpr double kContentHeight = 769;
  static constexpr const char* kExampleKeyword = "北京大学";

  StreetViewHelperController() : platform::ViewController("StreetViewHelperController") {}
  void loadView() override;
  void viewDidLoad() override;
  void handleBackButton();
  void handleShowExample();

  platform::ScrollView* scrollView() const { return scrollView_.get(); }
  platform::Button* exampleButton() const { return exampleButton_.get(); }

 private:
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::Button> exampleButton_;
};
