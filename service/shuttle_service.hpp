#pragma once
// The real-time bus service of the company shuttles ("rtbus?qt=…", setting RealTimeBusServer):
// one company in the sample city with two lines, each running both ways along the course of one of
// the city's bus lines. Three buses run each way, evenly spaced, at 8 m/s; a bus's position is a
// function of the clock (it loops its direction's course), so two polls a few seconds apart see
// every bus moved.
//   "rtbus?qt=comps"                          the companies (type 86);
//   "rtbus?qt=shuttles&c=CITY&comp_id=ID"     a company's lines (type 85), none for another city
//                                             or company;
//   "rtbus?qt=line2stop&uid=U&c=CITY&refresh=0|1"  the stops, course and buses of one direction
//                                             (type 82); with refresh=1 the buses only; error 1
//                                             for an unknown direction.
// Answers are plain JSON ({"info": {"error", "type"}, "detail": {...}}); bus positions are in
// degrees, stops and the course in server units. A malformed request gets 400.
// Read-only after construction; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "service/road_network.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class ShuttleService {
 public:
  static constexpr const char* kPath = "rtbus";
  static constexpr int32_t kCityCode = 5;
  static constexpr int32_t kCompanyID = 1;
  static constexpr const char* kCompanyName = "合肥市 科学城园区班车";
  static constexpr double kMetresPerSecond = 8.0;
  static constexpr int kBusesEachWay = 3;

  explicit ShuttleService(const RoadNetwork& network);

  static bool handlesPath(const std::string& path) { return path == kPath; }
  ServiceAnswer answer(const ServiceRequest& request, double unixSeconds) const;

  struct Direction {
    std::string uid;
    std::string reverseUid;
    std::string name;
    std::vector<ServerPoint> points;
    std::vector<double> along;  // metres from the start to each point
    std::vector<std::pair<std::string, ServerPoint>> stops;
    int32_t firstBusID = 0;
    int direction = 0;
  };
  const std::vector<Direction>& directions() const { return directions_; }
  // The buses of a direction at a time: id and position in degrees (longitude, latitude).
  struct Bus {
    int32_t busID = 0;
    double longitude = 0;
    double latitude = 0;
  };
  std::vector<Bus> busesAt(const Direction& direction, double unixSeconds) const;

 private:
  std::vector<Direction> directions_;
};
