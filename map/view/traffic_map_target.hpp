#pragma once
// What the traffic loop needs of the map: its level and city (asked on the main thread), whether
// the engine knows a city's traffic, and where replies go (from the loop's thread). The map view
// is the one target; tests give the loop their own.
#include <cstdint>
#include <string>
#include <vector>

class TrafficMapTarget {
 public:
  virtual ~TrafficMapTarget() = default;
  virtual int scale() = 0;
  virtual std::string currentCity() = 0;
  virtual bool isCityHasTrafficData(const std::string& cityName) = 0;
  virtual void setTrafficData(const std::vector<uint8_t>& data, const std::string& cityName, bool allRefresh) = 0;
  virtual void clearTrafficData() = 0;
};
