#pragma once
// The taxis of the local taxi server: each drives up and down one road of the sample city at a
// steady speed, so its position is a pure function of the time. Roads are the traffic roads of
// the city's data (the longest runs first).
//
// Read-only after construction: any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/zg_map_point.hpp"

class TaxiFleet {
 public:
  static constexpr double kSpeedMetersPerSecond = 8.0;

  struct Taxi {
    std::string driverName;
    std::string taxiNo;
    std::string company;
    std::string driverPhone;
    std::string photoUrl;
    int orderCount = 0;
    int praiseCount = 0;
  };

  // Reads the roads of the first city of the data folder that has traffic roads; an empty fleet
  // when there are none.
  TaxiFleet(const std::string& dataDirectory, size_t taxiCount);
  // A fleet on the given roads (map points), for tests.
  TaxiFleet(std::vector<std::vector<_ZGMapPoint>> roads, size_t taxiCount);

  size_t size() const { return taxis_.size(); }
  const Taxi& taxi(size_t index) const { return taxis_[index]; }
  // Where the taxi is at the time (seconds since 1970), in degrees.
  _ZGLocationCoordinate2D position(size_t index, double unixSeconds) const;

 private:
  struct Route {
    std::vector<_ZGMapPoint> points;
    std::vector<double> meters;  // distance from the first point to each point
  };
  void build(std::vector<std::vector<_ZGMapPoint>> roads, size_t taxiCount);
  _ZGLocationCoordinate2D along(const Route& route, double meters) const;

  std::vector<Route> routes_;
  std::vector<Taxi> taxis_;
};

// Metres between two positions in degrees.
double metersBetween(_ZGLocationCoordinate2D a, _ZGLocationCoordinate2D b);
