/*
 * Hands a launch URL to the parser or receiver call that its prefix selects. Street-view, place,
 * route and location-share links are parsed first, and the other screens are closed only once the
 * parser has returned an entry, so a refused link leaves them open. Partner-app links go to the
 * receiver without being parsed here. A URL that no prefix claims is tried as a location-share
 * invitation.
 */
#include "app/urls/launch_url_router.hpp"

#include "platform/foundation/log.hpp"
#include <cstdio>

std::string LaunchURLSchemes::openPlatformDecimalScheme() { return std::to_string(kOpenPlatformAppIdentifier); }

std::string LaunchURLSchemes::openPlatformSignInScheme() { return "corvath" + openPlatformDecimalScheme(); }

std::string LaunchURLSchemes::messengerCallbackScheme() {
  char text[16];
  // Padding to eight digits keeps the leading zero; the ten characters and the terminator fit the
  // 16 bytes.
  std::snprintf(text, sizeof text, "KX%08X", static_cast<unsigned>(kOpenPlatformAppIdentifier));
  return text;
}

bool LaunchURLRouter::openURL(std::string_view url) {
  receiver_.hideIntroduceView();
  receiver_.stopAutomaticLocating();
  // Checked before any prefix, so the limit also covers URLs that are handed on unparsed.
  if (url.size() > kMaxLaunchURLLength) {
    platform::logf(platform::LogLevel::Warning, "LaunchURL", "refusing a launch URL of %zu bytes", url.size());
    return false;
  }
  // There is no system maps app here to hand over directions requests: every URL goes by prefix.
  if (url.starts_with(LaunchURLSchemes::kStreetView)) return openStreetView(url);
  if (url.starts_with(LaunchURLSchemes::kPlace)) return openPlace(url);
  if (url.starts_with(LaunchURLSchemes::kRoute)) return openRoute(url);
  if (url.starts_with(LaunchURLSchemes::kMessagingAppIdentifier)) {
    receiver_.handleMessagingAppURL(std::string(url));
    return true;
  }
  if (url.starts_with(LaunchURLSchemes::openPlatformDecimalScheme()) ||
      url.starts_with(LaunchURLSchemes::messengerCallbackScheme())) {
    receiver_.handleBackFromMessenger();
    return true;
  }
  // Only the whole scheme counts: an invitation link may well begin with these letters.
  if (url.starts_with(LaunchURLSchemes::openPlatformSignInScheme() + ":") ||
      url.starts_with(LaunchURLSchemes::kOpenPlatformAppRequest)) {
    return receiver_.handleOpenPlatformURL(std::string(url));
  }
  return openLocationShare(url);
}

bool LaunchURLRouter::openStreetView(std::string_view url) {
  auto entry = streetViewEntryFromURL(url);
  if (!entry) return false;
  receiver_.closeOtherUI();
  // The counter is optional; a router built without one opens street view uncounted.
  if (counter_) counter_("I_SV_WAP");
  receiver_.openStreetViewEntry(*entry);
  return true;
}

bool LaunchURLRouter::openPlace(std::string_view url) {
  auto place = placeEntryFromURL(url);
  if (!place) return false;
  receiver_.closeOtherUI();
  receiver_.showSharedPlace(*place);
  return true;
}

bool LaunchURLRouter::openRoute(std::string_view url) {
  auto entry = routeEntryFromURL(url);
  if (!entry) return false;
  receiver_.closeOtherUI();
  // Without resolved ends the link still counts as opened: no search starts, but the answer is
  // true.
  if (entry->ends) receiver_.searchRoute(*entry, entry->ends->first, entry->ends->second);
  return true;
}

bool LaunchURLRouter::openLocationShare(std::string_view url) {
  auto session = locationShareSessionFromURL(url);
  if (!session) return false;
  receiver_.closeOtherUI();
  receiver_.joinLocationShare(*session);
  return true;
}
