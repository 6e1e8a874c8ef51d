#pragma once
// What the taxi forms ask of the world around them: the keepers of the verified number and the
// order history, whether the network is unreachable, the user's position on the map, the taxi
// server's address and the opening of "tel://" links. `current()` answers with the product's own
// (the standard defaults, "taxihistory.dat", the offline manager's reachability, the main map's
// user location, the packet service setting, the application's URL opening); tests set their own.
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "core/zg_map_point.hpp"

class TaxiSettingsManager;
class TaxiHistoryManager;

struct TaxiFormsEnvironment {
  std::function<TaxiSettingsManager&()> settings;
  std::function<TaxiHistoryManager&()> history;
  std::function<bool()> isNetworkUnreachable;
  // Nothing while the user's location is not valid.
  std::function<std::optional<_ZGMapPoint>()> userPosition;
  std::function<std::string()> taxiServiceURL;
  std::function<void(const std::string& url)> openURL;

  static TaxiFormsEnvironment standard();
  static TaxiFormsEnvironment& current();
};

// The alert of a taxi request that failed in the pool: the unreachable network's text or the
// server failure's, and "我知道了". Returned so that the screen keeps it while it shows.
class TaxiNetworkAlert {
 public:
  static constexpr const char* kUnreachableMessage = "您的网络不可用，请检查网络设置!";
  static constexpr const char* kFailureMessage = "网络故障，请稍后重试！";
  static std::string message(bool unreachable) { return unreachable ? kUnreachableMessage : kFailureMessage; }
};

// Degrees of a map position, as the taxi server takes them.
_ZGLocationCoordinate2D taxiDegreesOfMapPoint(_ZGMapPoint point);
