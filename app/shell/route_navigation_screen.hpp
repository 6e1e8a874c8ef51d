#pragma once
// The car navigation that the main screen hosts: the route feature plugs it in at launch
// (BaseViewController::setRouteNavigationScreen); without it the route card's start button only
// logs that navigation is missing. Main thread only.
#include <memory>
#include <optional>

#include "map/view/gv_rect.hpp"
#include "platform/ui/ui_types.hpp"
#include "platform/ui/view.hpp"

class GVOverlay;

class RouteNavigationScreen {
 public:
  virtual ~RouteNavigationScreen() = default;
  // The route card's start button: the driving notice first when it is due (over `host`), then
  // the start, which puts the main screen into navigation mode.
  virtual void startNavigation(platform::View& host) = 0;
  // The guidance view laid over the map in navigation mode.
  virtual std::shared_ptr<platform::View> guidanceView() = 0;
  virtual void layoutViewForOrientation(platform::InterfaceOrientation orientation) = 0;
  virtual void hideEnlargementViewAnimated(bool animated) = 0;
  virtual bool isNavigating() const = 0;
  // Ends guidance; with `forceStopVoice` speech stops now rather than after the last prompt.
  virtual void cancelNavigation(bool forceStopVoice) = 0;
  // The map rectangle of the route being driven; nothing without one.
  virtual std::optional<GVRect> routeMapRect() const = 0;
  // The step list of the route being driven over `host`, and its removal.
  virtual void showStepList(platform::View& host) = 0;
  virtual void removeStepList() = 0;
  // The start and end markers of the route being driven, added to the map with the other overlays.
  virtual std::shared_ptr<GVOverlay> guidanceOverlay() = 0;
  // The app leaving the foreground: guidance goes on by voice (its notice spoken once per
  // navigation) and true, or speech stays silent in the background and false.
  virtual bool enterBackground() = 0;
  // Back in the foreground: the current prompt is spoken again at the next fix while navigating.
  virtual void enterForeground() = 0;
};
