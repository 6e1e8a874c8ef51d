/*
 * Gives access to the one main screen and works out the area under the status bar.
 */
#include "platform/ui/screen.hpp"

#include "platform/foundation/never_destroyed.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/application.hpp"

namespace platform {

Screen& Screen::mainScreen() {
  static NeverDestroyed<Screen> screen;
  return *screen;
}

double Screen::scale() const { return mainScreenScale(); }
void Screen::setScale(double scale) { setMainScreenScale(scale); }

Rect Screen::applicationFrame() const {
  Rect status = Application::sharedApplication().statusBarFrame();
  // A bar 20 points high on a 320 by 568 screen leaves 320 by 548 from y 20.
  return Rect(bounds_.origin.x, bounds_.origin.y + status.height(), bounds_.width(), bounds_.height() - status.height());
}

}  // namespace platform
