/*
 * Fetches the places of a keyword around the visible map and keeps the last usable answer in
 * dotIndex_. search() builds a new index and sends it along as the request's context, leaving the
 * cache alone; connectionItemDidFinish() fills that same index with the parsed places, makes it
 * the cache and then posts the change. Readers fetch the dots with resultSetWithKeyword(). An
 * answer that cannot be used changes nothing and posts nothing.
 */
#include "search/poi_dot_data_manager.hpp"

#include <algorithm>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/gv_json_serialization.hpp"
#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"

namespace {

// One query value in GB 18030, with the reserved characters and "%" escaped.
std::string escaped(std::string_view text) {
  return platform::addingPercentEscapes(text, platform::TextEncoding::GB18030, {},
                                        platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}

// Edges may touch, so a rectangle covers itself. The sums are taken in 64 bits because an origin
// plus a size can pass the range of int.
bool covers(const GVRect& outer, const GVRect& inner) {
  return int64_t(inner.origin.x) >= outer.origin.x && int64_t(inner.origin.y) >= outer.origin.y &&
         int64_t(inner.origin.x) + inner.size.width <= int64_t(outer.origin.x) + outer.size.width &&
         int64_t(inner.origin.y) + inner.size.height <= int64_t(outer.origin.y) + outer.size.height;
}

}  // namespace

std::shared_ptr<POIDotDataManager> POIDotDataManager::defaultDataManager() {
  static platform::NeverDestroyed<std::shared_ptr<POIDotDataManager>> instance(create());
  return *instance;
}

std::shared_ptr<POIDotDataManager> POIDotDataManager::create() {
  // The constructor is private, so std::make_shared cannot reach it. The manager has to live in a
  // shared_ptr because search() calls shared_from_this().
  return std::shared_ptr<POIDotDataManager>(new POIDotDataManager());
}

POIDotDataManager::~POIDotDataManager() { GVConnectionPool::defaultConnectionPool().removeTask(this); }

void POIDotDataManager::search(const std::string& keyword, const GVRect& visibleRect, int32_t scale) {
  if (keyword.empty()) return;
  // The test uses the enlarged rectangle of the last answer. A request still under way is not in
  // the cache and does not hold back a new one.
  if (dotIndex_ && dotIndex_->keyword == keyword && dotIndex_->scale == scale && covers(dotIndex_->mapRect, visibleRect)) {
    return;
  }
  auto index = std::make_shared<POIDotIndex>();
  index->keyword = keyword;
  index->scale = scale;
  const GVRect& r = visibleRect;
  // Half a width and height is added on each side: x 1000 with width 400 becomes x 800 with width
  // 800, so the map can pan 200 units either way before a new request.
  index->mapRect = GVRect{{r.origin.x - r.size.width / 2, r.origin.y - r.size.height / 2},
                          {r.size.width * 2, r.size.height * 2}};
  std::string url = requestURL(*index);
  GVConnectionPool::defaultConnectionPool().addTask(
      GVConnectionItem::itemWithCmd(kCommand, std::move(url), shared_from_this(), index));
}

std::string POIDotDataManager::requestURL(const POIDotIndex& index) const {
  std::string city;
  if (currentCity_) {
    city = currentCity_();
  } else if (GVMapView* map = GVMapView::defaultMapView()) {
    city = map->currentCity();
  }
  const GVRect& r = index.mapRect;
  const int32_t x0 = CoordinateTransformer::clientToServerX(r.origin.x);
  const int32_t x1 = CoordinateTransformer::clientToServerX(r.origin.x + r.size.width);
  const int32_t y0 = CoordinateTransformer::clientToServerY(r.origin.y);
  const int32_t y1 = CoordinateTransformer::clientToServerY(r.origin.y + r.size.height);
  // The corners are put in order after the conversion, so b= carries the smaller x and y first
  // even when an axis runs the other way on the server.
  const std::string query = platform::stringWithFormat(
      "%@&c=%@&wd=%@&b=%d,%d,%d,%d&mp=150%@",
      {"?qt=synmks&s=2&fm=1&enable_xp=1", escaped(city), escaped(index.keyword), std::min(x0, x1), std::min(y0, y1),
       std::max(x0, x1), std::max(y0, y1), commonQueryParameters_ ? commonQueryParameters_() : std::string()});
  return serverURL(kRouteServiceServerSetting, query);
}

std::optional<std::vector<std::shared_ptr<JsonPOIInfo>>> POIDotDataManager::resultSetWithKeyword(
    const std::string& keyword, int32_t scale) const {
  // nullopt means no answer for this keyword and scale; an empty vector means an answer without
  // places.
  if (!dotIndex_ || dotIndex_->keyword != keyword || dotIndex_->scale != scale) return std::nullopt;
  return dotIndex_->dots;
}

void POIDotDataManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() != kCommand) return;
  const auto* requested = std::any_cast<std::shared_ptr<POIDotIndex>>(&item->context());
  if (!requested || !*requested) return;
  const std::optional<std::string> text = item->responseString(true);
  if (!text) return;
  std::optional<platform::Value> root = GVJSONSerialization::objectWithString(*text);
  if (!root || !root->isDictionary()) return;
  std::vector<std::shared_ptr<JsonPOIInfo>> dots;
  for (const platform::Value& entry : (*root)["detail"]["pois"].asArray()) {
    // A place that is no dictionary cannot be a record; it is skipped.
    if (!entry.isDictionary()) continue;
    platform::Value content = entry;
    dots.push_back(JsonPOIInfo::initWithContent(content));
  }
  (*requested)->dots = std::move(dots);
  // The cache is replaced before the post, because observers read the dots from it.
  dotIndex_ = *requested;
  platform::NotificationCenter::defaultCenter().post(GVDotResultChangedNotification);
}
