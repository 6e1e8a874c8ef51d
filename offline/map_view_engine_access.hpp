#pragma once
// The offline manager's access to the map, served by the default map view: its engine data lock,
// its block cache and its current city. Without a map view the calls do nothing and the city is
// unknown. currentCity may be asked from any thread: it is read on the main thread.
#include <functional>

#include "offline/offline_map_engine_access.hpp"

class MapViewEngineAccess : public OfflineMapEngineAccess {
 public:
  // cityName names the map's city as the offline table does, on the main thread; without it the
  // map view's own name is taken.
  using CityName = std::function<std::optional<std::string>()>;
  explicit MapViewEngineAccess(CityName cityName = {}) : cityName_(std::move(cityName)) {}

  void lockEngine() override;
  void unlockEngine() override;
  void clearCache() override;
  std::optional<std::string> currentCity() override;

 private:
  CityName cityName_;
};
