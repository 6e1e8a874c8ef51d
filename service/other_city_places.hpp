#pragma once
// The places of two cities beyond the sample city, so that a keyword the sample city lacks can be
// found elsewhere ("在合肥市没有找到…，以下城市有结果") and searched in the city the user picks. Each
// city is its built-in table centre and a few named places at fixed distances from it; they carry
// no comment figures. A request names such a city by its name with or without "市".
//
// Read-only after construction; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "service/place_catalog.hpp"

struct OtherCity {
  CatalogArea area;  // "芜湖市", its code and centre
  std::vector<CatalogPlace> places;
};

class OtherCityPlaces {
 public:
  OtherCityPlaces();

  const std::vector<OtherCity>& cities() const { return cities_; }
  // The city a request's "c" names, or null.
  const OtherCity* cityNamed(std::string_view name) const;

 private:
  std::vector<OtherCity> cities_;
};
