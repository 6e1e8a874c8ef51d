/*
 * Computes what the result list and its filter bar show and send, from plain values and without
 * keeping state. The item builders produce the texts of a filter list and its chosen row;
 * filterSearch takes that same list with a tapped index and turns it back into a search. Row kinds
 * feed the heights, which shouldAppendIndicatorCell adds up to place the page controls. Values
 * that match nothing fall back to a default row, text or height rather than an error.
 */
#include "search/results/result_list_rules.hpp"

#include <algorithm>
#include <cstdio>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/text.hpp"

namespace result_list {

namespace {

constexpr double kIndicatorReserve = 81.6;
constexpr double kBusLineRowHeight = 68;
constexpr const char* kRecommended = "推荐排序";
constexpr const char* kAllPrefix = "全部";
constexpr size_t kKeywordCutAt = 26;
constexpr size_t kKeywordKept = 24;

// A value that is not a string counts as no match.
bool startsWith(const platform::Value& text, std::string_view prefix) {
  return text.isString() && text.asString().starts_with(prefix);
}

std::string format(const char* pattern, int32_t a) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, a);
  return text;
}

std::string format(const char* pattern, int32_t a, int32_t b) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// A missing value gives 0, the same as a match on the first item. An empty list gives 0 as well,
// so the result is not proof that an item exists.
int32_t indexOf(const std::vector<std::string>& items, const std::string& value) {
  const auto found = std::find(items.begin(), items.end(), value);
  return found == items.end() ? 0 : int32_t(found - items.begin());
}

}  // namespace

// The tests run from the most specific kind to the plainest. A rich "美食" place with only cmtNum 3
// is a restaurant, but the same numbers under another category give a plain row, because the last
// test ignores cmtNum. A rich "酒店" place without m_poiInfo and with avPrice 300 is kCellHotel
// while cmtNum is 0, and kCellFullHotel once it has comments.
int cellTypeFromPOI(const JsonPOIInfo& place, bool couponOnly) {
  if (couponOnly) return kCellCoupon;
  const bool rich = place.isRich();
  const bool rated = place.cmtLevel() > 0 || place.cmtNum() > 0 || place.avPrice() > 0;
  if (rich && startsWith(place.classTypePath(), "美食") && rated) return kCellRestaurant;
  if (rich && startsWith(place.classTypePath(), "酒店") && rated) {
    const bool full = place.m_poiInfo().has_value() || (place.avPrice() > 0 && place.cmtNum() > 0);
    return full ? kCellFullHotel : kCellHotel;
  }
  if (rich && (place.cmtLevel() > 0 || place.avPrice() > 0)) return kCellSimpleRich;
  return kCellPlain;
}

double rowHeightForCellType(int type) {
  switch (type) {
    case kCellPlain: return 68;
    case kCellRestaurant:
    case kCellFullHotel: return 100;
    // Covers kCellSimpleRich, kCellHotel and kCellCoupon as well as unknown types.
    default: return 84;
  }
}

const char* reuseIdentifierForCellType(int type) {
  switch (type) {
    case kCellSimpleRich: return "SimpleRichSearchResultCell";
    case kCellRestaurant: return "PoiResultCellForRepast";
    case kCellFullHotel: return "PoiResultCellForFullHotel";
    case kCellHotel: return "PoiResultCellForHotel";
    case kCellCoupon: return "PoiResultCellForDiscount";
    default: return "CategorySearchCell";
  }
}

std::string categoryText(const std::string& classTypePath) {
  if (classTypePath.empty()) return "--";
  // The last colon counts, so "a:b:c" gives "c"; a path ending in a colon leaves nothing and shows
  // "--".
  const size_t colon = classTypePath.rfind(':');
  const std::string last = colon == std::string::npos ? classTypePath : classTypePath.substr(colon + 1);
  return last.empty() ? "--" : last;
}

int32_t pageCount(int32_t totalCount, int32_t countPerPage) {
  if (countPerPage <= 0) return 0;
  // Rounds up by truncating: 21 results at 10 a page give 20/10 + 1 = 3, and 20 give 1.9 + 1 =
  // 2.9, so 2. A total of 0 gives 0.9, so 0 pages.
  const double pages = double(totalCount - 1) / double(countPerPage) + 1.0;
  return pages < 0 ? 0 : int32_t(pages);
}

std::string pageLabel(int32_t currentPage, int32_t totalCount, int32_t countPerPage) {
  const int32_t pages = pageCount(totalCount, countPerPage);
  if (pages == 0) return "1/1";
  return format("%d/%d", currentPage + 1, pages);
}

int busLineRows(int32_t lineTotal, bool canStepBack) {
  if (canStepBack || lineTotal <= 0) return 0;
  return lineTotal > 2 ? 3 : lineTotal;
}

// The limits follow the number of digits: 7 takes one third, 42 two thirds, and 100 or more the
// whole width.
double lineCountLabelShare(int32_t lineTotal) {
  if (lineTotal < 10) return 1.0 / 3.0;
  if (lineTotal < 100) return 2.0 / 3.0;
  return 1.0;
}

// With the bar's bottom at 64, two bus rows, no filter bar and two plain places, the height is 64
// + 136 + 136 = 336; with the reserve it is 417.6, which leaves a 460 view unfilled. A third plain
// place makes it 485.6, and the indicator cell is appended.
bool shouldAppendIndicatorCell(double navigationBarBottom, int busRows, const std::vector<int>& placeCellTypes,
                               double filterBarHeight, double viewHeight) {
  double height = navigationBarBottom + kBusLineRowHeight * busRows + filterBarHeight;
  for (int type : placeCellTypes) height += rowHeightForCellType(type);
  return height + kIndicatorReserve >= viewHeight;
}

FilterItems radiusItems(int32_t circumRadius) {
  FilterItems result{{"500米", "1000米", "2000米", "5000米"}, 0};
  // The text must equal an item exactly. 8000 is capped to "5000米" and selects row 3, while 3000
  // has no item and selects row 0.
  result.current = indexOf(result.items, format("%d米", std::min(circumRadius, 5000)));
  return result;
}

FilterItems categoryItems(const std::vector<std::string>& firstLayer, const std::string& searchKeyword) {
  FilterItems result{firstLayer, 0};
  result.current = indexOf(result.items, searchKeyword);
  return result;
}

FilterItems sortItems(const std::vector<SortOption>& options, bool removeRecommended,
                      const std::optional<std::string>& currentDescription) {
  FilterItems result;
  if (!removeRecommended) result.items.push_back(kRecommended);
  for (const SortOption& option : options) {
    // Options without a description are left out, so a row number need not equal the option's
    // position; filterSearch therefore finds the option by its text.
    if (!option.desc.empty()) result.items.push_back(option.desc);
  }
  result.current = indexOf(result.items, currentDescription.value_or(std::string()));
  return result;
}

FilterSearch filterSearch(FilterKind kind, const FilterItems& items, int32_t chosen, const std::string& searchKeyword,
                          const std::vector<SortOption>& options) {
  FilterSearch search;
  search.keyword = searchKeyword;
  // An index outside the list sends the keyword alone. The check also guarantees a non-empty list
  // for the front() call in the category case.
  if (chosen < 0 || size_t(chosen) >= items.items.size()) return search;
  const std::string& item = items.items[size_t(chosen)];
  switch (kind) {
    case FilterKind::Radius: {
      // The text without its last character ("米"), read as a number.
      const std::u16string units = platform::toUTF16(item);
      // Cut in UTF-16 units because "米" takes three bytes in UTF-8: "1000米" has 5 units and leaves
      // "1000". A text shorter than two units leaves 0.
      int32_t radius = 0;
      if (units.size() >= 2) {
        const std::string digits = platform::fromUTF16(units.substr(0, units.size() - 1));
        radius = int32_t(std::strtol(digits.c_str(), nullptr, 10));
      }
      search.radius = radius;
      search.isDistanceFilter = true;
      break;
    }
    case FilterKind::Category:
      // The first item stands for the parent category. An item such as "全部美食" loses its prefix and
      // searches for "美食"; other items are searched as they are.
      search.parentCategory = items.items.front();
      search.keyword = item.starts_with(kAllPrefix) ? item.substr(std::string_view(kAllPrefix).size()) : item;
      break;
    case FilterKind::Sort:
      // Set even when no option matches, as for the recommended order, so that an earlier sort key
      // can be told from one deliberately left empty.
      search.setsSortKey = true;
      for (const SortOption& option : options) {
        if (option.desc == item) {
          search.sortKey = option.stype;
          break;
        }
      }
      break;
  }
  return search;
}

std::string radiusNoticeText(int32_t askedRadius, int32_t coverRadius, int32_t enlargeType) {
  switch (enlargeType) {
    case 1: return "5000米内结果少，已为您切换至全城";
    case 2: return format("%d米内无结果，已为您切换至全城", askedRadius);
    // An asked radius of 5000 is worded as 1000, so asked 5000 with cover 5000 reads
    // "1000米内无结果，已为您切换至5000米".
    case 3: return format("%d米内无结果，已为您切换至%d米", askedRadius == 5000 ? 1000 : askedRadius, coverRadius);
    default: return "结果成功返回！";
  }
}

std::string radiusButtonTitle(int32_t enlargeType, int32_t coverRadius, int32_t circumRadius) {
  // Types 0 and 3 keep a distance in the title; other types show the whole city. Type 3 with cover
  // 2000 and circum 500 gives "2000米", and a cover of 0 falls back to "500米".
  if (enlargeType != 0 && enlargeType != 3) return "全城";
  return format("%d米", coverRadius != 0 ? coverRadius : circumRadius);
}

const char* filterButtonKey(FilterKind kind, bool fromCircum) {
  switch (kind) {
    case FilterKind::Radius: return fromCircum ? "I_CPO_DIS_BTN" : "I_S_C_F_D";
    case FilterKind::Category: return fromCircum ? "I_CPO_CATEG_BTN" : "I_S_C_F_C";
    case FilterKind::Sort: return fromCircum ? "I_CPO_SORT_BTN" : "I_S_C_F_S";
  }
  return "";
}

std::string cutKeyword(const std::string& keyword) {
  const std::u16string units = platform::toUTF16(keyword);
  // A keyword of 25 units stays whole; one of 26 becomes 24 units and the dots. Counting units
  // makes a common Chinese character count as one, not three.
  if (units.size() < kKeywordCutAt) return keyword;
  return platform::fromUTF16(units.substr(0, kKeywordKept)) + "...";
}

std::string choiceExplanation(const std::string& city, const std::string& keyword, const std::string& trailing) {
  // TemporarySelectingViewController looks for the cutKeyword result inside this text to colour
  // it, so both must shorten the keyword in the same way.
  return "在" + city + "没有找到“" + cutKeyword(keyword) + "”，" + trailing;
}

}  // namespace result_list

#include "platform/foundation/value.hpp"

namespace result_list {

std::optional<std::string> busLineFromToDescription(const platform::Value& line) {
  const std::string from = line["from"].isString() ? line["from"].asString() : std::string();
  const std::string to = line["to"].isString() ? line["to"].asString() : std::string();
  if (!from.empty() && !to.empty()) return from + " - " + to;
  const std::string name = line["name"].isString() ? line["name"].asString() : std::string();
  // Takes the text from the first "(" to the last ")", so inner brackets survive: "102路(东站-西站)"
  // gives "东站-西站". Empty brackets or a missing one give no description.
  const size_t open = name.find('(');
  const size_t close = name.rfind(')');
  if (open != std::string::npos && close != std::string::npos && close > open + 1) {
    return name.substr(open + 1, close - open - 1);
  }
  return std::nullopt;
}

bool busLineIsSubway(const platform::Value& line) {
  const platform::Value& co = line["CO"];
  // The field may be text or a number. "", "0", 0 and a missing field all mean no metro line;
  // other text and non-zero numbers mean one.
  if (co.isString()) return !co.asString().empty() && co.asString() != "0";
  return co.isNumber() && co.asInt() != 0;
}

}  // namespace result_list
