#pragma once
// The launch-URL router: decides by a launch URL's text which receiver gets it, parses shared
// links, and tells the main screen what to do through LaunchURLReceiver. The application
// delegate's URL handler is one call: LaunchURLRouter(receiver).openURL(url).
#include <cstdint>
#include <string>
#include <string_view>

#include "app/urls/shared_entry_link.hpp"

// The schemes the application is opened with. The two partner-app identifiers are values of the
// build: they must match the schemes registered with the partner apps and in the desktop entry
// (scripts/install-desktop-entry).
struct LaunchURLSchemes {
  static constexpr std::string_view kStreetView = "vurnsv:";
  static constexpr std::string_view kPlace = "vurnpoi:";
  static constexpr std::string_view kRoute = "vurnmap:";
  // The scheme the messaging app returns with: our app identifier there.
  static constexpr std::string_view kMessagingAppIdentifier = "dunami7c41e0b95d3f2a68";
  // Our open-platform app identifier; the messenger returns with it in decimal digits or as
  // "KX" and eight upper-case hexadecimal digits.
  static constexpr uint32_t kOpenPlatformAppIdentifier = 100378214;

  // The open platform's schemes: the sign-in's return ("corvath" and the app id) and the
  // requests other apps send us over the pasteboard (our bundle id between "corvathapi." and
  // ".reqContent").
  static constexpr std::string_view kOpenPlatformAppRequest = "corvathapi.vurnmap.reqContent:";

  static std::string openPlatformDecimalScheme();  // "100378214"
  static std::string messengerCallbackScheme();    // "KX05FBA666"
  static std::string openPlatformSignInScheme();   // "corvath100378214"
};

// What the main screen (and the share managers behind it) does for a launch URL. Everything runs
// on the main thread, in the order the router calls it.
class LaunchURLReceiver {
 public:
  virtual ~LaunchURLReceiver() = default;
  // Every URL: the introduction pages go, and the activation that follows keeps the map where the
  // link puts it (stopAutomaticLocating).
  virtual void hideIntroduceView() = 0;
  virtual void stopAutomaticLocating() = 0;
  // Before any entry shows something: closes alerts, sheets, presented and pushed screens.
  virtual void closeOtherUI() = 0;
  // After closeOtherUI and the count of "I_SV_WAP": opens street view (held while street view
  // still has the map's drawing resources).
  virtual void openStreetViewEntry(const StreetViewEntry& entry) = 0;
  // After closeOtherUI: stop tracking, make the place the long-press point, focus it.
  virtual void showSharedPlace(const SharedPlace& place) = 0;
  // After closeOtherUI: set "CalculateRouteMode" and push the route search with both ends.
  virtual void searchRoute(const RouteEntry& entry, const RouteEnd& start, const RouteEnd& end) = 0;
  // After closeOtherUI: checkLocationShareViewController: with the session id.
  virtual void joinLocationShare(const std::string& sessionId) = 0;
  // The messaging app's return: its SDK manager's handleURL: with the whole URL.
  virtual void handleMessagingAppURL(const std::string& url) = 0;
  // The messenger's return: its SDK manager's handleBackFromKX (the URL is not passed).
  virtual void handleBackFromMessenger() = 0;
  // The open platform's sign-in return or an app-to-app request: its facade's HandleOpenURL with
  // the whole URL. Answers whether the facade took it.
  virtual bool handleOpenPlatformURL(const std::string& url) = 0;
};

// Statistics seam: counts a key (UserOpDataManager::accumulate in the application).
using LaunchURLCounter = void (*)(std::string_view key);

class LaunchURLRouter {
 public:
  explicit LaunchURLRouter(LaunchURLReceiver& receiver, LaunchURLCounter counter = nullptr)
      : receiver_(receiver), counter_(counter) {}

  // Routes one launch URL (its absolute text). Case-sensitive prefixes, first match wins;
  // anything unclaimed is a location-share invitation. An overlong URL closes the introduction
  // and stops automatic locating, and is then refused (logged). Answers whether the link was one
  // the application reads (a place link without a readable position, or a plain web link, is
  // not), so that a process that handed it over can tell its user.
  bool openURL(std::string_view url);

 private:
  bool openStreetView(std::string_view url);
  bool openPlace(std::string_view url);
  bool openRoute(std::string_view url);
  bool openLocationShare(std::string_view url);

  LaunchURLReceiver& receiver_;
  LaunchURLCounter counter_;
};
