#pragma once
// StreetViewDetailController: the bar at the bottom of the street-view screen with the name and
// address of the place being viewed, a button that routes to it, one that shows it on the map
// and a handle that opens and closes the bar. The street-view screen places and animates it.
//
// Main thread only.
#include <memory>
#include <string>

#include "core/place/json_poi_info.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/view_controller.hpp"

class StreetViewDetailController;

class StreetViewDetailControllerDelegate {
 public:
  virtual ~StreetViewDetailControllerDelegate() = default;
  virtual void streetViewDetailControllerDidClickDestination(StreetViewDetailController& controller) = 0;
  virtual void streetViewDetailControllerDidClickMap(StreetViewDetailController& controller) = 0;
  virtual void streetViewDetailControllerDidClickHandle(StreetViewDetailController& controller) = 0;
};

class StreetViewDetailController : public platform::ViewController {
 public:
  static constexpr double kHeight = 96;
  static constexpr double kHandleHeight = 23;
  static constexpr int kTablebarIdMap = 100;

  StreetViewDetailController() : platform::ViewController("StreetViewDetailController") {}

  void loadView() override;
  void viewDidLoad() override;

  const std::shared_ptr<JsonPOIInfo>& poi() const { return poi_; }
  void setPoi(std::shared_ptr<JsonPOIInfo> poi);
  const std::string& displayName() const { return displayName_; }
  void setDisplayName(std::string name);
  void setDelegate(StreetViewDetailControllerDelegate* delegate) { delegate_ = delegate; }

  platform::Label* nameLabel() const { return nameLabel_.get(); }
  platform::Label* addressLabel() const { return addressLabel_.get(); }
  platform::Button* destinationButton() const { return destinationButton_.get(); }
  platform::Button* mapButton() const { return mapButton_.get(); }
  platform::Button* handleButton() const { return handleButton_.get(); }

  void handleDestinationButton();
  void handleMapButton();
  void handleHandleButton();

 private:
  std::shared_ptr<JsonPOIInfo> poi_;
  std::string displayName_;
  StreetViewDetailControllerDelegate* delegate_ = nullptr;  // the street-view screen, which outlives the bar
  std::shared_ptr<platform::Label> nameLabel_;
  std::shared_ptr<platform::Label> addressLabel_;
  std::shared_ptr<platform::Button> destinationButton_;
  std::shared_ptr<platform::Button> mapButton_;
  std::shared_ptr<platform::Button> handleButton_;
};
