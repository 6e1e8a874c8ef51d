#pragma once
// What the application does for a launch URL once the router has read it: the introduction goes,
// the next activation keeps the map where the link puts it, the main screen returns to the plain
// map, a shared place becomes the long-pressed point, selected on the map, and a location-share
// invitation goes to location sharing (once plugged in). A street-view link opens street view
// through the opener the street-view feature plugs in (held until an open street view has given
// the map its drawing back); a route link opens the route search through the opener the route
// screens plug in. Entries whose feature is not plugged in are logged as such and open nothing.

//
// Owned by the application delegate; main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/urls/launch_url_router.hpp"

class BaseViewController;
class JsonPOIInfo;
class RIZarAppDelegate;

inline constexpr const char* kLaunchURLLogTag = "LaunchURL";

class AppLaunchURLReceiver : public LaunchURLReceiver {
 public:
  explicit AppLaunchURLReceiver(RIZarAppDelegate& delegate) : delegate_(delegate) {}

  void hideIntroduceView() override;
  void stopAutomaticLocating() override;
  void closeOtherUI() override;
  void openStreetViewEntry(const StreetViewEntry& entry) override;
  void showSharedPlace(const SharedPlace& place) override;
  void searchRoute(const RouteEntry& entry, const RouteEnd& start, const RouteEnd& end) override;
  void joinLocationShare(const std::string& sessionId) override;
  void handleMessagingAppURL(const std::string& url) override;
  void handleBackFromMessenger() override;
  bool handleOpenPlatformURL(const std::string& url) override;

  // The open platform's facade takes its sign-in returns and app-to-app requests once plugged in
  // (the launch plugs CorvathOAuth::HandleOpenURL); answers whether it took the URL.
  using OpenPlatformURLHandler = std::function<bool(const std::string& url)>;
  static void setOpenPlatformURLHandler(OpenPlatformURLHandler handler);

  // Location sharing accepts an invitation (a link or a session id) once it is plugged in.
  using LocationShareJoiner = std::function<void(BaseViewController& screen, const std::string& invitation)>;
  static void setLocationShareJoiner(LocationShareJoiner joiner);

  // The place record a shared place stands for.
  static std::shared_ptr<JsonPOIInfo> placeRecord(const SharedPlace& place);

  // Opens street view over the main screen for a link: at the link's panorama, heading and pitch,
  // for the link's place when it has one (already the long-pressed point, focused on the map).
  using StreetViewLinkOpener =
      std::function<void(BaseViewController& screen, const StreetViewEntry& entry, std::shared_ptr<JsonPOIInfo> place)>;
  static void setStreetViewLinkOpener(StreetViewLinkOpener opener);

  // Opens the route search over the main screen for a route link whose ends both resolved: stores
  // the link's mode as the route mode and pushes the search screen with both ends, which starts
  // the search.
  using RouteLinkOpener =
      std::function<void(BaseViewController& screen, const RouteEntry& entry, const RouteEnd& start, const RouteEnd& end)>;
  static void setRouteLinkOpener(RouteLinkOpener opener);

 private:
  BaseViewController* screen() const;

  RIZarAppDelegate& delegate_;
};
