#pragma once
// The bus and metro lines of the route and place server, from the sample city's transit lines
// (roadnet.json): each line runs in two directions, each direction a line of its own with its
// uid ("line1" the way the file lists the stops, "line1-r" back), its reverse uid, its stops
// (with the stop places' ids where the place table has them), its course in server units, its
// first and last departures, fare and length.
//   "?qt=busls&s=2&fm=0&tp=1&c=&wd=&pn=&rn="  the lines of the city whose names hold the keyword,
//       one page (type 16, plain JSON): {"info": {"type", "error", "total"}, "detail": {"pois"}};
//       none for a city other than the sample city;
//   "?qt=dt&s=2&fm=1&enable_xp=1&uid=&tp=3"  one line with its stations and course (type 18,
//       zlib-deflated), error 1 for an unknown line.
// The place search hands the first page of matching lines with its answer (linesMatching).
// Malformed requests get 400. Read-only after construction; any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"
#include "service/place_catalog.hpp"
#include "service/road_network.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

struct BusLineStop {
  std::string uid;
  std::string name;
  ServerPoint point;
  int poitype = 1;
};

struct BusLineDirection {
  std::string uid;
  std::string reverseUid;
  std::string baseName;  // "1路"
  bool metro = false;
  std::vector<ServerPoint> points;
  std::vector<BusLineStop> stops;
  double kilometres = 0;
  double fare = 0;
  std::string firstDeparture;
  std::string lastDeparture;
};

class BusLines {
 public:
  static constexpr int kSearchType = 16;
  static constexpr int kDetailType = 18;
  static constexpr int kMostPerPage = 50;
  static constexpr const char* kMetroCompany = "271022";
  static constexpr const char* kBusCompany = "0";

  BusLines(const RoadNetwork& network, const PlaceCatalog& catalog);

  static bool handles(const ServiceRequest& request);
  ServiceAnswer answer(const ServiceRequest& request) const;

  const std::vector<BusLineDirection>& directions() const { return directions_; }
  // The directions whose names hold the keyword, in table order.
  std::vector<const BusLineDirection*> linesMatching(std::string_view keyword) const;
  // A direction as the answers list it: without stations and course, or whole.
  static platform::Value summary(const BusLineDirection& line);
  static platform::Value whole(const BusLineDirection& line);

 private:
  ServiceAnswer answerSearch(const ServiceRequest& request) const;
  ServiceAnswer answerDetail(const ServiceRequest& request) const;

  const PlaceCatalog& catalog_;
  std::vector<BusLineDirection> directions_;
};
