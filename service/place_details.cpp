/*
 * Derives a place's card extras from the sample data: phone numbers, comments, line times, station
 * exits and the nearest street view. Invented values come from a hash of the place's uid or the
 * line's name, without clock or random source, so equal input gives equal output. The rich details
 * and the comment list share one comment generator, which keeps the best comment identical to the
 * first listed one. Lines, exits and street views are found by scanning the whole network,
 * catalogue or panorama list on each call.
 */
#include "service/place_details.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// Folds the bytes into 32 bits with wrapping unsigned arithmetic; the final shifts spread high
// bits into the low ones that callers take remainders of. Callers pass different salts so that one
// text yields unrelated values. Changing a constant changes every derived phone number, comment
// and time.
uint32_t mix(std::string_view text, uint32_t salt) {
  uint32_t hash = 2166136261u ^ salt;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  hash ^= hash >> 13;
  hash *= 0x5bd1e995u;
  return hash ^ (hash >> 15);
}

// The hash picks by remainder of the table length, so adding or removing an entry here or in the
// phrase tables reshuffles the comments of existing places.
constexpr std::array<std::string_view, 12> kUsers = {"小王爱吃", "合肥老饕", "徽州行者", "包河小李", "庐阳阿芳", "蜀山看客",
                                                      "逍遥津人", "天鹅湖边", "瑶海老张", "大蜀山下", "三孝口", "四牌楼"};
constexpr std::array<std::string_view, 8> kFoodComments = {
    "味道不错，分量很足，服务员也很热情，下次还来。", "环境干净，上菜快，价格实惠。", "招牌菜很有特色，就是周末人有点多，要排队。",
    "朋友推荐来的，果然没让人失望。", "口味偏咸了一点，整体还可以。", "停车方便，适合家庭聚餐。",
    "性价比很高，团购更划算。", "老店了，几十年的味道没变。"};
constexpr std::array<std::string_view, 6> kHotelComments = {
    "房间干净整洁，隔音不错，早餐品种多。", "位置方便，离地铁站很近。", "前台服务热情，办理入住很快。",
    "床很舒服，就是空调有点吵。", "价格合理，出差首选。", "设施稍旧，但打扫得很干净。"};
constexpr std::array<std::string_view, 6> kShopComments = {
    "东西齐全，价格公道。", "周末人多，结账要排队。", "店员很耐心，会帮忙推荐。",
    "环境明亮，逛起来很舒服。", "经常有活动，会员打折。", "停车位不多，建议坐公交来。"};

// The phrase arrays differ in length and so in type; copying them into vectors gives the branches
// one return type, and static storage keeps the returned reference valid. Categories other than
// the two tested get the food phrases.
const auto& phrasesFor(std::string_view category) {
  static const std::vector<std::string_view> food(kFoodComments.begin(), kFoodComments.end());
  static const std::vector<std::string_view> hotel(kHotelComments.begin(), kHotelComments.end());
  static const std::vector<std::string_view> shop(kShopComments.begin(), kShopComments.end());
  if (category == "酒店") return hotel;
  if (category == "购物") return shop;
  return food;
}

// Depends only on the uid, category and index, so a given index yields the same comment however
// many are asked for.
PlaceComment commentAt(const CatalogPlace& place, size_t index) {
  const uint32_t h = mix(place.uid, uint32_t(index) * 2654435761u);
  const auto& phrases = phrasesFor(place.category);
  PlaceComment comment;
  comment.user = std::string(kUsers[h % kUsers.size()]);
  comment.content = std::string(phrases[(h >> 8) % phrases.size()]);
  // Newest first: a comment every few days back from the end of 2013.
  const int daysBack = int(index) * 3 + int((h >> 16) % 3);
  // Months count as 28 days, so the day stays within 1 to 28 and is valid in any month. For index
  // 10 with an offset of 1, daysBack is 31, giving month 11 and day 25. The offset is at most 2
  // and the step is 3, so dates strictly fall until the month stops at January, from 336 days
  // back.
  const int month = 12 - std::min(11, daysBack / 28);
  const int day = 28 - daysBack % 28;
  char time[32];
  std::snprintf(time, sizeof time, "2013-%02d-%02d", month, day);
  comment.time = time;
  return comment;
}

constexpr double kStopReachMetres = 400;
constexpr double kLandmarkReachMetres = 1500;

// Widens to double before subtracting, so distant coordinates cannot overflow an integer.
double metresBetween(ServerPoint a, ServerPoint b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

}  // namespace

// Expects the search record to be filled in already: the rich details go into an existing
// "richInfo" dictionary and are skipped if there is none. The phone number does not depend on
// that.
void addCardDetails(platform::Value& content, const CatalogPlace& place) {
  if (!place.category.empty() && place.poitype == 0) {
    const uint32_t h = mix(place.uid, 11);
    char phone[64];
    // Zero padding keeps the length fixed: a hash of 1234567 gives 567 and 1205, so
    // "0551-65671205".
    std::snprintf(phone, sizeof phone, "0551-6%03u%04u", h % 1000, (h >> 10) % 10000);
    std::string text = phone;
    if (place.category == "酒店" || place.category == "医院") {
      std::snprintf(phone, sizeof phone, ";0551-6%03u%04u", (h >> 3) % 1000, (h >> 17) % 10000);
      text += phone;
    }
    content.set("phone", text);
  }
  if (place.starLevel <= 0) return;
  platform::Value* found = content.mutableValue("richInfo");
  if (!found || !found->isDictionary()) return;
  platform::Value& richInfo = *found;
  richInfo.set("m_has_rich", 1);
  richInfo.set("m_intro", place.name + "位于" + (place.addr.empty() ? std::string("合肥市") : place.addr) + "附近，是一家" +
                              (place.subCategory.empty() ? place.category : place.subCategory) + "。");
  richInfo.set("m_poi_info", place.subCategory.empty() ? place.category : place.subCategory);
  if (place.commentCount > 0) {
    const PlaceComment best = commentAt(place, 0);
    richInfo.set("m_best_comment", platform::Value::dictionary({{"comment_user", best.user},
                                                                {"comment_time", best.time},
                                                                {"comment_content", best.content}}));
    // A star level of 4 reads as 8, 6 and 7.
    richInfo.set("m_comment", "口味" + std::to_string(place.starLevel * 2) + " 环境" +
                                  std::to_string(2 + place.starLevel) + " 服务" + std::to_string(3 + place.starLevel));
  }
}

std::vector<PlaceComment> placeComments(const CatalogPlace& place, size_t most) {
  std::vector<PlaceComment> comments;
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  const size_t count = std::min(most, size_t(std::max(0, place.commentCount)));
  for (size_t i = 0; i < count; ++i) comments.push_back(commentAt(place, i));
  return comments;
}

platform::Value linesThroughStop(const RoadNetwork& network, const CatalogPlace& stop) {
  platform::Value lines = platform::Value::array();
  const auto& all = network.lines();
  for (size_t index = 0; index < all.size(); ++index) {
    const TransitLine& line = all[index];
    // The first and last stops are read below, so a line without stops must be skipped.
    if (line.stops.empty()) continue;
    // A bus stop is passed by the bus lines, a station by the metro lines, that stop within reach.
    if (line.type != (stop.poitype == 2 ? 2 : 1)) continue;
    const bool through = std::any_of(line.stops.begin(), line.stops.end(), [&](const TransitStop& s) {
      return s.name == stop.name || metresBetween(s.point, stop.point) < kStopReachMetres;
    });
    if (!through) continue;
    // Hashing the line's name, not the stop's, shows the same times at every stop. First
    // departures fall between 05:00 and 06:45, last ones between 21:00 and 23:45, in quarter
    // hours.
    const uint32_t h = mix(line.name, 7);
    char first[8], last[8];
    std::snprintf(first, sizeof first, "%02d:%02d", 5 + int(h % 2), int((h >> 4) % 4) * 15);
    std::snprintf(last, sizeof last, "%02d:%02d", 21 + int((h >> 8) % 3), int((h >> 12) % 4) * 15);
    lines.push(platform::Value::dictionary({{"name", line.name},
                                            {"uid", "line" + std::to_string(index + 1)},
                                            {"from", line.stops.front().name},
                                            {"to", line.stops.back().name},
                                            {"satime", std::string(first)},
                                            {"eatime", std::string(last)}}));
  }
  return lines;
}

platform::Value exitsOfStation(const PlaceCatalog& catalog, const CatalogPlace& station) {
  // Four exits at the corners, 60 m out; each lists the named places nearest to it within reach.
  constexpr std::array<std::pair<int, int>, 4> kCorners = {{{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}};
  constexpr std::array<std::string_view, 4> kNames = {"A口", "B口", "C口", "D口"};
  platform::Value exits = platform::Value::array();
  for (size_t e = 0; e < kCorners.size(); ++e) {
    const ServerPoint exitPoint{station.point.x + kCorners[e].first * 60, station.point.y + kCorners[e].second * 60};
    std::vector<std::pair<double, const CatalogPlace*>> near;
    for (const CatalogPlace& place : catalog.places()) {
      // Stops and stations have a non-zero poitype and do not serve as landmarks.
      if (place.poitype != 0 || place.uid == station.uid) continue;
      const double d = metresBetween(place.point, exitPoint);
      if (d < kLandmarkReachMetres) near.emplace_back(d, &place);
    }
    // Equal distances are settled by uid, because std::sort promises no order for ties.
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second->uid < b.second->uid;
    });
    platform::Value landmarks = platform::Value::array();
    for (size_t i = 0; i < near.size() && i < 3; ++i) {
      landmarks.push(platform::Value::dictionary({{"name", near[i].second->name}}));
    }
    exits.push(platform::Value::dictionary({{"name", std::string(kNames[e])}, {"landmarks", landmarks}}));
  }
  return exits;
}

// The limit shrinks to the best distance so far. A panorama exactly at the reach still counts, and
// of two equally near ones the later in the list wins.
platform::Value streetViewOf(const PanoramaSites* sites, const CatalogPlace& place) {
  if (!sites) return platform::Value();
  const PanoramaSite* best = nullptr;
  double bestMetres = kStreetViewReachMetres;
  for (const PanoramaSite& site : sites->sites) {
    const double d = std::hypot(site.x - place.point.x, site.y - place.point.y);
    if (d <= bestMetres) {
      bestMetres = d;
      best = &site;
    }
  }
  if (!best) return platform::Value();
  return platform::Value::dictionary({{"svid", best->svid},
                                      {"x", std::to_string(int64_t(std::llround(best->x)))},
                                      {"y", std::to_string(int64_t(std::llround(best->y)))}});
}
