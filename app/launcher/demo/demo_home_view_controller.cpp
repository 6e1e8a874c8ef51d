#include "app/launcher/demo/demo_home_view_controller.hpp"

#include <cmath>
#include <cstdio>

#include "app/launcher/demo/demo_details_view_controller.hpp"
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

  addAction("放大  Zoom in", [this] {
    mapView_->setZoom(mapView_->zoom() * 1.25);
    updateStatus();
  });
  addAction("缩小  Zoom out", [this] {
    mapView_->setZoom(mapView_->zoom() / 1.25);
    updateStatus();
  });
  addAction("Show a message", [this] {
    toast_->showInView(*this->view(), "你好！ Message " + std::to_string(++messagesShown_), kToastSeconds);
  });
  addAction("Details", [this] {
    if (NavigationController* navigation = navigationController()) {
      navigation->pushViewController(std::make_shared<DemoDetailsViewController>(), true);
    }
  });
  toast_ = std::make_shared<DemoToastView>();
}

void DemoHomeViewController::addAction(const std::string& title, std::function<void()> action) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(Color::rgb255(0, 122, 255), ControlStateNormal);
  button->setTitleColor(Color::rgb255(0, 70, 160), ControlStateHighlighted);
  button->setBackgroundColor(Color::whiteColor());
  button->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  button->setContentEdgeInsets(EdgeInsets{0, 16, 0, 16});
  button->addTarget(this, ControlEventTouchUpInside, [action = std::move(action)](Control&, const Event*) { action(); });
  view()->addSubview(button);
  buttons_.push_back(std::move(button));
}

void DemoHomeViewController::viewDidLayoutSubviews() {
  const Rect area = view()->bounds();
  mapView_->setFrame(Rect(0, 0, area.width(), kMapHeight));
  status_->setFrame(Rect(0, kMapHeight + 4, area.width(), 24));
  double y = kMapHeight + 36;
  for (const auto& button : buttons_) {
    // Rows one point apart, like a grouped list's separators.
    button->setFrame(Rect(0, y, area.width(), kRowHeight));
    y += kRowHeight + 1;
  }
}

void DemoHomeViewController::updateStatus() {
  char text[96];
  std::snprintf(text, sizeof text, "Zoom %.2f×, turned %.0f°", mapView_->zoom(),
                mapView_->rotationRadians() * 180 / M_PI);
  status_->setText(text);
}
