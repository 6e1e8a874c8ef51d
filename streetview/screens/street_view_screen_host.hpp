#pragma once
// What the street-view screens ask of the application around them: the main map's drawing (given
// up while street view shows, and taken back), the root navigation controller, the route search
// screen, counts with a value, and the share picker. The launch plugs each in; a missing one is
// logged when it is needed and the screen goes on without it.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/image.hpp"

#include "core/place/gv_point_info.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view_controller.hpp"

// A share as the share picker asks about it (GVShareViewControllerDelegate): per channel the
// title, text, link and picture, then the channel chosen and how the share ended.
class StreetViewShareAnswers {
 public:
  virtual ~StreetViewShareAnswers() = default;
  virtual std::string shareViewControllerTitleForChannel(std::string_view channel) const = 0;
  virtual std::string shareViewControllerTextForChannel(std::string_view channel) const = 0;
  virtual std::string shareViewControllerUrlForChannel(std::string_view channel) const = 0;
  virtual std::shared_ptr<const platform::Image> shareViewControllerImageForChannel(std::string_view channel) const = 0;
  virtual void shareViewControllerDidPickupChannel(std::string_view) {}
  virtual void shareViewControllerDidFinishWithType(int) {}
};

struct StreetViewScreenHost {
  // closeBaseViewOpenGLResource: the map stops drawing and hibernates.
  std::function<void()> closeMapDrawing;
  // openBaseViewOpenGLResource: the map takes its drawing back (and runs a held street-view link).
  std::function<void()> openMapDrawing;
  // The drawing context current on the main thread once the map gave it up.
  std::function<std::shared_ptr<platform::GLContext>()> mapDrawingContext;
  // The root navigation controller (the app delegate's frameController).
  std::function<platform::NavigationController*()> frameController;
  // The route search screen with its end point set.
  std::function<std::shared_ptr<platform::ViewController>(std::shared_ptr<GVPointInfo> end)> routeSearchScreen;
  // Adds `count` to a usage-statistics key (accumulate:count:).
  std::function<void(std::string_view key, int64_t count)> accumulateCount;
  // Starts the share picker over `presenting` for a share; it answers the session's questions
  // and reports the end through it. None: sharing is not in this build.
  std::function<void(platform::ViewController& presenting, std::shared_ptr<StreetViewShareAnswers> answers)> sharePicker;

  static StreetViewScreenHost& shared();
};
