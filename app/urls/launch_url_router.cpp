#include "app/urls/launch_url_router.hpp"

#include "platform/foundation/log.hpp"
#include <cstdio>

std::string LaunchURLSchemes::openPlatformDecimalScheme() { return std::to_string(kOpenPlatformAppIdentifier); }

std::string LaunchURLSchemes::messengerCallbackScheme() {
  char text[16];
  std::snprintf(text, sizeof text, "KX%08X", static_cast<unsigned>(kOpenPlatformAppIdentifier));
  return text;
}

bool LaunchURLRouter::openURL(std::string_view url) {
  receiver_.hideIntroduceView();
  receiver_.stopAutomaticLocating();
  if (url.size() > kMaxLaunchURLLength) {
    platform::logf(platform::LogLevel::Warning, "LaunchURL", "refusing a launch URL of %zu bytes", url.size());
    return true;
  }
  // There is no system maps app here to hand over directions requests: every URL goes by prefix.
  if (url.starts_with(LaunchURLSchemes::kStreetView)) {
    openStreetView(url);
  } else if (url.starts_with(LaunchURLSchemes::kPlace)) {
    openPlace(url);
  } else if (url.starts_with(LaunchURLSchemes::kRoute)) {
    openRoute(url);
  } else if (url.starts_with(LaunchURLSchemes::kMessagingAppIdentifier)) {
    receiver_.handleMessagingAppURL(std::string(url));
  } else if (url.starts_with(LaunchURLSchemes::openPlatformDecimalScheme()) ||
             url.starts_with(LaunchURLSchemes::messengerCallbackScheme())) {
    receiver_.handleBackFromMessenger();
  } else {
    openLocationShare(url);
  }
  return true;
}

void LaunchURLRouter::openStreetView(std::string_view url) {
  auto entry = streetViewEntryFromURL(url);
  if (!entry) return;
  receiver_.closeOtherUI();
  if (counter_) counter_("I_SV_WAP");
  receiver_.openStreetViewEntry(*entry);
}

void LaunchURLRouter::openPlace(std::string_view url) {
  auto place = placeEntryFromURL(url);
  if (!place) return;
  receiver_.closeOtherUI();
  receiver_.showSharedPlace(*place);
}

void LaunchURLRouter::openRoute(std::string_view url) {
  auto entry = routeEntryFromURL(url);
  if (!entry) return;
  receiver_.closeOtherUI();
  if (entry->ends) receiver_.searchRoute(*entry, entry->ends->first, entry->ends->second);
}

void LaunchURLRouter::openLocationShare(std::string_view url) {
  auto session = locationShareSessionFromURL(url);
  if (!session) return;
  receiver_.closeOtherUI();
  receiver_.joinLocationShare(*session);
}
