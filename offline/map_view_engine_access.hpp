#pragma once
// The offline manager's access to the map, served by the default map view: its engine data lock,
// its block cache and its current city. Without a map view the calls do nothing and the city is
// unknown. currentCity may be asked from any thread: it is read on the main thread.
#include "offline/offline_map_engine_access.hpp"

class MapViewEngineAccess : public OfflineMapEngineAccess {
 public:
  void lockEngine() override;
  void unlockEngine() override;
  void clearCache() override;
  std::optional<std::string> currentCity() override;
};
