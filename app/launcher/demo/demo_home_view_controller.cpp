/*
 * Builds a map, a status line and a table of actions, and keeps them in step through delegate
 * calls and notifications. loadView creates everything once, viewDidLayoutSubviews places it, and
 * viewWillAppear starts the display link whose ticks run the map's animation loop. Map moves come
 * back through mapViewDidChangePosition, which refreshes the search entry and the status line. The
 * map can be missing, in which case its overlays, search field and locate button are missing too,
 * so code outside loadView's map branch tests these pointers before use.
 */
#include "app/launcher/demo/demo_home_view_controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/launcher/demo/demo_details_view_controller.hpp"
#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "core/coordinate_transformer.hpp"
#include "map/view/text_annotation_data_manager.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

DemoHomeViewController::DemoHomeViewController(std::string mapRoot) : mapRoot_(std::move(mapRoot)) {
  setTitle("vurnmap");
}

DemoHomeViewController::~DemoHomeViewController() { stopDisplayLink(); }

// loadView positions the map before it creates the search entry and the status label, so a call
// arriving that early finds neither; the test here and the one in updateStatus cover that.
void DemoHomeViewController::mapViewDidChangePosition(GVMapView&, bool scaleChanged) {
  if (searchEntry_) searchEntry_->mapPositionChanged(scaleChanged);
  updateStatus();
}

void DemoHomeViewController::startDisplayLink() {
  // Both appearing and returning to the foreground come here, so a link that already exists is
  // kept; a second one would step the map twice a frame.
  if (!mapView_ || displayLink_) return;
  // The link's callback must not own the map, or the map would live as long as the link does.
  std::weak_ptr<GVMapView> weak = mapView_;
  displayLink_ = DisplayLink::create([weak](DisplayLink& link) {
    if (auto map = weak.lock()) map->animationLoop(link.timestamp(), true);
  });
  // Set before the link joins the run loop, so that the first tick already finds it.
  mapView_->setFirstDrawing(true);
  displayLink_->addToRunLoop(RunLoop::main());
}

void DemoHomeViewController::stopDisplayLink() {
  if (!displayLink_) return;
  displayLink_->invalidate();
  // startDisplayLink takes a non-null pointer for a running link, so the invalidated one has to be
  // dropped for a later start to work.
  displayLink_.reset();
}

void DemoHomeViewController::mapViewDidUpdateUserLocation(GVMapView& view, const GVUserLocation& location) {
  if (locationButton_) locationButton_->setLocationValid(true);
  // Later fixes only mark the location as valid; without this flag each fix would pull the map
  // back from wherever the user had moved it.
  if (centredOnUser_) return;
  centredOnUser_ = true;
  view.setCenterCoordinate(location.mapPoint(), false);
}

void DemoHomeViewController::mapViewDidFailToLocateUserWithError(GVMapView&, const platform::Error&) {
  if (locationButton_) locationButton_->setLocationValid(false);
}

const char* DemoHomeViewController::locationButtonImageName(int trackingMode) {
  // Mode 0, and any value other than 1 and 2, gets the plain image.
  switch (trackingMode) {
    case 1:
      return "location_direction.png";
    case 2:
      return "location_compass.png";
    default:
      return "location.png";
  }
}

// Not following → following → following with the heading → not following.
void DemoHomeViewController::handleLocationButton() {
  if (!mapView_) return;
  // The remainder closes the cycle: 0 gives 1, 1 gives 2, and 2 gives 3 % 3 = 0.
  const int next = (mapView_->userTrackingMode() + 1) % 3;
  // Manual locating is requested only when tracking goes on, and before the mode is set; the step
  // back to 0 leaves it alone.
  if (next != 0) mapView_->setManualLocating(true);
  mapView_->setUserTrackingMode(next);
}

// What the main screen does with taps on the map: a tapped label becomes the clicked place, whose
// callout stands in here for the place card; a tap on plain map closes what is open.
void DemoHomeViewController::observeMapTaps() {
  auto& center = NotificationCenter::defaultCenter();
  labelTapObserver_ =
      center.addMainThreadObserver(kGVMapViewTextAnnotationDidClickNotification, [](const Notification& n) {
        // The cast needs the notification to carry exactly a Value; any other type makes
        // std::any_cast throw. The same holds for the casts in the observers below.
        const auto& label = std::any_cast<const Value&>(n.object);
        TextAnnotationDataManager::defaultManager().setName(
            label["name"].asString(), {static_cast<int32_t>(label["x"].asInt()), static_cast<int32_t>(label["y"].asInt())});
      });
  placeCardObserver_ = center.addMainThreadObserver(kGVShowPOIMiniDetailNotification, [](const Notification& n) {
    const auto& marker = std::any_cast<const std::shared_ptr<GVAnnotationView>&>(n.object);
    GVCalloutView::defaultCalloutView()->setOwner(marker.get());
  });
  mapTapObserver_ = center.addMainThreadObserver(kGVMapViewDidSingleTapNotification, [](const Notification& n) {
    // True leaves the callouts open; only false goes on to close them.
    if (std::any_cast<bool>(n.object)) return;
    // Asks for the existing callout, which may be null when there is nothing to close.
    if (auto* callout = GVCalloutView::existingCalloutView()) callout->clear();
    if (auto* mini = GVMiniCalloutView::existingCalloutView()) mini->doClear();
  });
}

void DemoHomeViewController::viewWillAppear(bool) {
  // Undoes the lock set by viewDidDisappear. The link was left running there, so on a return
  // startDisplayLink usually finds it and does nothing.
  if (mapView_) mapView_->setLockDrawing(false);
  startDisplayLink();
}

// Covered by another screen: the link keeps stepping the map, which draws nothing meanwhile.
void DemoHomeViewController::viewDidDisappear(bool) {
  if (mapView_) mapView_->setLockDrawing(true);
}

void DemoHomeViewController::loadView() {
  const Rect frame = Screen::mainScreen().applicationFrame();
  auto view = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
  view->setBackgroundColor(Color::rgb255(235, 235, 241));
  setView(view);

  const Rect mapFrame(0, 0, frame.width(), kMapHeight);
  // A null result leads to the else branch, so a screen has either a map or the note, never both.
  mapView_ = GVMapView::create(mapFrame, this, mapRoot_);
  if (mapView_) {
    // The constants are degrees, longitude first; the map takes client points, hence the
    // conversion.
    mapView_->setCenterCoordinate(CoordinateTransformer::coordinateToClientPoint({kLongitude, kLatitude}), kLevel,
                                  false, true);
    mapView_->setShowTraffic(true);
    mapView_->setShowsUserLocation(true);
    mapView_->startTrafficUpdates(TrafficDataManager::defaultManager());
    TrafficDataManager::defaultManager()->setOn(true);
    view->addSubview(mapView_);
    mapView_->addScaleViewToView(*mapView_);
    locationOverlay_ = LocationOverlay::create(*mapView_);
    labelOverlay_ = std::make_shared<GVTextAnnotationOverlay>();
    mapView_->addOverlay(labelOverlay_);
    observeMapTaps();
    searchEntry_ = std::make_shared<DemoSearchEntry>(*mapView_);
    searchEntry_->start();
    view->addSubview(searchEntry_->field());

    locationButton_ = std::make_shared<GVLocationButton>(Rect(0, 0, 40, 40));
    locationButton_->setBackgroundColor(Color::white(1, 0.92));
    locationButton_->layer().setCornerRadius(6);
    locationButton_->layer().setBorderWidth(0.5);
    locationButton_->layer().setBorderColor(Color::white(0.6));
    locationButton_->setImage(imageNamed(locationButtonImageName(0)), ControlStateNormal);
    // The button's handler holds the screen weakly, so a tap after the screen has gone is ignored
    // and the button does not keep its own screen alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    locationButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
      if (auto self = std::static_pointer_cast<DemoHomeViewController>(weak.lock())) self->handleLocationButton();
    });
    view->addSubview(locationButton_);
    // The image follows the map's notification rather than the tap in handleLocationButton, so a
    // mode changed by other means shows on the button as well.
    trackingModeObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
        kGVUserTrackingModeDidChangeNotification, [this](const Notification& n) {
          const auto& modes = std::any_cast<const Value&>(n.object);
          locationButton_->setImage(imageNamed(locationButtonImageName(static_cast<int>(modes["newUserTrackingMode"].asInt()))),
                                    ControlStateNormal);
        });
  } else {
    note_ = std::make_shared<Label>(mapFrame);
    note_->setText("OpenGL ES is not available: the map cannot be shown");
    note_->setTextAlignment(TextAlignment::Center);
    note_->setNumberOfLines(0);
    view->addSubview(note_);
  }

  // Created without a frame, like the table below; viewDidLayoutSubviews gives both their places.
  status_ = std::make_shared<Label>();
  status_->setFont(Font::systemFont(13));
  status_->setTextColor(Color::white(0.3));
  status_->setTextAlignment(TextAlignment::Center);
  view->addSubview(status_);
  updateStatus();

  // Rows appear in the order added, and the layout reads count() to size the map, so a further
  // action makes the map smaller on short screens.
  actions_ = std::make_shared<DemoActionList>();
  actions_->add({"放大  Zoom in", false, [this] {
                   if (mapView_) mapView_->handleMapZoom(true);
                   updateStatus();
                 }});
  actions_->add({"缩小  Zoom out", false, [this] {
                   if (mapView_) mapView_->handleMapZoom(false);
                   updateStatus();
                 }});
  actions_->add({"Show a message", false, [this] {
                   // toast_ is created at the end of loadView; the closure reads it only at the
                   // tap. The counter goes up first, so the first message is number 1.
                   toast_->showInView(*this->view(), "你好！ Message " + std::to_string(++messagesShown_),
                                      kToastSeconds);
                 }});
  actions_->add({"Details", true, [this] {
                   if (NavigationController* navigation = navigationController()) {
                     navigation->pushViewController(std::make_shared<DemoDetailsViewController>(), true);
                   }
                 }});
  actions_->add({"控件  Widgets", true, [this] {
                   if (NavigationController* navigation = navigationController()) {
                     navigation->pushViewController(std::make_shared<WidgetGalleryViewController>(), true);
                   }
                 }});
  table_ = std::make_shared<TableView>(Rect(), TableViewStyle::Plain);
  table_->setRowHeight(kRowHeight);
  // One object serves as both data source and delegate, so the row shown and the action run come
  // from the same list.
  table_->setDataSource(actions_);
  table_->setDelegate(actions_);
  table_->setBackgroundColor(Color::whiteColor());
  view->addSubview(table_);
  toast_ = std::make_shared<DemoToastView>();
}

void DemoHomeViewController::viewDidLayoutSubviews() {
  const Rect area = view()->bounds();
  // The map gives way on the shorter screen so that every action stays in view.
  const double rows = static_cast<double>(actions_->count()) * kRowHeight;
  // The 36 is the status strip between map and table. Five actions take 220: an area 460 high
  // leaves 204 for the map, one of 548 would leave 292 and is held to 250, and one of 300 would
  // leave 44 and is raised to 120, so the table gets the remaining 144, less than its rows need.
  const double mapHeight = std::clamp(area.height() - 36 - rows, 120.0, kMapHeight);
  if (mapView_) {
    mapView_->setFrame(Rect(0, 0, area.width(), mapHeight));
    mapView_->adjustScaleViewPosY(static_cast<int>(mapHeight) - 4, 0);
  }
  // Keeps the button 10 in from the map's right and bottom edges: at width 320 and map height 250
  // it covers 270 to 310 across and 200 to 240 down.
  if (locationButton_) locationButton_->setFrame(Rect(area.width() - 50, mapHeight - 50, 40, 40));
  if (searchEntry_) searchEntry_->field()->setFrame(Rect(8, 8, area.width() - 16, 32));
  if (note_) note_->setFrame(Rect(0, 0, area.width(), mapHeight));
  status_->setFrame(Rect(0, mapHeight + 4, area.width(), 24));
  const double top = mapHeight + 36;
  table_->setFrame(Rect(0, top, area.width(), std::max(0.0, area.height() - top)));
}

void DemoHomeViewController::updateStatus() {
  if (!status_ || !mapView_) return;
  const std::string city = mapView_->currentCity();
  char text[160];
  // With no city the text is just "Level 15"; otherwise a comma and the name follow. snprintf cuts
  // the text to the buffer, terminator included.
  std::snprintf(text, sizeof text, "Level %d%s%s", mapView_->scale(), city.empty() ? "" : ", ", city.c_str());
  status_->setText(text);
}
