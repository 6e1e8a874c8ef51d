#include "app/launcher/demo/demo_app_delegate.hpp"

#include <string>

#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/log.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

bool DemoAppDelegate::applicationDidFinishLaunchingWithOptions(Application&, const Value&) {
  std::string error;
  std::shared_ptr<const DemoMapPicture> picture;
  if (auto drawn = renderDemoMapPicture(Bundle::main().resourcePath() / "map", kMapLevel, kMapTilesAcross, &error)) {
    picture = std::make_shared<const DemoMapPicture>(std::move(*drawn));
  } else {
    log(LogLevel::Warning, "demo", error);
  }
  window_ = std::make_shared<Window>();
  home_ = std::make_shared<DemoHomeViewController>(picture);
  navigation_ = std::make_shared<NavigationController>(home_);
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

void DemoAppDelegate::applicationDidEnterBackground(Application&) {
  // The drawing buffers are let go while nobody sees them, as the map does.
  if (home_ && home_->isViewLoaded()) home_->mapView()->deleteDrawable();
}

void DemoAppDelegate::applicationWillEnterForeground(Application&) {
  if (home_ && home_->isViewLoaded()) home_->mapView()->redraw();
}
