#pragma once
// The first screen of the demonstration: the sample city's map in an OpenGL view (pinch to zoom,
// turn with two fingers), a line saying what the map shows, and a list of actions: zoom in, zoom
// out, show a message, open the details screen. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/launcher/demo/demo_map_picture.hpp"
#include "app/launcher/demo/demo_map_view.hpp"
#include "app/launcher/demo/demo_toast_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"

class DemoHomeViewController : public platform::ViewController {
 public:
  static constexpr double kMapHeight = 250;
  static constexpr double kRowHeight = 44;
  static constexpr double kToastSeconds = 2;

  explicit DemoHomeViewController(std::shared_ptr<const DemoMapPicture> picture);
  ~DemoHomeViewController() override;

  void loadView() override;
  void viewDidLayoutSubviews() override;

  DemoMapView* mapView() const { return mapView_.get(); }
  DemoToastView* toast() const { return toast_.get(); }
  platform::Label* statusLabel() const { return status_.get(); }
  const std::vector<std::shared_ptr<platform::Button>>& actionButtons() const { return buttons_; }

 private:
  void addAction(const std::string& title, std::function<void()> action);
  void updateStatus();

  std::shared_ptr<const DemoMapPicture> picture_;
  std::shared_ptr<DemoMapView> mapView_;
  std::shared_ptr<platform::Label> status_;
  std::shared_ptr<DemoToastView> toast_;
  std::vector<std::shared_ptr<platform::Button>> buttons_;
  int messagesShown_ = 0;
};
