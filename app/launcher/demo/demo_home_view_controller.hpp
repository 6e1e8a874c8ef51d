#pragma once
// The first screen of the demonstration: the sample city's map in an OpenGL view (pinch to zoom,
// turn with two fingers), a line saying what the map shows, and a list of actions: zoom in, zoom
// out, show a message, open the details screen, open the widget gallery. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/launcher/demo/demo_action_list.hpp"
#include "app/launcher/demo/demo_map_picture.hpp"
#include "app/launcher/demo/demo_map_view.hpp"
#include "app/launcher/demo/demo_toast_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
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
  platform::TableView* actionTable() const { return table_.get(); }

 private:
  void updateStatus();

  std::shared_ptr<const DemoMapPicture> picture_;
  std::shared_ptr<DemoMapView> mapView_;
  std::shared_ptr<platform::Label> status_;
  std::shared_ptr<DemoToastView> toast_;
  std::shared_ptr<DemoActionList> actions_;
  std::shared_ptr<platform::TableView> table_;
  int messagesShown_ = 0;
};
