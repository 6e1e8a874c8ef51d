#pragma once
// What the statistics manager asks of its neighbours: the map's current city, the signed-in
// account, the offline city table, and where the configuration check hands the offline city data
// and the street-view update. The app delegate fills it in at launch (connectOfflineMaps does
// the offline part); until then each missing answer counts as "none" and each missing hand-over
// is skipped. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"

// The facts of an offline city that the upload sends with the current city.
struct UserOpCityFacts {
  std::string areaCode;  // telephone area code, "010"
  int32_t cityId = 0;
};

struct UserOpEnvironment {
  // The map view's current city name; empty while there is no map.
  std::function<std::string()> currentCity;
  // The signed-in messenger account number; 0 when signed out.
  std::function<uint64_t()> uin;
  // The offline city table's record of a city name.
  std::function<std::optional<UserOpCityFacts>(const std::string& name)> findCityByName;
  // The offline map manager's setConfigData:version: (the data as the server sent them).
  std::function<void(platform::ByteView data, int32_t version)> offlineCityConfig;
  // The street-view configuration manager's queryConfig.
  std::function<void()> streetViewQueryConfig;
  // The screen in pixels as the upload sends it ("1136*640"); the main screen's bounds by default.
  std::function<std::string()> screenText;
};
