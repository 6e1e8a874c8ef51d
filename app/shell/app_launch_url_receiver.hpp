#pragma once
// What the application does for a launch URL once the router has read it: the introduction goes,
// the next activation keeps the map where the link puts it, the main screen returns to the plain
// map, and a shared place becomes the long-pressed point, selected on the map. Entries whose
// screens are not part of this build (street view, the route search screen, location sharing,
// the partner apps' returns) are logged as such and open nothing.
//
// Owned by the application delegate; main thread only.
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

  // The place record a shared place stands for.
  static std::shared_ptr<JsonPOIInfo> placeRecord(const SharedPlace& place);

 private:
  BaseViewController* screen() const;

  RIZarAppDelegate& delegate_;
};
