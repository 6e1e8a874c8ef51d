/*
 * Shows a route in a card below a navigation bar. The route may be set before or after the view
 * loads: setRoute keeps it in route_, and viewDidLoad hands it to the card it has just made.
 */
#include "route/navigation/route_detail_in_navigation_view_controller.hpp"

using namespace platform;

void RouteDetailInNavigationViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(Color::white(0.95));
  setView(root);
}

void RouteDetailInNavigationViewController::viewDidLoad() {
  View& root = *view();
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The weak pointer is checked before the controller is used, since the handler may outlive it.
  navigationBar_->setBackBarButtonItem("返回", this, [this, weak](Control&, const Event*) {
    if (weak.lock()) handleBackButton();
  });
  navigationBar_->setTitle("导航详情");
  card_ = std::make_shared<CarRouteDetailHeaderViewController>();
  const Rect bounds = root.bounds();
  card_->view()->setFrame(Rect(0, GVNavigationBar::kHeight, bounds.width(), bounds.height() - GVNavigationBar::kHeight));
  card_->view()->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root.addSubview(card_->view());
  if (route_) card_->setRoute(route_);
}

void RouteDetailInNavigationViewController::setRoute(std::shared_ptr<JsonRoute> route) {
  if (route_ != route) route_ = std::move(route);
  if (isViewLoaded() && card_) card_->setRoute(route_);
}

void RouteDetailInNavigationViewController::changeCurrentCardViewController() {
  if (card_) card_->changeCurrentCardViewController();
}

void RouteDetailInNavigationViewController::handleBackButton() {
  // Only the view leaves the screen; route_ and card_ stay, so the controller can be shown again.
  if (isViewLoaded()) view()->removeFromSuperview();
}
