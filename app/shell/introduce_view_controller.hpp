#pragma once
// The introduction pages: full-screen pictures laid side by side over the window at the first
// launch of a version. The user swipes or taps through them; the content is one page wider than
// the pictures, and once that transparent last page is (almost) in view the pages take
// themselves off the window and the map beneath is free. Pages are separated by a black gap of
// kPageGap points; a page never comes to rest inside a gap.
//
// The views come from the layout "IntroduceViewLayout" (built in code, registered on first use):
// the scroll view, the page dots and a full-screen control on top that takes the taps and carries
// the scroll view's drag recogniser, so that a tap anywhere turns the page and a drag scrolls.
//
// Portrait only. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/control.hpp"
#include "platform/ui/page_control.hpp"
#include "platform/ui/scroll_view.hpp"
#include "platform/ui/view_controller.hpp"

// Posted (no object) when the pages close during the first launch of a version: the main screen
// then shows its one-time notice.
inline constexpr std::string_view GVShowFirstUseAlert = "GVShowFirstUseAlert";
inline constexpr std::string_view kIntroduceViewLayout = "IntroduceViewLayout";

class IntroduceViewController : public platform::ViewController, public platform::ScrollViewDelegate {
 public:
  static constexpr double kPageGap = 2;
  // How far the empty page may still be out of view when the pages close.
  static constexpr double kCloseSlack = 6;

  IntroduceViewController();
  ~IntroduceViewController() override;

  // Whether this process is the first run of the installed version; the update manager's answer
  // unless set (tests).
  void setFirstLaunchOfVersion(std::function<bool()> isFirstLaunch) { isFirstLaunch_ = std::move(isFirstLaunch); }

  // The picture names in page order; "introduce_3", "introduce_1", "introduce_2" unless set
  // before the view loads.
  const std::vector<std::string>& imageNames();
  void setImageNames(std::vector<std::string> names) { imageNames_ = std::move(names); }
  // The file of a picture for a screen `screenHeight` points tall.
  static std::string imageFileName(std::string_view name, double screenHeight);

  // The page in view: the offset over the view's width, rounded.
  int currentPage();
  // Scrolls (animated) to the start of the page after the one in view (a tap while a turn still
  // runs heads for the page after the one the offset rounds to).
  void handleTouchEvent();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override {
    return orientation == platform::InterfaceOrientationPortrait;
  }
  unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskPortrait; }
  bool shouldAutorotate() override { return false; }
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

  // Shows the pages on `window`'s top, from the first page; and takes them off again.
  void presentOn(platform::View& window);
  void dismiss();
  bool isShowing();

  // Outlets the layout fills.
  const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::PageControl>& pageControl() const { return pageControl_; }
  const std::shared_ptr<platform::Control>& backgroundControl() const { return backgroundControl_; }
  void setScrollView(std::shared_ptr<platform::ScrollView> view) { scrollView_ = std::move(view); }
  void setPageControl(std::shared_ptr<platform::PageControl> control) { pageControl_ = std::move(control); }
  void setBackgroundControl(std::shared_ptr<platform::Control> control) { backgroundControl_ = std::move(control); }

 private:
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<platform::PageControl> pageControl_;
  std::shared_ptr<platform::Control> backgroundControl_;
  std::optional<std::vector<std::string>> imageNames_;
  std::function<bool()> isFirstLaunch_;
};

// Registers the builder of "IntroduceViewLayout" (done by the controller when it is missing).
void registerIntroduceViewLayout();
