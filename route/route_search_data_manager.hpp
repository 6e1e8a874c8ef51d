#pragma once
// RouteSearchDataManager: the one keeper of the current route search (its parameter) and of its
// answer (the result on show). It builds the query URLs of the three route modes and sends
// nothing itself. Main thread only; the single instance is made on first use under a lock.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "route/route_result.hpp"
#include "route/route_search_parameter.hpp"

inline constexpr const char* kGVShowRouteMiniDetailNotification = "GVShowRouteMiniDetailNotification";
inline constexpr const char* kGVClearRouteInTableBarNotification = "GVClearRouteInTableBarNotification";

// What the route queries take from around them: the map view's city at its centre, the common
// query suffix of the app shell, and the device's hour. Until the map view and the shell provide
// them, the city is empty, the suffix empty and the hour that of the local clock.
struct RouteSearchEnvironment {
  std::function<std::string()> currentCity;
  std::function<std::string()> commonQueryParameters;
  std::function<int()> currentHour;
};

// A name or city as it stands between the "$$" of a route query: "%", "&", "=" and "+", which
// would end the query argument or change what it says, go escaped, so a place named "A&B" reaches
// the server whole. finishRouteQuery keeps those escapes and escapes the rest of the URL (UTF-8),
// leaving its punctuation ("?", "&", "=", "$", ",", "/", ":") as written.
std::string routeQueryText(std::string_view text);
std::string finishRouteQuery(std::string_view url);

class RouteSearchDataManager {
 public:
  static RouteSearchDataManager& defaultManager();

  const std::shared_ptr<RouteSearchParameter>& searchParameter() const { return searchParameter_; }
  void setSearchParameter(std::shared_ptr<RouteSearchParameter> parameter) { searchParameter_ = std::move(parameter); }
  const std::shared_ptr<RouteResult>& result() const { return result_; }
  // Posts the relayout notification when the result changes.
  void setResult(std::shared_ptr<RouteResult> result);

  std::string buildCommonCondition();
  std::string buildRouteSearchQuery();  // car
  std::string buildBusSearchQuery();
  std::string buildWalkSearchQuery();

  // A new parameter with the route's two ends and nothing else.
  void setParameter(const JsonRoute& route);
  // Shows a stored route as the current one-route result.
  void buildFromRoute(const std::shared_ptr<JsonRoute>& route);
  void clearData();
  void clear();
  // The fee of the taxi band that applies at this hour (day 5:00-22:59, night otherwise).
  std::optional<std::string> currentTaxiFee() const;

  void setEnvironment(RouteSearchEnvironment environment);

 private:
  RouteSearchDataManager();
  std::string finish(std::string query);

  std::shared_ptr<RouteSearchParameter> searchParameter_;
  std::shared_ptr<RouteResult> result_;
  RouteSearchEnvironment environment_;
};
