/*
 * Swaps a navigation stack between the map screen alone and the map with other screens above it,
 * hiding the swap behind a sliding snapshot. Both directions take the picture first, change the
 * stack without animation, and then animate the frames. The push parks the removed screens with
 * the registered map screen; the pop puts them back from there and empties that list. With no
 * registered screen alive, both return before touching the stack.
 */
#include "core/ui/reverse_animated.hpp"

#include "core/gv_device.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/ui/animation_curve.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/view.hpp"

namespace {

std::weak_ptr<ReverseAnimatedMapScreen>& registeredScreen() {
  static platform::NeverDestroyed<std::weak_ptr<ReverseAnimatedMapScreen>> screen;
  return *screen;
}

// How far left the covered picture sits when the other one covers it.
double coveredOffset(double width, const GVDevice* device) {
  // A width of 300 gives -100 in the iOS 7 look and -300 otherwise.
  const bool iOS7 = device ? device->isIOS7() : GVDevice::currentDevice()->isIOS7();
  return iOS7 ? -width / 3 : -width;
}

}  // namespace

void ReverseAnimated::setMapScreen(std::weak_ptr<ReverseAnimatedMapScreen> screen) {
  platform::assertMainThread("ReverseAnimated::setMapScreen");
  registeredScreen() = std::move(screen);
}

std::shared_ptr<ReverseAnimatedMapScreen> ReverseAnimated::mapScreen() { return registeredScreen().lock(); }

std::shared_ptr<platform::ImageView> ReverseAnimated::snapshotImageView(platform::NavigationController& navigation) {
  auto view = navigation.view();
  return std::make_shared<platform::ImageView>(platform::Renderer::snapshot(*view, 0, true));
}

void ReverseAnimated::pushMapViewControllerAnimated(platform::NavigationController& navigation, bool animated,
                                                    const GVDevice* device) {
  platform::assertMainThread("ReverseAnimated::pushMapViewControllerAnimated");
  auto screen = mapScreen();
  if (!screen) return;
  // Taken before the stack changes, because it must show the screen being left.
  auto snapshot = snapshotImageView(navigation);
  auto map = screen->mapViewController();
  const auto& controllers = navigation.viewControllers();
  std::vector<std::shared_ptr<platform::ViewController>> above;
  // Skips the bottom controller, whose place the map takes: [map, A, B] parks A and B.
  if (!controllers.empty()) above.assign(controllers.begin() + 1, controllers.end());
  screen->setStackedViewControllers(std::move(above));
  navigation.setViewControllers({map}, false);
  if (!animated) return;

  auto navigationView = navigation.view();
  const platform::Rect bounds = navigationView->bounds();
  const double width = bounds.width();
  auto mapView = map->view();
  mapView->setFrame(platform::Rect(width, 0, width, mapView->frame().height()));
  snapshot->setFrame(bounds);
  // Index 0 puts the picture behind the map. With a width of 300, the map moves from x = 300 to 0
  // while the picture moves from 0 to the covered offset.
  navigationView->insertSubview(snapshot, 0);
  const double snapshotEnd = coveredOffset(width, device);
  // The completion holds its own reference to the picture, which keeps it alive until it is
  // removed.
  platform::View::animateWithDuration(
      kSlideSeconds, 0, platform::AnimationOptionCurveEaseOut,
      [&] {
        mapView->setFrame(platform::Rect(0, 0, width, mapView->frame().height()));
        snapshot->setFrame(bounds.offsetBy(snapshotEnd, 0));
      },
      [snapshot](bool) { snapshot->removeFromSuperview(); });
}

void ReverseAnimated::popMapViewControllerAnimated(platform::NavigationController& navigation, bool animated,
                                                   const GVDevice* device) {
  platform::assertMainThread("ReverseAnimated::popMapViewControllerAnimated");
  auto screen = mapScreen();
  if (!screen) return;
  auto snapshot = snapshotImageView(navigation);
  std::vector<std::shared_ptr<platform::ViewController>> controllers{screen->mapViewController()};
  for (auto& stacked : screen->stackedViewControllers()) controllers.push_back(stacked);
  navigation.setViewControllers(std::move(controllers), false);
  // Cleared only after the screens were copied into the new stack. A second pop without a push in
  // between would therefore leave the map alone on the stack.
  screen->setStackedViewControllers({});
  if (!animated) return;

  auto navigationView = navigation.view();
  const platform::Rect bounds = navigationView->bounds();
  const double width = bounds.width();
  auto topView = navigation.topViewController()->view();
  // The mirror of the push: the restored top screen starts at the covered offset and returns to 0.
  // If nothing was parked, the top screen is the map itself.
  topView->setFrame(platform::Rect(coveredOffset(width, device), 0, width, topView->frame().height()));
  snapshot->setFrame(bounds);
  // Added last, so the picture lies over the restored screen and uncovers it while sliding out to
  // the right.
  navigationView->addSubview(snapshot);
  platform::View::animateWithDuration(
      kSlideSeconds, 0, platform::AnimationOptionCurveEaseOut,
      [&] {
        topView->setFrame(platform::Rect(0, 0, width, topView->frame().height()));
        snapshot->setFrame(bounds.offsetBy(width, 0));
      },
      [snapshot](bool) { snapshot->removeFromSuperview(); });
}
