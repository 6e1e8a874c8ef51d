#pragma once
// GVRoutePointSearch: turns a typed place name into candidate points for one route end (command
// 223, "qt=poibus"). The answer is JSON, possibly wrapped in "RIZarCallback && RIZarCallback(…)";
// it is one of: a "pois" list (the candidates in the city, positions in degrees), a place-search
// answer ("detail") naming the other cities that have matches, or anything else (a failure).
//
// Every search that is not cancelled ends in exactly one delegate callback; a new search cancels
// the running one. The delegate is not retained. Surroundings (the map's city, visible rectangle
// and the user's position, the common query suffix) come from the environment, the standard one
// of place search unless set.
//
// Main thread only; the pool calls back there.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/gv_point_info.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"
#include "search/poi_search_data_manager.hpp"

class GVRoutePointSearch;

class GVRoutePointSearchDelegate {
 public:
  virtual ~GVRoutePointSearchDelegate() = default;
  virtual void routePointSearchDidFindPoints(GVRoutePointSearch& search,
                                             const std::vector<std::shared_ptr<GVPointInfo>>& points) = 0;
  // City entries: dictionaries with at least "cname".
  virtual void routePointSearchDidFindPointsInOtherCity(GVRoutePointSearch& search,
                                                        const std::vector<platform::Value>& cities) = 0;
  virtual void routePointSearchDidFailWithError(GVRoutePointSearch& search,
                                                const std::optional<platform::Error>& error) = 0;
};

class GVRoutePointSearch : public GVConnectionItemDelegate, public std::enable_shared_from_this<GVRoutePointSearch> {
 public:
  static constexpr int32_t kPointSearchCommand = 223;
  static constexpr std::string_view kCallbackHead = "RIZarCallback && RIZarCallback(";

  // Environment of every point search (the standard one of place search until set).
  static void setEnvironment(POISearchEnvironment environment);

  void search(const std::string& keyword, const std::optional<std::string>& city, const std::string& type,
              bool onlyInCity);
  void cancel();

  std::shared_ptr<GVRoutePointSearchDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<GVRoutePointSearchDelegate>& delegate) { delegate_ = delegate; }
  const std::vector<platform::Value>& resultInOtherCity() const { return resultInOtherCity_; }

  // The request URL, as search sends it.
  static std::string requestURL(const std::string& keyword, const std::optional<std::string>& city,
                                const std::string& type, bool onlyInCity);
  // The JSON text inside an answer (the callback wrapper taken off).
  static std::string unwrap(std::string_view response);
  // A candidate from one element of "pois" (degrees to engine world units).
  static std::shared_ptr<GVPointInfo> pointFromPOI(const platform::Value& poi);
  static _ZGMapPoint mapPointFromDegrees(double longitude, double latitude);

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

 private:
  void fail(const std::optional<platform::Error>& error);

  std::weak_ptr<GVRoutePointSearchDelegate> delegate_;
  std::vector<platform::Value> resultInOtherCity_;
  GVScopedRequester requester_{this};
};
