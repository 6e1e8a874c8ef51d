#include "app/launcher/demo/demo_home_view_controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/launcher/demo/demo_details_view_controller.hpp"
#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/screen.hpp"

using namespace platform;

DemoHomeViewController::DemoHomeViewController(std::shared_ptr<const DemoMapPicture> picture)
    : picture_(std::move(picture)) {
  setTitle("vurnmap");
}

DemoHomeViewController::~DemoHomeViewController() = default;

void DemoHomeViewController::loadView() {
  const Rect frame = Screen::mainScreen().applicationFrame();
  auto view = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
  view->setBackgroundColor(Color::rgb255(235, 235, 241));
  setView(view);

  mapView_ = std::make_shared<DemoMapView>(Rect(0, 0, frame.width(), kMapHeight), picture_);
  mapView_->installGestures();
  mapView_->setChangeHandler([this] { updateStatus(); });
  view->addSubview(mapView_);

  status_ = std::make_shared<Label>();
  status_->setFont(Font::systemFont(13));
  status_->setTextColor(Color::white(0.3));
  status_->setTextAlignment(TextAlignment::Center);
  view->addSubview(status_);
  updateStatus();

  actions_ = std::make_shared<DemoActionList>();
  actions_->add({"放大  Zoom in", false, [this] {
                   mapView_->setZoom(mapView_->zoom() * 1.25);
                   updateStatus();
                 }});
  actions_->add({"缩小  Zoom out", false, [this] {
                   mapView_->setZoom(mapView_->zoom() / 1.25);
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
  mapView_->setFrame(Rect(0, 0, area.width(), mapHeight));
  status_->setFrame(Rect(0, mapHeight + 4, area.width(), 24));
  const double top = mapHeight + 36;
  table_->setFrame(Rect(0, top, area.width(), std::max(0.0, area.height() - top)));
}

void DemoHomeViewController::updateStatus() {
  char text[96];
  std::snprintf(text, sizeof text, "Zoom %.2f×, turned %.0f°", mapView_->zoom(),
                mapView_->rotationRadians() * 180 / M_PI);
  status_->setText(text);
}
