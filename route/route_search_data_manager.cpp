/*
 * Keeps the current search parameter and result, and turns the parameter into the query URL of a
 * car, bus or walking search. Each builder puts its mode's arguments around the common part with
 * city and ends, then finish() adds the shared suffix, the server address and the escaping. Names
 * are escaped in two passes: routeQueryText first, finishRouteQuery over the whole URL last.
 * Changes of the result are announced by notifications that carry no data, so observers read the
 * new state from the manager.
 */
#include "route/route_search_data_manager.hpp"

#include <ctime>
#include <mutex>

#include "core/coordinate_transformer.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "search/main_screen_notifications.hpp"

namespace {

int localHour() {
  const auto seconds = std::time_t(platform::Clock::current()->wallTime());
  std::tm local{};
  localtime_r(&seconds, &local);
  return local.tm_hour;
}

void post(std::string_view name) { platform::NotificationCenter::defaultCenter().post(name); }

std::string serverXY(const GVPointInfo& point) {
  return std::to_string(CoordinateTransformer::clientToServerX(point.mapPoint().x)) + "," +
         std::to_string(CoordinateTransformer::clientToServerY(point.mapPoint().y));
}

}  // namespace

// Works byte by byte, which is harmless to UTF-8 because the bytes of a multi-byte character never
// equal an ASCII sign. A single pass keeps the new "%" signs from being escaped again: "5%&B"
// becomes "5%25%26B".
std::string routeQueryText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '&': out += "%26"; break;
      case '=': out += "%3D"; break;
      case '+': out += "%2B"; break;
      default: out += c;
    }
  }
  return out;
}

std::string finishRouteQuery(std::string_view url) {
  // Every "%" left in the text opens an escape made by routeQueryText.
  return platform::addingPercentEscapes(url, platform::TextEncoding::UTF8, "%").value_or(platform::escapeURL(url));
}

// The callback reads searchParameter_ at each call, so routes see the ends of whichever parameter
// is current then. It captures `this`, which stays valid because the single instance is never
// deleted.
RouteSearchDataManager::RouteSearchDataManager() : searchParameter_(std::make_shared<RouteSearchParameter>()) {
  setEnvironment({});
  JsonRoute::setSearchEnds([this] {
    if (!searchParameter_) return JsonRouteEnds{};
    return JsonRouteEnds{searchParameter_->startPoint(), searchParameter_->destPoint()};
  });
}

RouteSearchDataManager& RouteSearchDataManager::defaultManager() {
  static std::once_flag once;
  static RouteSearchDataManager* manager = nullptr;
  std::call_once(once, [] { manager = new RouteSearchDataManager(); });  // lives for the process
  return *manager;
}

// Calling an empty std::function throws, so each gap is filled here and the query builders can
// call all three unchecked.
void RouteSearchDataManager::setEnvironment(RouteSearchEnvironment environment) {
  if (!environment.currentCity) environment.currentCity = [] { return std::string(); };
  if (!environment.commonQueryParameters) environment.commonQueryParameters = [] { return std::string(); };
  if (!environment.currentHour) environment.currentHour = localHour;
  environment_ = std::move(environment);
}

void RouteSearchDataManager::setResult(std::shared_ptr<RouteResult> result) {
  // Compares pointers, not contents: a result edited in place and set again posts nothing.
  if (result == result_) return;
  result_ = std::move(result);
  post(GVHandleBaseViewUIUpdateNotification);
}

std::string RouteSearchDataManager::buildCommonCondition() {
  RouteSearchParameter& p = *searchParameter_;
  // Must run before the names are read below, or the own-position label would go to the server. It
  // also changes the names the screens see, since the points are shared.
  p.adjustSearchString();
  std::string query = "&c=" + environment_.currentCity();
  // Form 1 is a located end, form 2 one known by name only; an end with neither is left out. A
  // start at server position 100,200 named "A&B" gives "&start=1$$$$100,200$$A%26B".
  if (p.isStartPointAvailable()) {
    query += "&start=1$$$$" + serverXY(*p.startPoint()) + "$$" + routeQueryText(p.startPoint()->name());
  } else if (p.startPoint() && !p.startPoint()->name().empty()) {
    query += "&start=2$$$$$$" + routeQueryText(p.startPoint()->name());
    if (!p.startCity().empty()) query += "$$$$" + routeQueryText(p.startCity());
  }
  if (p.isDestPointAvailable()) {
    // The uid fills the slot that the start leaves empty; without a uid the same "$$$$" results.
    query += "&dest=1$$" + routeQueryText(p.destPoint()->uid().value_or("")) + "$$" + serverXY(*p.destPoint()) +
             "$$" + routeQueryText(p.destPoint()->name());
  } else if (p.destPoint() && !p.destPoint()->name().empty()) {
    query += "&dest=2$$$$$$" + routeQueryText(p.destPoint()->name());
    if (!p.destCity().empty()) query += "$$$$" + routeQueryText(p.destCity());
  }
  return query;
}

std::string RouteSearchDataManager::finish(std::string query) {
  query += environment_.commonQueryParameters();
  return finishRouteQuery(serverAddress(kRouteServiceServerSetting) + query);
}

std::string RouteSearchDataManager::buildRouteSearchQuery() {
  std::string query = "?qt=carnav&s=2&fm=1&mt=2" + buildCommonCondition();
  // A car search knows only 2 and 0 here; any other cond goes out as 0.
  query += searchParameter_->cond() == 2 ? "&cond=2" : "&cond=0";
  if (searchParameter_->noExpress()) query += "&nohighway=1";
  if (searchParameter_->noToll()) query += "&notoll=1";
  return finish(std::move(query));
}

std::string RouteSearchDataManager::buildBusSearchQuery() {
  std::string query = "?qt=bus&s=2&fm=1" + buildCommonCondition();
  // Values 4 and 5 are not sent as such: both go out as cond=0 and differ in nosub, 2 against 1.
  // Value 3 and unknown ones take the default.
  switch (searchParameter_->cond()) {
    case 0: query += "&cond=0&nosub=0"; break;
    case 1: query += "&cond=1&nosub=0"; break;
    case 2: query += "&cond=2&nosub=0"; break;
    case 4: query += "&cond=0&nosub=2"; break;
    case 5: query += "&cond=0&nosub=1"; break;
    default: query += "&cond=3&nosub=0"; break;
  }
  return finish(std::move(query));
}

std::string RouteSearchDataManager::buildWalkSearchQuery() {
  return finish("?qt=walk&s=2&fm=1" + buildCommonCondition());
}

void RouteSearchDataManager::setParameter(const JsonRoute& route) {
  // A fresh object is swapped in, so a holder of the old parameter keeps its values.
  auto parameter = std::make_shared<RouteSearchParameter>();
  parameter->setStartPoint(route.startPoint);
  parameter->setDestPoint(route.endPoint);
  searchParameter_ = std::move(parameter);
}

void RouteSearchDataManager::buildFromRoute(const std::shared_ptr<JsonRoute>& route) {
  if (!route) return;
  // The ends are set before setResult posts, so an observer reading the parameter finds those of
  // the new route.
  setParameter(*route);
  auto result = std::make_shared<RouteResult>();
  result->routes = {route};
  setResult(std::move(result));
  post(kGVShowRouteMiniDetailNotification);
  post(GVHandleBaseViewUIUpdateNotification);
}

void RouteSearchDataManager::clearData() {
  if (result_) setResult(nullptr);
}

void RouteSearchDataManager::clear() {
  // clearData is silent when there is no result; the two posts below go out regardless.
  clearData();
  post(kGVClearRouteInTableBarNotification);
  post(GVHandleBaseViewUIUpdateNotification);
}

std::optional<std::string> RouteSearchDataManager::currentTaxiFee() const {
  if (!result_ || !result_->taxiFees) return std::nullopt;
  const int hour = environment_.currentHour();
  // Only whole hours are compared: 22:59 has hour 22 and is day, 23 and 4 are night.
  const bool day = hour >= 5 && hour <= 22;
  for (const TaxiFee& fee : *result_->taxiFees) {
    // The first match in the answer's order wins, so a "全天" band listed first hides those after
    // it.
    if ((day && fee.name == "白天") || (!day && fee.name == "夜晚") || fee.name == "全天") return fee.fee;
  }
  return std::nullopt;
}
