#pragma once
// The kit of the head-picture screen: shows it in a window of its own above the host (the host's
// windows move off the screen meanwhile), or hands it to the host to present. The facade passes the
// user's nick and the upload's answer through it to the screen, and closes it when the screen is
// done. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openplatform/uikit/set_head_image_view_controller.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/ui/window.hpp"

class SetUserHeaderImageUiKit {
 public:
  explicit SetUserHeaderImageUiKit(std::string appId);
  ~SetUserHeaderImageUiKit();
  SetUserHeaderImageUiKit(const SetUserHeaderImageUiKit&) = delete;
  SetUserHeaderImageUiKit& operator=(const SetUserHeaderImageUiKit&) = delete;

  // False without a picture or while a window shows.
  bool popSetHeadImageViewWnd(setHeadImageDelegate* delegate, platform::ImageRef image, const std::string& fileName,
                              const std::optional<std::string>& userNick);
  // The screen for the host to present; null without a picture.
  std::shared_ptr<SetHeadImageViewController> getHeadImageViewController(setHeadImageDelegate* delegate,
                                                                         platform::ImageRef image,
                                                                         const std::string& fileName,
                                                                         const std::optional<std::string>& userNick);
  bool setViewControllerData(const platform::Value& data);
  bool setViewControllerResponse(const std::optional<APIResponse>& response);
  void doClose();

  platform::Window* window() const { return window_.get(); }
  SetHeadImageViewController* shownScreen() const;
  const std::shared_ptr<SetHeadImageViewController>& headImageViewController() const { return headImageViewController_; }

 private:
  std::shared_ptr<SetHeadImageViewController> makeScreen(setHeadImageDelegate* delegate, const std::string& fileName,
                                                         const std::optional<std::string>& userNick);
  void handOver(double delaySeconds, platform::ImageRef image, std::optional<std::string> nick);
  void closeWindow();

  std::string appId_;
  std::shared_ptr<platform::Window> window_;
  platform::Window* keywindow_ = nullptr;
  std::shared_ptr<platform::Timer> timer_;
  std::vector<platform::Window*> windowsArray_;
  std::shared_ptr<SetHeadImageViewController> headImageViewController_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
