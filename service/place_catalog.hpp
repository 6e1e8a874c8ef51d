#pragma once
// The sample city's places as the place search knows them: every named place and transit stop of
// the road network, each with an id, a category (from the words its name ends with), its readings
// for pinyin and initials matching, the nearest named road as its address and, for the kinds of
// place that have them, comment figures and a coupon. Those figures are not in the map data; they
// follow from the place's id alone, so every run answers alike.
//
// The city itself: its name, code and centre, and its districts (their names are places of the
// network). A request names the city by a region name of the map (matched as the traffic table
// matches it) or by the city's own name.
//
// Searches by letters find their places through the catalogue's reading index
// (place_reading_index.hpp) instead of reading every place.
//
// Read-only after construction; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/render/traffic_store.hpp"
#include "platform/foundation/value.hpp"
#include "service/place_reading_index.hpp"
#include "service/road_network.hpp"

struct CatalogPlace {
  std::string uid;
  std::string name;
  std::string addr;
  std::string category;     // "" for none
  std::string subCategory;  // the category's word the name matched
  int poitype = 0;          // 1 bus stop, 2 subway station
  ServerPoint point;
  std::string pinyin;       // readings of every character, blank-separated, polyphones joined by "|"
  std::string initials;     // first letters, the same way
  int starLevel = 0;        // 0: no comment figures
  int price = 0;
  int commentCount = 0;
  int couponCount = 0;      // 0: no coupon
  std::string couponTitle;
};

struct CatalogArea {
  std::string name;  // "合肥市", "庐阳区"
  int code = 0;
  ServerPoint point;
};

class PlaceCatalog {
 public:
  // The keyword that asks for every place with a coupon.
  static constexpr std::string_view kCouponWord = "优惠";

  PlaceCatalog(const RoadNetwork& network, const std::string& dataDirectory);

  const std::vector<CatalogPlace>& places() const { return places_; }
  // The places' readings and initials, for searches by letters.
  const PlaceReadingIndex& readingIndex() const { return readingIndex_; }
  const CatalogArea& city() const { return city_; }
  const std::vector<CatalogArea>& districts() const { return districts_; }

  // Whether a request's "c" names the sample city (or one of its regions).
  bool isSampleCity(std::string_view cityName) const;
  // The city or district a keyword names ("合肥", "合肥市", "蜀山区"), or nothing.
  std::optional<CatalogArea> areaNamed(std::string_view keyword) const;

  // The category a word names ("美食", "银行"), or nothing; and the words of a category that
  // some place matched, in the table's order.
  static std::optional<std::string> categoryNamed(std::string_view word);
  std::vector<std::string> subCategoriesOf(std::string_view category) const;
  // Every category of the table, once each, in the table's order.
  static std::vector<std::string> categoryNames();
  // The category a sub-category word belongs to ("火锅" → "美食"), or nothing.
  static std::optional<std::string> parentOf(std::string_view word);

  // The place's content dictionary as the search answers carry it.
  static platform::Value content(const CatalogPlace& place);

 private:
  std::vector<CatalogPlace> places_;
  PlaceReadingIndex readingIndex_;
  CatalogArea city_;
  std::vector<CatalogArea> districts_;
  CTrafficStore regions_;
};
