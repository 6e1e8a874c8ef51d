#pragma once
// The renderer's real-time traffic: the traffic city table "rttcfg.dat" and the congestion
// state of each road. Both are read from untrusted bytes and checked against their ends. Used
// under the engine data lock.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "map/render/map_config.hpp"

// One city of the traffic city table "rttcfg.dat".
struct TrafficCity {
  int16_t cityIndex = 0;   // position in the city table of "mapconfig.dat"
  std::string secondName;  // kept, not used for matching
  std::string gbkName;     // at most 19 bytes
  MapRect rect;            // kept, not used
};

// The renderer's real-time traffic: the traffic city table, the current traffic city and one
// congestion state (0..3) per road id, filled from the server's replies. Used under the engine
// data lock.
class CTrafficStore {
 public:
  static constexpr size_t kStateCount = 75536;
  static constexpr uint16_t kSecondIdSpaceOffset = 10000;
  static constexpr size_t kMaxGbkNameBytes = 20;  // with the terminator

  CTrafficStore();

  // Reads "rttcfg.dat". False when it is missing or malformed (no city then has traffic); a table
  // whose stamp is already loaded is not parsed again.
  bool LoadCityTable(const std::string& path);
  bool ParseCityTable(std::span<const uint8_t> bytes);

  // Applies a traffic reply for the city (GBK/GB18030 name). 0, or -1 when enable is set and the
  // city has no traffic (the states then stay). enable 0 only switches drawing off.
  int SetTrafficData(std::span<const uint8_t> reply, int enable, std::string_view cityName, int full);
  bool CityHasTraffic(std::string_view cityName) const { return MatchCity(cityName) >= 0; }
  // The city index of the first record whose name agrees with the name without its last GBK
  // character, or -1.
  int MatchCity(std::string_view cityName) const;

  bool enabled() const { return enabled_; }
  bool hasCityTable() const { return !cities_.empty(); }
  int currentCity() const { return currentCity_; }
  const std::vector<TrafficCity>& cities() const { return cities_; }
  // The state of a road id; ids beyond the array read as 0.
  uint8_t State(uint32_t roadId) const { return roadId < kStateCount ? states_[roadId] : 0; }

 private:
  void ApplyReply(std::span<const uint8_t> reply);

  std::vector<TrafficCity> cities_;
  uint32_t stamp_ = 0;
  bool enabled_ = false;
  int currentCity_ = -1;
  std::vector<uint8_t> states_;
};
