/*
 * Keeps one ordered list of short phrases: a command to the screen appends its phrase, and so does
 * a watched notification while the object lives. Queries append nothing and answer from public
 * fields that a test sets beforehand. A few commands also store their argument in those fields, so
 * a mode that writes a value and asks for it later gets its own value back. A test presets the
 * fields, drives a mode switch, then calls take() and compares the phrases one by one, which makes
 * both wording and order part of the expected tables.
 */
#pragma once
// A stand-in for the main map screen that writes down every switch the UI modes make, in order,
// together with the notifications posted meanwhile, so tests compare them with the tables of the
// modes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/base_view_ui_mode.hpp"
#include "app/shell/ui_mode_screen.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/notification_center.hpp"
#include "route/results/route_search_result_overlay.hpp"

class RecordingUIModeScreen : public UIModeScreen {
 public:
  // The observers capture this, so the object has to stay at one address while they are
  // registered; a copied or moved recorder would still log into the first one. They listen on the
  // shared default center, so a posting from any code lands in the log, not just one made by the
  // mode under test.
  RecordingUIModeScreen() {
    // A braced list in a range-for needs a single element type, hence the explicit string_view
    // around two of the names.
    for (std::string_view name :
         {GVHandleBaseViewUIUpdateNotification, GVShowPopSettingButtonInMainNotification,
          std::string_view(kGVRouteOverlayNotification), GVHideRouteMiniDetailNotification,
          std::string_view(kGVResetPOIMiniDetailNotification), GVHandleSetZoomViewAlphaNotification,
          GVWipeUpAllAnnotationsNotification}) {
      // The entry is "post ", the name and the object's text: a name N posted with a true Value
      // gives "post N YES".
      observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, [this](const platform::Notification& n) { log.push_back("post " + n.name + objectText(n)); }));
    }
  }

  // The entries written since the last call.
  std::vector<std::string> take() { return std::exchange(log, {}); }

  void cancelPendingWork() override { log.push_back("cancel pending work"); }
  bool isViewLoaded() override { return viewLoaded; }
  // The flag is set before onLoad runs, so a callback that asks isViewLoaded() gets true, and
  // whatever it triggers is logged after "load view".
  void loadViewForModeChange() override {
    log.push_back("load view");
    viewLoaded = true;
    if (onLoad) onLoad();
  }
  KXFrameUINavigationController* frameController() override { return frame; }
  std::optional<UIModeMapPosition> mapPosition() override { return position; }
  // The position is kept as well as logged, so a mode that saves the map's place and restores it
  // later works on real values.
  void setMapPosition(const UIModeMapPosition& p) override {
    log.push_back("map to " + std::to_string(p.centerMapPoint.x) + "," + std::to_string(p.centerMapPoint.y) +
                  " scale " + std::to_string(p.scale));
    position = p;
  }
  std::shared_ptr<GVAnnotation> placeCardAnnotation() override { return annotation; }
  int32_t placeCardState() override { return cardState; }
  // Only the state goes into the log. To check which annotation was refocused, compare the
  // annotation field, which takes the pointer as given, null included.
  void refocusAnnotation(const std::shared_ptr<GVAnnotation>& a, int32_t state) override {
    log.push_back("refocus card state " + std::to_string(state));
    annotation = a;
    cardState = state;
  }

  void setToolBarGroupHidden(bool hidden) override { log.push_back(hidden ? "toolbar hidden" : "toolbar shown"); }
  void hidePopSettingView() override { log.push_back("pop settings hidden"); }
  void setSearchOverlaysHidden(bool h) override { log.push_back(h ? "search overlays hidden" : "search overlays shown"); }
  void setReversePointOverlayHidden(bool h) override { log.push_back(h ? "reverse point hidden" : "reverse point shown"); }
  void setRouteOverlayHidden(bool h) override { log.push_back(h ? "route overlay hidden" : "route overlay shown"); }
  void setRouteGuidanceOverlayHidden(bool h) override { log.push_back(h ? "guidance hidden" : "guidance shown"); }
  void setTaxiOverlayHidden(bool h) override { log.push_back(h ? "taxi overlay hidden" : "taxi overlay shown"); }
  // The cast drops the fraction, so 64.5 is logged as "header 64"; the traffic button's y below is
  // cut the same way.
  void setExtraHeaderHeight(double height) override { log.push_back("header " + std::to_string(int(height))); }
  void setClickAnnotationEnabled(bool on) override { log.push_back(on ? "label taps on" : "label taps off"); }
  void clearCallouts() override { log.push_back("callouts cleared"); }
  void setTrafficButtonOriginY(double y) override { log.push_back("traffic button y " + std::to_string(int(y))); }
  void setTrafficButtonHidden(bool h) override { log.push_back(h ? "traffic button hidden" : "traffic button shown"); }
  void updateTrafficButton() override { log.push_back("traffic button updated"); }

  void setUserTrackingMode(int mode) override { log.push_back("tracking " + std::to_string(mode)); }
  void stopTrackingLocation() override { log.push_back("stop tracking"); }
  void setFollowUserLocationEnabled(bool on) override { log.push_back(on ? "following on" : "following off"); }
  void setMapMode(int mode) override { log.push_back("map mode " + std::to_string(mode)); }
  void setSateliteMode(bool on) override { log.push_back(on ? "satellite on" : "satellite off"); }
  void flattenMapAnimated() override { log.push_back("flatten map"); }
  void setCenterMoveDownFlag(bool on) override { log.push_back(on ? "centre down" : "centre up"); }

  void parkSearchBar() override { log.push_back("park search bar"); }
  void hideSearchBar() override { log.push_back("hide search bar"); }
  bool isFromCircum() override { return fromCircum; }
  // Unlike most on/off switches here, this one is stored, because isFromCircum() has to report it
  // back.
  void setIsFromCircum(bool value) override {
    log.push_back(value ? "from circum" : "not from circum");
    fromCircum = value;
  }
  void showViewInTableBar() override { log.push_back("show tab area"); }
  void hideViewInTableBar() override { log.push_back("hide tab area"); }

  void showRouteTitleBarAndCard() override { log.push_back("route title bar and card in place"); }
  void showRouteCard() override { log.push_back("route card shown"); }
  void removeRouteTitleBar() override { log.push_back("route title bar removed"); }
  void setNavigationButtonHidden(bool h) override { log.push_back(h ? "navigation button hidden" : "navigation button shown"); }

  void setLocationShareButtonHidden(bool h) override { log.push_back(h ? "share button hidden" : "share button shown"); }
  void showLocationShareMap() override { log.push_back("share map in place"); }
  void removeLocationShareMap() override { log.push_back("share map removed"); }
  bool isLocationShareFriendWithoutClient() override { return friendWithoutClient; }

  void attachCurrentRoadDisplay() override { log.push_back("current road to guidance"); }
  void doRouteNavViewShowAnimation() override { log.push_back("guidance view in"); }
  void doRouteNavHideAnimation() override { log.push_back("guidance view out"); }
  void dismissNavigationActionSheet() override { log.push_back("navigation menu dismissed"); }
  void cancelNavigationSession() override { log.push_back("navigation cancelled"); }
  void removeRouteDetailInNavigationView() override { log.push_back("step list removed"); }

  void showPointPicker() override { log.push_back("picker in place"); }
  void removePointPicker() override { log.push_back("picker removed"); }
  void showRouteMapController() override { log.push_back("route pager in place"); }
  void removeRouteMapController() override { log.push_back("route pager removed"); }
  void showQuitPreviewButton() override { log.push_back("quit preview shown"); }
  void hideQuitPreviewButton() override { log.push_back("quit preview hidden"); }
  void showSearchAroundBar() override { log.push_back("around bar in place"); }
  void removeSearchAroundBar() override { log.push_back("around bar removed"); }
  void setPlaceCardBelowSearchAroundBar(bool below) override {
    log.push_back(below ? "card below around bar" : "card over the map");
  }

  UIModeTaxiOrderState taxiOrderState() override { return taxi; }
  // Logs the type alone; taxiOrderState() keeps answering with what the test put in taxi.
  void setTaxiUIType(int type) override { log.push_back("taxi type " + std::to_string(type)); }
  void submitTaxiServiceCheckNetRequest() override { log.push_back("taxi service check"); }

  std::vector<std::string> log;
  // Starts true, so a test of the not yet loaded screen must set it to false first.
  bool viewLoaded = true;
  std::function<void()> onLoad;
  // Not owned: the test keeps the controller alive for as long as a mode may ask for it. Null
  // unless set.
  KXFrameUINavigationController* frame = nullptr;
  // Empty until a test or setMapPosition fills it, which stands for a screen with no map position
  // to give.
  std::optional<UIModeMapPosition> position;
  std::shared_ptr<GVAnnotation> annotation;
  int32_t cardState = 0;
  bool fromCircum = false;
  bool friendWithoutClient = false;
  UIModeTaxiOrderState taxi;

 private:
  // The pointer form of any_cast yields null instead of throwing, so a posting with no object, or
  // with one that is not a Value, adds nothing after the name. Booleans are handled before
  // asString() to get the YES and NO spelling.
  static std::string objectText(const platform::Notification& n) {
    const auto* value = std::any_cast<platform::Value>(&n.object);
    if (!value) return "";
    if (value->isBool()) return value->asBool() ? " YES" : " NO";
    return " " + value->asString();
  }
  // Declared after log, so the tokens are destroyed before the list their callbacks write to.
  std::vector<platform::ObserverToken> observers_;
};
