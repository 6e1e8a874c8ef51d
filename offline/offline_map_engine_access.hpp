#pragma once
// What the offline manager needs of the map: the engine's data lock, held while city files are
// replaced, the engine's block cache, cleared after they changed, and the name of the city the
// map shows. The map view provides it; the application plugs it in at launch.
//
// Main thread, except currentCity, which the cache clean-up also asks from the cache page's
// background queue.
#include <optional>
#include <string>

class OfflineMapEngineAccess {
 public:
  virtual ~OfflineMapEngineAccess() = default;
  virtual void lockEngine() = 0;
  virtual void unlockEngine() = 0;
  virtual void clearCache() = 0;
  // The map's current city, as the map names it; none before the map knows.
  virtual std::optional<std::string> currentCity() = 0;
};
