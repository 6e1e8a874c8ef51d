/*
 * Answers keyword searches in a city or around a centre, and the dots drawn on a map, as deflated
 * JSON. A search is parsed and checked, may turn into a city answer, and is then matched against
 * the places of one city, sorted and cut to a page. When nothing matches, it falls back in turn to
 * wider radii for a search around a centre, to bus lines, to other cities, and to an empty list
 * with spelling hints. One keyword matcher decides what fits for searches and dots alike, and the
 * reading index only narrows the places it looks at.
 */
#include "service/place_search_handler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/chinese_to_pinyin.hpp"
#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text.hpp"

namespace {

constexpr int kTypeList = 6;
constexpr int kTypeOtherCities = 8;
constexpr int kTypeCity = 9;
constexpr int kFoldTypeFolded = 4;
constexpr int64_t kMaximumPage = 10000;
constexpr int64_t kMaximumRadius = 50000;
constexpr int64_t kMaximumDots = 1000;
constexpr size_t kMaximumHints = 3;
// The radii an empty search around a centre is widened to, in turn.
constexpr std::array<int64_t, 3> kWiderRadii = {3000, 5000, 10000};

// How well a place fits a keyword; lower is better.
enum MatchRank : int { kExactName = 0, kNameStart, kNameInside, kPinyin, kCategory };

// The index refers to the searched city's place list, not to the candidate list, and the distance
// is measured from the query's centre.
struct Match {
  size_t index = 0;
  int rank = 0;
  double metres = 0;
};

// What a search asks, after its keys were checked.
struct SearchQuery {
  // Trimmed of surrounding blanks; an empty one is answered before any matching.
  std::string keyword;
  std::string city;
  int64_t pageSize = 10;
  int64_t page = 0;
  bool fold = true;
  bool noCityJump = false;
  bool couponOnly = false;
  std::string sort;  // "" or "0" relevance, "1" distance, "2" rating
  // The given point for a search around a centre, otherwise the middle of the map rectangle, or
  // the searched city's own centre when the map shows somewhere else.
  ServerPoint centre;
  std::optional<std::array<int32_t, 4>> rect;  // minimum x, y, maximum x, y
  int64_t radius = 0;                          // around a centre; 0 for a city search
  std::optional<ServerPoint> user;             // the user's position (cpos), when sent
};

// Drops blanks and lowers case, and gives an empty key as soon as anything but a Latin letter
// appears: "Bao He" becomes "baohe", while "bao1" becomes empty and is not tried as pinyin.
std::string lowerLettersOnly(std::string_view text) {
  std::string key;
  for (char c : text) {
    if (c == ' ') continue;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return {};
    key += char(c | 0x20);
  }
  return key;
}

// The rank at which a place fits, or nothing.
class KeywordMatcher {
 public:
  explicit KeywordMatcher(std::string keyword)
      : keyword_(std::move(keyword)),
        letters_(lowerLettersOnly(keyword_)),
        category_(PlaceCatalog::categoryNamed(keyword_)),
        couponWord_(keyword_ == PlaceCatalog::kCouponWord) {}

  // Tests run from the best rank to the worst and the first hit decides, so their order must
  // follow the enum. The keyword must not be empty, since every name starts with an empty string.
  // The coupon word is special: it fits places with coupons and is not compared with names.
  std::optional<int> rank(const CatalogPlace& place) const {
    if (couponWord_) return place.couponCount > 0 ? std::optional<int>(kCategory) : std::nullopt;
    if (place.name == keyword_) return kExactName;
    if (place.name.starts_with(keyword_)) return kNameStart;
    if (place.name.find(keyword_) != std::string::npos) return kNameInside;
    if (!letters_.empty() && (ChineseToPinyin::anyPermutationHasPrefix(place.pinyin, letters_) ||
                              ChineseToPinyin::anyPermutationHasPrefix(place.initials, letters_))) {
      return kPinyin;
    }
    if (category_ && place.category == *category_) return kCategory;
    if (place.subCategory == keyword_) return kCategory;
    return std::nullopt;
  }

  // Whether the keyword is letters that only a place's readings, initials or Latin name can fit
  // (so the reading index finds every place it fits).
  bool fitsByLettersOnly() const { return !letters_.empty() && !couponWord_ && !category_; }
  const std::string& letters() const { return letters_; }

 private:
  // Must stay the first member: the others are initialised from it in declaration order, after the
  // constructor's argument has been moved away.
  std::string keyword_;
  std::string letters_;
  std::optional<std::string> category_;
  bool couponWord_;
};

// Reads exactly `count` whole numbers, at most the four the array holds; unused slots stay 0.
// Missing text, a bad number or a wrong number of items gives nothing.
std::optional<std::array<int32_t, 4>> parseNumbers(const std::string* text, size_t count) {
  if (!text) return std::nullopt;
  std::array<int32_t, 4> numbers{};
  std::string_view rest = *text;
  for (size_t i = 0; i < count; ++i) {
    const size_t comma = rest.find(',');
    // A comma must follow each number but the last. With a count of 2, "5,6" passes, "5" fails on
    // the first number and "5,6,7" on the second.
    if ((i + 1 < count) == (comma == std::string_view::npos)) return std::nullopt;
    const auto number = parseDecimal(rest.substr(0, comma), INT32_MIN, INT32_MAX);
    if (!number) return std::nullopt;
    numbers[i] = int32_t(*number);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return numbers;
}

// An absent key takes the fallback, but a present one that is neither "0" nor "1" gives nothing,
// which lets the caller reject the request.
std::optional<bool> parseFlag(const ServiceRequest& request, std::string_view key, bool fallback) {
  const std::string* text = request.value(key);
  if (!text) return fallback;
  if (*text == "0" || *text == "1") return *text == "1";
  return std::nullopt;
}

// The body is compressed, hence the binary content type. A failure to write or to deflate becomes
// a data error, not an empty body.
ServiceAnswer jsonAnswer(const platform::Value& root) {
  const auto text = platform::writeJSON(root);
  if (!text.ok()) return ServiceAnswer::dataError("the answer has no JSON form");
  const std::string& json = text.value();
  auto deflated = deflateValue(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  if (!deflated) return ServiceAnswer::dataError("the answer did not deflate");
  return ServiceAnswer::ok("application/octet-stream", std::move(*deflated));
}

// The lines a search answer hands over: the bus-line list's first page.
constexpr size_t kLinesOfFirstPage = 10;

// `count` is what this answer carries and `total` what was found in all. The line, map and fold
// fields start at 0, and answerSearch overwrites them where they apply.
platform::Value head(int type, int64_t count, int64_t total, bool couponOnly) {
  return platform::Value::dictionary({{"type", type},
                                      {"error", 0},
                                      {"marks", total > 0 ? 1 : 0},
                                      {"linetotal", 0},
                                      {"isshowmap", 0},
                                      {"discount_search", couponOnly ? 1 : 0},
                                      {"rnum", count},
                                      {"landmark", 0},
                                      {"total", total},
                                      {"foldtype", 0},
                                      {"foldnum", 0}});
}

platform::Value areaPoint(const CatalogArea& area, bool withName) {
  platform::Value value = platform::Value::dictionary();
  if (withName) value.set("cname", area.name);
  value.set("pointx", std::to_string(area.point.x));
  value.set("pointy", std::to_string(area.point.y));
  value.set("ccode", area.code);
  return value;
}

// The answer of a keyword that names the sample city or one of its districts.
ServiceAnswer cityAnswer(const PlaceCatalog& catalog, const CatalogArea& area) {
  platform::Value detail = platform::Value::dictionary({{"city", areaPoint(catalog.city(), true)}});
  // A district comes on top of the city's own point; a keyword naming the city itself gets no
  // "area".
  if (area.code != catalog.city().code) detail.set("area", areaPoint(area, false));
  platform::Value root = platform::Value::dictionary({{"info", head(kTypeCity, 0, 0, false)}, {"detail", detail}});
  return jsonAnswer(root);
}

// Up to three names the keyword may have meant: names read alike, or one character apart.
std::vector<std::string> correctionsFor(const PlaceCatalog& catalog, std::string_view keyword) {
  // Blank separators and all readings of each character are switched on so that the keyword's
  // pinyin has the same form as the places' stored pinyin, and the two can be compared unit by
  // unit.
  ChineseToPinyin readings;
  readings.setBlankSeparator(true);
  readings.setPolyphone(true);
  const std::string keywordPinyin = readings.pinyinForChinese(keyword);
  const auto split = [](std::string_view text) {
    std::vector<std::string_view> units;
    size_t start = 0;
    while (start <= text.size()) {
      const size_t blank = text.find(' ', start);
      units.push_back(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
      if (blank == std::string_view::npos) break;
      start = blank + 1;
    }
    return units;
  };
  // These are views into keywordPinyin, which therefore has to live as long as they do.
  const auto keywordUnits = split(keywordPinyin);
  const std::u16string keywordChars = platform::toUTF16(keyword);
  std::vector<std::string> hints;
  for (const CatalogPlace& place : catalog.places()) {
    if (hints.size() >= kMaximumHints) break;
    if (std::find(hints.begin(), hints.end(), place.name) != hints.end()) continue;
    const std::u16string nameChars = platform::toUTF16(place.name);
    // Only names of equal length are compared. One-character names are left out because any two of
    // them would count as one character apart.
    if (nameChars.size() != keywordChars.size() || nameChars.size() < 2) continue;
    size_t differing = 0;
    for (size_t i = 0; i < nameChars.size(); ++i) differing += nameChars[i] != keywordChars[i];
    bool alike = differing <= 1;
    // The reading comparison is needed only when more than one character differs; then every unit
    // must share a reading with its counterpart. Hints are taken in catalogue order until three
    // are found, not by closeness.
    if (!alike) {
      const auto nameUnits = split(place.pinyin);
      alike = nameUnits.size() == keywordUnits.size();
      for (size_t i = 0; alike && i < nameUnits.size(); ++i) {
        alike = ChineseToPinyin::isPinyinUnitPolyphoneEqualToUnit(nameUnits[i], keywordUnits[i]);
      }
    }
    if (alike) hints.push_back(place.name);
  }
  return hints;
}

// Without hints the "detail" stays an empty dictionary, with no "qchint" key.
platform::Value emptyList(const SearchQuery& query, const std::vector<std::string>& hints) {
  platform::Value detail = platform::Value::dictionary();
  if (!hints.empty()) {
    platform::Value list = platform::Value::array();
    for (const std::string& word : hints) list.push(platform::Value::dictionary({{"word", word}}));
    detail.set("qchint", list);
  }
  return platform::Value::dictionary({{"info", head(kTypeList, 0, 0, query.couponOnly)}, {"detail", detail}});
}

double distanceTo(ServerPoint a, ServerPoint b) { return groundMetres(a, b); }

// Points on the edges count as inside. The rectangle must hold its minimum corner first, or
// nothing is inside.
bool inside(const std::array<int32_t, 4>& rect, ServerPoint p) {
  return p.x >= rect[0] && p.y >= rect[1] && p.x <= rect[2] && p.y <= rect[3];
}

// The places of the catalogue a keyword may fit, in the catalogue's order: for letters, the ones
// its reading index gives; nothing when every place must be looked at.
std::optional<std::vector<size_t>> candidatesFor(const PlaceCatalog& catalog, const KeywordMatcher& matcher) {
  // No list means that every place has to be checked, whereas an empty list means that no place
  // can fit; callers must keep the two apart.
  if (!matcher.fitsByLettersOnly()) return std::nullopt;
  return catalog.readingIndex().candidatesForLetters(matcher.letters());
}

// `candidates`, when given, are the only places of `places` that may fit (candidatesFor).
std::vector<Match> findMatches(const std::vector<CatalogPlace>& places, const SearchQuery& query, int64_t radius,
                               const std::vector<size_t>* candidates = nullptr) {
  const KeywordMatcher matcher(query.keyword);
  std::vector<Match> matches;
  const size_t count = candidates ? candidates->size() : places.size();
  for (size_t k = 0; k < count; ++k) {
    // Candidates are positions in the catalogue they were made from, so they may only be passed
    // together with that catalogue's places.
    const size_t i = candidates ? (*candidates)[k] : k;
    if (query.couponOnly && places[i].couponCount == 0) continue;
    // The result is tested for presence, not value, since the best rank is 0.
    const auto rank = matcher.rank(places[i]);
    if (!rank) continue;
    const double metres = distanceTo(places[i].point, query.centre);
    // A radius of 0 sets no limit, and a place exactly at the radius is kept.
    if (radius > 0 && metres > double(radius)) continue;
    matches.push_back({i, *rank, metres});
  }
  return matches;
}

// {"cname", "cnum"} of every city but the searched one that has the keyword.
platform::Value citiesWithMatches(const PlaceCatalog& catalog, const OtherCityPlaces& others, const SearchQuery& query) {
  platform::Value cities = platform::Value::array();
  const auto add = [&](const CatalogArea& area, const std::vector<CatalogPlace>& places) {
    // Radius 0 counts matches across the whole city, though the coupon filter of the query still
    // applies.
    const auto found = findMatches(places, query, 0);
    if (!found.empty()) cities.push(platform::Value::dictionary({{"cname", area.name}, {"cnum", int64_t(found.size())}}));
  };
  if (!catalog.isSampleCity(query.city)) add(catalog.city(), catalog.places());
  const OtherCity* searched = others.cityNamed(query.city);
  for (const OtherCity& city : others.cities()) {
    // Compares addresses, so cityNamed has to return an element of this same list. When the
    // searched city is unknown the pointer is null and no city is left out.
    if (&city != searched) add(city.area, city.places);
  }
  return cities;
}

platform::Value otherCitiesAnswer(const SearchQuery& query, const platform::Value& cities) {
  platform::Value group = platform::Value::dictionary({{"cities", cities}});
  return platform::Value::dictionary({{"info", head(kTypeOtherCities, 0, 0, query.couponOnly)},
                                      {"detail", platform::Value::dictionary({{"result", platform::Value::array({group})}})}});
}

void sortMatches(const std::vector<CatalogPlace>& places, const SearchQuery& query, std::vector<Match>& matches) {
  // Rank comes first, then places inside the map rectangle, then distance from the centre. A name
  // match outside the map thus still precedes a category match inside it.
  const auto byRelevance = [&](const Match& a, const Match& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (query.rect) {
      const bool ia = inside(*query.rect, places[a.index].point);
      const bool ib = inside(*query.rect, places[b.index].point);
      if (ia != ib) return ia;
    }
    return a.metres < b.metres;
  };
  if (query.sort == "1" && query.user) {
    // Nearest to the user first.
    const auto fromUser = [&](const Match& m) { return distanceTo(places[m.index].point, *query.user); };
    // The sorts are stable, so places equal in every respect stay in catalogue order and pages do
    // not shift between requests.
    std::stable_sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) { return fromUser(a) < fromUser(b); });
  } else if (query.sort == "1") {
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.metres < b.metres; });
  } else if (query.sort == "2") {
    // Equal star levels fall back to relevance.
    std::stable_sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) {
      const int sa = places[a.index].starLevel;
      const int sb = places[b.index].starLevel;
      return sa != sb ? sa > sb : byRelevance(a, b);
    });
  } else {
    std::stable_sort(matches.begin(), matches.end(), byRelevance);
  }
}

// The "stype" values are those sortMatches tests in the query's sort field, so the two must change
// together.
platform::Value sortOptions() {
  platform::Value options = platform::Value::array();
  options.push(platform::Value::dictionary({{"stype", "0"}, {"desc", "默认排序"}}));
  options.push(platform::Value::dictionary({{"stype", "1"}, {"desc", "距离优先"}}));
  options.push(platform::Value::dictionary({{"stype", "2"}, {"desc", "好评优先"}}));
  return options;
}

// The category of the keyword and its sub-categories: a list when there are at least two, else
// the name alone.
void addCategory(const PlaceCatalog& catalog, std::string_view keyword, platform::Value& detail) {
  std::optional<std::string> category = PlaceCatalog::categoryNamed(keyword);
  // A keyword that names a sub-category is shown under its parent, which brings in its sibling
  // sub-categories. A keyword that is neither leaves the detail untouched.
  if (!category) category = PlaceCatalog::parentOf(keyword);
  if (!category) return;
  detail.set("catalog_name", *category);
  const std::vector<std::string> subs = catalog.subCategoriesOf(*category);
  if (subs.size() < 2) {
    detail.set("subcatalog", *category);
    return;
  }
  platform::Value list = platform::Value::array();
  for (const std::string& name : subs) list.push(name);
  detail.set("subcatalog", platform::Value::dictionary({{*category, list}}));
}

// `why` must be empty on entry, as its content is what marks a failed check. On failure it holds
// the reason and nothing is returned.
std::optional<SearchQuery> parseSearch(const ServiceRequest& request, bool around, std::string& why) {
  SearchQuery query;
  const std::string* keyword = request.value("wd");
  const std::string* city = request.value("c");
  // Page size and page number have no defaults here: a missing value gives nothing, just like one
  // out of range, and the request is refused.
  const auto pageSize = request.value("rn") ? parseDecimal(*request.value("rn"), 1, PlaceSearchService::kMaximumPageSize)
                                            : std::nullopt;
  const auto page = request.value("pn") ? parseDecimal(*request.value("pn"), 0, kMaximumPage) : std::nullopt;
  const auto fold = parseFlag(request, "nf", true);
  const auto noJump = parseFlag(request, "nj", false);
  const auto coupon = parseFlag(request, "dc", false);
  if (!keyword || !city) {
    why = "a place search needs c and wd";
  } else if (!pageSize || !page) {
    why = "rn and pn must be page size and page number";
  } else if (!fold || !noJump || !coupon) {
    why = "nf, nj and dc are 0 or 1";
  }
  // Has to come before the values below are read, since they may be absent.
  if (!why.empty()) return std::nullopt;
  query.keyword = (platform::trimWhitespaceAndNewlines(*keyword));
  query.city = *city;
  query.pageSize = *pageSize;
  query.page = *page;
  query.fold = *fold;
  query.noCityJump = *noJump;
  query.couponOnly = *coupon;
  // Taken unchecked; a value that sortMatches does not know sorts by relevance.
  if (const std::string* sort = request.value("ext")) query.sort = *sort;
  // A search around a centre returns from this branch, so it never has a rectangle or a user
  // position.
  if (around) {
    const auto radius = request.value("r") ? parseDecimal(*request.value("r"), 1, kMaximumRadius) : std::nullopt;
    const auto x = request.value("px") ? parseDecimal(*request.value("px"), INT32_MIN, INT32_MAX) : std::nullopt;
    const auto y = request.value("py") ? parseDecimal(*request.value("py"), INT32_MIN, INT32_MAX) : std::nullopt;
    if (!radius || !x || !y) {
      why = "a search around a centre needs r, px and py";
      return std::nullopt;
    }
    query.radius = *radius;
    query.centre = {int32_t(*x), int32_t(*y)};
    return query;
  }
  query.rect = parseNumbers(request.value("b"), 4);
  const auto position = parseNumbers(request.value("cpos"), 2);
  if (!query.rect || !position) {
    why = "b must be four and cpos two whole numbers";
    return std::nullopt;
  }
  // The new corners are all computed before the old ones are overwritten: 30,80,10,20 becomes
  // 10,20,30,80.
  auto& r = *query.rect;
  // The rectangle may come with its corners in any order (the client's y grows southward).
  r = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  // Added in 64 bits because the sum can exceed 32: 2000000000 and 2100000000 add up to
  // 4100000000, while their middle, 2050000000, fits again.
  query.centre = {int32_t((int64_t(r[0]) + r[2]) / 2), int32_t((int64_t(r[1]) + r[3]) / 2)};
  // "0,0" when the app has no position.
  if ((*position)[0] != 0 || (*position)[1] != 0) query.user = ServerPoint{(*position)[0], (*position)[1]};
  return query;
}

}  // namespace

PlaceSearchService::PlaceSearchService(const RoadNetwork& network, const std::string& dataDirectory)
    : catalog_(network, dataDirectory) {}

// "synmks" asks for dots and "rn" for a search around a centre; any other value is treated as a
// city search.
ServiceAnswer PlaceSearchService::answer(const ServiceRequest& request, std::string_view qt) const {
  if (qt == "synmks") return answerDots(request);
  return answerSearch(request, qt == "rn");
}

ServiceAnswer PlaceSearchService::answerSearch(const ServiceRequest& request, bool around) const {
  std::string why;
  const auto parsed = parseSearch(request, around, why);
  if (!parsed) return ServiceAnswer::badRequest(why);
  SearchQuery query = *parsed;
  // An empty keyword would fit every place by name, so it is answered with an empty list at once.
  if (query.keyword.empty()) return jsonAnswer(emptyList(query, {}));

  const bool sampleCity = catalog_.isSampleCity(query.city);
  // Done before the city is looked up, so naming the sample city or a district of it works
  // whichever city is being searched.
  if (!around && !query.noCityJump) {
    if (const auto area = catalog_.areaNamed(query.keyword)) return cityAnswer(catalog_, *area);
  }
  // From here on a null otherCity means that the sample city is searched, because the case of an
  // unknown city returns just below.
  const OtherCity* otherCity = sampleCity ? nullptr : otherCities_.cityNamed(query.city);
  if (!sampleCity && !otherCity) {
    // A city without places here: the cities that have the keyword, else an empty page.
    const auto cities = citiesWithMatches(catalog_, otherCities_, query);
    if (cities.size() == 0) return jsonAnswer(emptyList(query, {}));
    return jsonAnswer(otherCitiesAnswer(query, cities));
  }
  const std::vector<CatalogPlace>& places = otherCity ? otherCity->places : catalog_.places();
  // Dropping the rectangle also turns off the inside-the-map criterion in sortMatches. Searches
  // around a centre have no rectangle and keep their centre.
  if (otherCity && query.rect && !inside(*query.rect, otherCity->area.point)) {
    // The map still shows another city: rank by the distance from this city's centre.
    query.rect.reset();
    query.centre = otherCity->area.point;
  }

  // The lines whose names hold the keyword come along with a keyword search in the sample city.
  platform::Value lines = platform::Value::array();
  int64_t lineTotal = 0;
  // Lines are looked up for the first page only, so later pages report a "linetotal" of 0.
  if (busLines_ && sampleCity && !around && query.page == 0) {
    const auto found = busLines_->linesMatching(query.keyword);
    lineTotal = int64_t(found.size());
    for (size_t i = 0; i < found.size() && i < kLinesOfFirstPage; ++i) lines.push(BusLines::summary(*found[i]));
  }

  // The radius reported back in "center"; it grows along with the widening below.
  int64_t covered = query.radius;
  int extendType = 0;
  // The reading index covers the sample catalogue only, and its positions would point at the wrong
  // places in another city's list.
  const auto candidates = otherCity ? std::nullopt : candidatesFor(catalog_, KeywordMatcher(query.keyword));
  const std::vector<size_t>* only = candidates ? &*candidates : nullptr;
  std::vector<Match> matches = findMatches(places, query, query.radius, only);
  // Radii not above the one asked for are skipped: a search within 4000 goes on to 5000 and then
  // 10000, stopping at the first with a match. Searches limited to coupons are not widened.
  if (around && matches.empty() && !query.couponOnly) {
    for (int64_t wider : kWiderRadii) {
      if (wider <= query.radius) continue;
      matches = findMatches(places, query, wider, only);
      covered = wider;
      extendType = 1;
      if (!matches.empty()) break;
    }
  }
  // Lines found without places still make a list answer, ahead of the other cities, with no "pois"
  // in its detail.
  if (matches.empty() && lineTotal > 0) {
    platform::Value info = head(kTypeList, 0, 0, query.couponOnly);
    info.set("linetotal", lineTotal);
    return jsonAnswer(platform::Value::dictionary({{"info", info}, {"detail", platform::Value::dictionary({{"lines", lines}})}}));
  }
  if (matches.empty() && !around) {
    // Nothing in the searched city: the other cities that have the keyword, if any.
    const auto cities = citiesWithMatches(catalog_, otherCities_, query);
    if (cities.size() > 0) return jsonAnswer(otherCitiesAnswer(query, cities));
  }
  // Reached by searches around a centre as well. Hints come from the sample catalogue, so a search
  // in another city gets none.
  if (matches.empty()) return jsonAnswer(emptyList(query, otherCity ? std::vector<std::string>{} : correctionsFor(catalog_, query.keyword)));
  sortMatches(places, query, matches);

  const int64_t total = int64_t(matches.size());
  // With 23 matches and a page size of 10, page 2 covers positions 20 to 22. Page 3 starts at 30,
  // past the end, so the loop does not run and the answer has no places but keeps the total.
  const int64_t first = query.page * query.pageSize;
  const int64_t last = std::min(total, first + query.pageSize);
  platform::Value pois = platform::Value::array();
  for (int64_t i = first; i < last; ++i) pois.push(PlaceCatalog::content(places[matches[size_t(i)].index]));

  platform::Value info = head(kTypeList, pois.size(), total, query.couponOnly);
  const int64_t exact = std::count_if(matches.begin(), matches.end(), [](const Match& m) { return m.rank == kExactName; });
  // Folding needs some exact names but not only exact ones, and happens on the first page alone.
  // With 2 exact names among 15 matches, "foldnum" is 2. The count covers all matches, not just
  // those on the page.
  const bool folded = query.fold && query.page == 0 && exact > 0 && exact < total;
  if (folded) {
    info.set("foldtype", kFoldTypeFolded);
    info.set("foldnum", exact);
  }
  info.set("isshowmap", (total == 1 || folded) ? 1 : 0);

  platform::Value detail = platform::Value::dictionary({{"pois", pois}});
  if (lineTotal > 0) {
    info.set("linetotal", lineTotal);
    detail.set("lines", lines);
  }
  addCategory(catalog_, query.keyword, detail);
  detail.set("sort_field", sortOptions());
  detail.set("first_rank", "0");
  detail.set("del_dfrank", 0);
  // "extend_type" is 1 when the radius had to be widened, and "radius" is then the one that gave
  // the matches.
  if (around) detail.set("center", platform::Value::dictionary({{"radius", covered}, {"extend_type", extendType}}));
  return jsonAnswer(platform::Value::dictionary({{"info", info}, {"detail", detail}}));
}

// Places are taken in catalogue order without ranking or sorting, up to the number asked for.
ServiceAnswer PlaceSearchService::answerDots(const ServiceRequest& request) const {
  const std::string* keyword = request.value("wd");
  const std::string* city = request.value("c");
  const auto rect = parseNumbers(request.value("b"), 4);
  const auto most = request.value("mp") ? parseDecimal(*request.value("mp"), 1, kMaximumDots) : std::nullopt;
  if (!keyword || !city || !rect || !most) return ServiceAnswer::badRequest("dots need c, wd, b and mp");
  platform::Value pois = platform::Value::array();
  const std::string word = platform::trimWhitespaceAndNewlines(*keyword);
  // An empty keyword or a city other than the sample one is not an error; it gives a valid answer
  // without dots.
  if (!word.empty() && catalog_.isSampleCity(*city)) {
    const KeywordMatcher matcher(word);
    const auto candidates = candidatesFor(catalog_, matcher);
    const auto& places = catalog_.places();
    const size_t count = candidates ? candidates->size() : places.size();
    for (size_t k = 0; k < count; ++k) {
      const CatalogPlace& place = places[candidates ? (*candidates)[k] : k];
      if (int64_t(pois.size()) >= *most) break;
      // The cheap rectangle test runs first. Any rank will do, including the exact-name rank 0, as
      // only its presence is tested.
      if (inside(*rect, place.point) && matcher.rank(place)) pois.push(PlaceCatalog::content(place));
    }
  }
  // Both figures are the number of dots returned, so a result cut off at the limit does not show
  // that more places fit.
  platform::Value info = head(kTypeList, pois.size(), pois.size(), false);
  return jsonAnswer(platform::Value::dictionary({{"info", info}, {"detail", platform::Value::dictionary({{"pois", pois}})}}));
}
