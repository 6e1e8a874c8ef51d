#pragma once
// The main map screen as the taxi screen reaches it: the view that hosts the taxi views, its
// navigation stack, and the few moves of its UI-mode stack the taxi flow makes. The app's launch
// plugs the main screen in. Main thread only.
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/view.hpp"

class TaxiHostScreen {
 public:
  virtual ~TaxiHostScreen() = default;
  virtual platform::View& hostView() = 0;
  virtual platform::NavigationController* hostNavigationController() = 0;
  // Back to the plain map: every other panel closed.
  virtual void closeOtherUI() = 0;
  virtual void setUiMode(int mode) = 0;
  // The stacked screens come back over the map.
  virtual void popMapViewControllerAnimated(bool animated) = 0;
  // The panel docked at the bottom changed: the map's controls are laid out again above it.
  virtual void dockedPanelDidChange() = 0;
};
