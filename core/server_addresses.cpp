/*
 * Turns a setting key into a base address or a full request URL, reading the setting afresh on
 * each call.
 */
#include "core/server_addresses.hpp"

#include "platform/foundation/settings.hpp"

std::string serverAddress(std::string_view settingKey) {
  std::string address = platform::Settings::shared().string(settingKey);
  if (!address.empty() && address.back() != '/') address += '/';
  return address;
}

std::string serverURL(std::string_view settingKey, std::string_view pathAndQuery) {
  // A base "h/m" becomes "h/m/", and the path "/a?q=1" then gives "h/m/a?q=1".
  std::string address = serverAddress(settingKey);
  if (address.empty()) return address;
  // A path that begins with "/" would otherwise double the base's own slash.
  if (!pathAndQuery.empty() && pathAndQuery.front() == '/') pathAndQuery.remove_prefix(1);
  return address + std::string(pathAndQuery);
}
