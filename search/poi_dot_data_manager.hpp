#pragma once
// The small dots of a search's other places around the visible map. POIDotDataManager asks the
// route and place server for the places of a keyword inside a rectangle ("qt=synmks", command
// 218) and keeps the last usable answer as POIDotIndex, its one-entry cache: a request covers
// twice the visible width and height, so panning inside it asks nothing. Each usable answer posts
// GVDotResultChangedNotification (no object).
//
// One shared manager for the process; main thread only (the pool answers on the main thread).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/place/json_poi_info.hpp"
#include "map/view/gv_rect.hpp"

inline constexpr std::string_view GVDotResultChangedNotification = "GVDotResultChangedNotification";

// The keyword, scale level and rectangle (map-point units) of one answer, with its places in
// answer order.
struct POIDotIndex {
  std::string keyword;
  int32_t scale = 0;
  GVRect mapRect{};
  std::vector<std::shared_ptr<JsonPOIInfo>> dots;
};

class POIDotDataManager : public GVConnectionItemDelegate, public std::enable_shared_from_this<POIDotDataManager> {
 public:
  static constexpr int32_t kCommand = 218;

  static std::shared_ptr<POIDotDataManager> defaultDataManager();
  // A manager of its own (tests).
  static std::shared_ptr<POIDotDataManager> create();
  ~POIDotDataManager() override;

  // Where the requests take the city (the map view's current city unless set) and the common
  // query suffix (none unless set; the application plugs it in).
  void setCurrentCity(std::function<std::string()> city) { currentCity_ = std::move(city); }
  void setCommonQueryParameters(std::function<std::string()> parameters) { commonQueryParameters_ = std::move(parameters); }

  // Asks for the dots of the keyword around the visible rectangle, unless the cache covers it.
  void search(const std::string& keyword, const GVRect& visibleRect, int32_t scale);
  // A copy of the cached dots when the cache has this keyword and scale (wherever it lies).
  std::optional<std::vector<std::shared_ptr<JsonPOIInfo>>> resultSetWithKeyword(const std::string& keyword,
                                                                                int32_t scale) const;
  const std::shared_ptr<POIDotIndex>& dotIndex() const { return dotIndex_; }

  // The request text for an index: the server address, query and common parameters.
  std::string requestURL(const POIDotIndex& index) const;

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>&, const platform::Error&) override {}

 private:
  POIDotDataManager() = default;

  std::shared_ptr<POIDotIndex> dotIndex_;
  std::function<std::string()> currentCity_;
  std::function<std::string()> commonQueryParameters_;
};
