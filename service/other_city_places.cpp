/*
 * Builds a small fixed catalogue of places in two cities and finds a city by name. The constructor
 * turns each table row into an OtherCity: it converts the centre to server coordinates, places
 * each entry by its offset and derives its pinyin. After that nothing changes, so cityNamed() can
 * hand out pointers into the list.
 */
#include "service/other_city_places.hpp"

#include "core/chinese_to_pinyin.hpp"
#include "core/coordinate_transformer.hpp"

namespace {

struct PlaceRow {
  const char* name;
  const char* category;
  const char* subCategory;
  // East is added to the centre's x and north to its y, so negative values lie west and south.
  int east;   // server units (metres on the ground, near enough) from the centre
  int north;
  const char* addr;
};

struct CityRow {
  const char* name;
  int code;
  // In client coordinates, unlike the offsets of the places; the constructor converts it before
  // adding them.
  int32_t clientX;  // the built-in city table's centre
  int32_t clientY;
  std::vector<PlaceRow> places;
};

const std::vector<CityRow>& cityRows() {
  static const std::vector<CityRow> rows = {
      {"芜湖市", 340200, 222485607, 109600041,
       {{"芜湖长江大桥", "", "", -2600, 3900, "长江"},
        {"鸠兹广场", "", "", 300, -200, "中山北路"},
        {"赭山公园", "", "", 1200, 900, "赭山西路"},
        {"镜湖宾馆", "酒店", "宾馆", -400, 100, "北京西路"}}},
      {"南京市", 320100, 222777129, 108973316,
       {{"南京长江大桥", "", "", -6200, 5800, "建宁路"},
        {"玄武湖公园", "", "", 900, 2400, "玄武巷"},
        {"夫子庙", "", "", 1500, -3100, "贡院街"},
        {"中山宾馆", "酒店", "宾馆", 200, 300, "中山路"}}},
  };
  return rows;
}

}  // namespace

OtherCityPlaces::OtherCityPlaces() {
  ChineseToPinyin readings;
  readings.setBlankSeparator(true);
  readings.setPolyphone(true);
  // Copied after the two settings above, so both converters share them and differ only in giving
  // first letters.
  ChineseToPinyin initials = readings;
  initials.setFirstLetterOnly(true);
  for (const CityRow& row : cityRows()) {
    OtherCity city;
    city.area = {row.name, row.code,
                 {CoordinateTransformer::clientToServerX(row.clientX), CoordinateTransformer::clientToServerY(row.clientY)}};
    for (const PlaceRow& placeRow : row.places) {
      CatalogPlace place;
      // The number is the place's position in its city, from 1: the first place of 芜湖市 is
      // "c340200_1". Reordering or inserting rows therefore changes the uids.
      place.uid = "c" + std::to_string(row.code) + "_" + std::to_string(city.places.size() + 1);
      place.name = placeRow.name;
      place.addr = placeRow.addr;
      place.category = placeRow.category;
      place.subCategory = placeRow.subCategory;
      place.point = {city.area.point.x + placeRow.east, city.area.point.y + placeRow.north};
      place.pinyin = readings.pinyinForChinese(place.name);
      place.initials = initials.pinyinForChinese(place.name);
      city.places.push_back(std::move(place));
    }
    cities_.push_back(std::move(city));
  }
}

// Matches the whole name, with or without the final 市: both "芜湖市" and "芜湖" find the city, a part
// such as "芜" does not. The pointer lives as long as this object.
const OtherCity* OtherCityPlaces::cityNamed(std::string_view name) const {
  for (const OtherCity& city : cities_) {
    const std::string_view full = city.area.name;
    if (name == full || (full.ends_with("市") && name == full.substr(0, full.size() - std::string_view("市").size()))) {
      return &city;
    }
  }
  return nullptr;
}
