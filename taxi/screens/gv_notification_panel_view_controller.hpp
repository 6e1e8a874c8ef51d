#pragma once
// The notice that taxis cannot be hailed in this city: a strip with a stretched background and
// a close button. The taxi screen shows its view under the title bar. Main thread only.
#include <memory>

#include "platform/ui/image_view.hpp"
#include "platform/ui/view_controller.hpp"

class GVNotificationPanelViewController : public platform::ViewController {
 public:
  static inline const char* const kText = "您所在的城市暂未开通打车服务";

  void loadView() override;
  void viewDidLoad() override;
  void closePanelEvent();
  platform::ImageView* bkImageView() const { return bkImageView_.get(); }

 private:
  std::shared_ptr<platform::ImageView> bkImageView_;
};
