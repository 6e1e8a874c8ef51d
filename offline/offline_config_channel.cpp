/*
 * Builds the version query and splits the answer at its first newline into version and payload.
 */
#include "offline/offline_config_channel.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/server_addresses.hpp"

void OfflineDirectConfigChannel::getConfigData(GVConnectionItem& item, int32_t heldVersion) {
  item.setUrlString(serverURL(kOfflineConfigServerSetting, "city_data_ver?ver=" + std::to_string(heldVersion)));
}

bool OfflineDirectConfigChannel::parseConfigData(GVConnectionItem& item) {
  if (item.statusCode() != 200) return false;
  const platform::Data& body = item.responseData();
  // Only the first newline separates; later ones belong to the payload.
  const auto newline = std::find(body.begin(), body.end(), uint8_t('\n'));
  if (newline == body.end()) return false;
  int32_t version = 0;
  const char* first = reinterpret_cast<const char*>(body.data());
  const char* last = first + (newline - body.begin());
  const auto [end, error] = std::from_chars(first, last, version);
  // The whole line must be a number that fits: "12" passes, while "12\r" or an overflowing value
  // is refused.
  if (error != std::errc() || end != last) return false;
  item.setIVersion(version);
  // The iterators point into the item's own data, so the payload is copied out before the setter
  // replaces that data.
  item.setResponseData(platform::Data(newline + 1, body.end()));
  return !item.responseData().empty();
}
