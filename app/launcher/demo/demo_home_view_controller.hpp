#pragma once
// The first screen of the demonstration: the real map view over the sample city, located at a
// fixed position, with traffic from the local service, its scale bar and a locate-me button that
// steps through the tracking modes, the user's position as a marker, and tapped map labels opening
// their callouts, a search field over the map (names typed there show as markers; a long press
// looks the pressed point up); a line saying what the map shows; and a list of actions: zoom in, zoom out, show a message, open the details screen, open the widget
// gallery. The screen owns the display link that drives the map. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/launcher/demo/demo_action_list.hpp"
#include "app/launcher/demo/demo_search_entry.hpp"
#include "map/view/gv_location_button.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_text_annotation_overlay.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/display_link.hpp"
#include "platform/foundation/notification_center.hpp"
#include "app/launcher/demo/demo_toast_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"

class DemoHomeViewController : public platform::ViewController, public GVMapViewDelegate {
 public:
  static constexpr double kMapHeight = 250;
  static constexpr double kRowHeight = 44;
  static constexpr double kToastSeconds = 2;

  // The fixed position the map shows: the middle of the sample city, at level 15.
  static constexpr double kLongitude = 117.2830;
  static constexpr double kLatitude = 31.8610;
  static constexpr int kLevel = 15;

  // mapRoot: the map data folder with a trailing '/'.
  explicit DemoHomeViewController(std::string mapRoot);
  ~DemoHomeViewController() override;

  void loadView() override;
  void viewDidLayoutSubviews() override;

  // Null when no OpenGL ES context can be made (a note says so instead).
  GVMapView* mapView() const { return mapView_.get(); }
  // The map's display link: started when the screen appears, stopped when it goes.
  void startDisplayLink();
  void stopDisplayLink();
  void mapViewDidChangePosition(GVMapView& view, bool scaleChanged) override;
  // The first fix (the location source's fixed point by default) centres the map once.
  void mapViewDidUpdateUserLocation(GVMapView& view, const GVUserLocation& location) override;
  void mapViewDidFailToLocateUserWithError(GVMapView& view, const platform::Error& error) override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  DemoToastView* toast() const { return toast_.get(); }
  platform::Label* statusLabel() const { return status_.get(); }
  platform::TableView* actionTable() const { return table_.get(); }
  GVLocationButton* locationButton() const { return locationButton_.get(); }
  LocationOverlay* locationOverlay() const { return locationOverlay_.get(); }
  GVTextAnnotationOverlay* labelOverlay() const { return labelOverlay_.get(); }
  DemoSearchEntry* searchEntry() const { return searchEntry_.get(); }
  // The locate-me button's image for a tracking mode.
  static const char* locationButtonImageName(int trackingMode);

 private:
  void updateStatus();
  void handleLocationButton();
  void observeMapTaps();

  std::string mapRoot_;
  std::shared_ptr<GVMapView> mapView_;
  std::shared_ptr<platform::Label> note_;
  std::shared_ptr<platform::DisplayLink> displayLink_;
  std::shared_ptr<platform::Label> status_;
  std::shared_ptr<DemoToastView> toast_;
  std::shared_ptr<DemoActionList> actions_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<GVLocationButton> locationButton_;
  std::shared_ptr<LocationOverlay> locationOverlay_;
  std::shared_ptr<GVTextAnnotationOverlay> labelOverlay_;
  std::shared_ptr<DemoSearchEntry> searchEntry_;
  int messagesShown_ = 0;
  bool centredOnUser_ = false;
  platform::ObserverToken trackingModeObserver_, labelTapObserver_, placeCardObserver_, mapTapObserver_;
};
