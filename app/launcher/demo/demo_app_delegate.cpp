/*
 * Builds the window around a navigation controller with the map screen at its root, then pauses
 * and resumes that screen's map as the application leaves and returns. The background and
 * foreground calls do nothing until the screen's view and map both exist.
 */
#include "app/launcher/demo/demo_app_delegate.hpp"

#include <string>

#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/log.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

bool DemoAppDelegate::applicationDidFinishLaunchingWithOptions(Application&, const Value&) {
  window_ = std::make_shared<Window>();
  home_ = std::make_shared<DemoHomeViewController>((Bundle::main().resourcePath() / "map").string() + "/");
  navigation_ = std::make_shared<NavigationController>(home_);
  // The weak pointer keeps the provider from holding the navigation controller alive; once that is
  // gone the provider returns null.
  GVToastView::setFrameControllerProvider([navigation = std::weak_ptr<NavigationController>(navigation_)] {
    return navigation.lock().get();
  });
  if (WidgetGalleryViewController::isGalleryName(initialGallery_)) {
    navigation_->pushViewController(std::make_shared<WidgetGalleryViewController>(), false);
  }
  window_->setRootViewController(navigation_);
  window_->makeKeyAndVisible();
  return true;
}

// In the background the map stops its textures thread and lets go of its drawing buffers.
void DemoAppDelegate::applicationDidEnterBackground(Application&) {
  if (!home_ || !home_->isViewLoaded() || !home_->mapView()) return;
  // The link stops first, so it no longer steps the map when the buffers go.
  home_->stopDisplayLink();
  home_->mapView()->hibernate(false);
}

void DemoAppDelegate::applicationWillEnterForeground(Application&) {
  if (!home_ || !home_->isViewLoaded() || !home_->mapView()) return;
  home_->startDisplayLink();
  TrafficDataManager::defaultManager()->setForceUpdate(true);
}
