#pragma once
// Suggestions of the route and place server, over the sample city's places (place_catalog.hpp):
//   "?qt=sg&s=2&fm=0&tp=0&c=&wd=&b=x0,y0,x1,y1&…"
// The places whose name begins with the typed text, or whose pinyin or initials begin with the
// typed letters ("kx" finds "科学大道"), at most 10, ranked: the whole name first, then a name
// that begins with the text, then pinyin, then initials; within a rank the shorter name, then
// the nearer to the middle of "b" (when given), then the catalogue's order. The answer is plain
// JSON: {"info": {"error": 0, "type": 5}, "detail": [{"uid", "name", "type", "addr" | "place",
// "city": {"cname"}, "pointx", "pointy"}]} with the position in degrees; transit stops have
// type 4 and carry their address as "place". A city the service does not know, or an empty
// text, gets an empty list; a request without "wd" or "c" gets 400.
//
// Read-only after construction; any thread.
#include <string_view>

#include "service/place_catalog.hpp"
#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class PlaceSuggestionService {
 public:
  static constexpr size_t kMaximumEntries = 10;

  explicit PlaceSuggestionService(const PlaceCatalog& catalog) : catalog_(catalog) {}

  static bool handles(std::string_view qt) { return qt == "sg"; }
  ServiceAnswer answer(const ServiceRequest& request) const;

 private:
  const PlaceCatalog& catalog_;
};
