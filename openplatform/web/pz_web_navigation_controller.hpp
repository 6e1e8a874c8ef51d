#pragma once
// The navigation controller of the SDK's web window. Its bar shows the top page screen's title and
// its left and right bar buttons, and takes its background image from the host's configuration:
// the entry "NavigationBar" of the application's "corvathSDKResource" dictionary (a path under the
// resources when it names a ".bundle", else a resource's name); without the entry the SDK's own
// "CorvathOpenApi_IOS_Bundle.bundle/corvathSDKNavigationBar.png"; without a file the bar keeps
// its default look. It turns to every orientation. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/value.hpp"
#include "platform/ui/bar_button_item.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/navigation_controller.hpp"

class PZWebViewController;

class PZWebNavigationController : public platform::NavigationController {
 public:
  static constexpr double kBarButtonWidth = 54;

  explicit PZWebNavigationController(std::shared_ptr<platform::ViewController> root);

  // Where the bar's background image comes from, for a configuration dictionary (null: none);
  // nothing when the entry is of a kind that sets no image.
  static std::optional<std::filesystem::path> navigationBarImagePath(const platform::Value& configuration);

  // Puts the screen's title and bar buttons in the bar when it is the top screen.
  void showNavigationItemOf(PZWebViewController& controller);
  platform::Button* leftBarButton() const { return leftButton_.get(); }
  platform::Button* rightBarButton() const { return rightButton_.get(); }

  void loadView() override;
  void viewDidLayoutSubviews() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
  unsigned supportedInterfaceOrientations() override { return platform::InterfaceOrientationMaskAll; }

 private:
  std::shared_ptr<platform::Button> makeButton(const std::shared_ptr<platform::BarButtonItem>& item);
  void layoutBarButtons();

  std::shared_ptr<platform::Button> leftButton_;
  std::shared_ptr<platform::Button> rightButton_;
};
