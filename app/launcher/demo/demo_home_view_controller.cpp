#include "app/launcher/demo/demo_home_view_controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/launcher/demo/demo_details_view_controller.hpp"
#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "core/coordinate_transformer.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

DemoHomeViewController::DemoHomeViewController(std::string mapRoot) : mapRoot_(std::move(mapRoot)) {
  setTitle("vurnmap");
}

DemoHomeViewController::~DemoHomeViewController() { stopDisplayLink(); }

void DemoHomeViewController::startDisplayLink() {
  if (!mapView_ || displayLink_) return;
  std::weak_ptr<GVMapView> weak = mapView_;
  displayLink_ = DisplayLink::create([weak](DisplayLink& link) {
    if (auto map = weak.lock()) map->animationLoop(link.timestamp(), true);
  });
  mapView_->setFirstDrawing(true);
  displayLink_->addToRunLoop(RunLoop::main());
}

void DemoHomeViewController::stopDisplayLink() {
  if (!displayLink_) return;
  displayLink_->invalidate();
  displayLink_.reset();
}

void DemoHomeViewController::mapViewDidUpdateUserLocation(GVMapView& view, const GVUserLocation& location) {
  if (centredOnUser_) return;
  centredOnUser_ = true;
  view.setCenterCoordinate(location.mapPoint(), false);
}

void DemoHomeViewController::viewWillAppear(bool) {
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
  mapView_ = GVMapView::create(mapFrame, this, mapRoot_);
  if (mapView_) {
    mapView_->setCenterCoordinate(CoordinateTransformer::coordinateToClientPoint({kLongitude, kLatitude}), kLevel,
                                  false, true);
    mapView_->setShowTraffic(true);
    mapView_->setShowsUserLocation(true);
    mapView_->startTrafficUpdates(TrafficDataManager::defaultManager());
    TrafficDataManager::defaultManager()->setOn(true);
    view->addSubview(mapView_);
  } else {
    note_ = std::make_shared<Label>(mapFrame);
    note_->setText("OpenGL ES is not available: the map cannot be shown");
    note_->setTextAlignment(TextAlignment::Center);
    note_->setNumberOfLines(0);
    view->addSubview(note_);
  }

  status_ = std::make_shared<Label>();
  status_->setFont(Font::systemFont(13));
  status_->setTextColor(Color::white(0.3));
  status_->setTextAlignment(TextAlignment::Center);
  view->addSubview(status_);
  updateStatus();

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
  const double mapHeight = std::clamp(area.height() - 36 - rows, 120.0, kMapHeight);
  if (mapView_) mapView_->setFrame(Rect(0, 0, area.width(), mapHeight));
  if (note_) note_->setFrame(Rect(0, 0, area.width(), mapHeight));
  status_->setFrame(Rect(0, mapHeight + 4, area.width(), 24));
  const double top = mapHeight + 36;
  table_->setFrame(Rect(0, top, area.width(), std::max(0.0, area.height() - top)));
}

void DemoHomeViewController::updateStatus() {
  if (!status_ || !mapView_) return;
  const std::string city = mapView_->currentCity();
  char text[160];
  std::snprintf(text, sizeof text, "Level %d%s%s", mapView_->scale(), city.empty() ? "" : ", ", city.c_str());
  status_->setText(text);
}
