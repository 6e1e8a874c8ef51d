/*
 * Parses the text of a route answer into a RouteResult, choosing the reader by the type in its
 * "info" block. The readers wrap or copy the JSON so that each JsonRoute gets its own content
 * together with an "info" block. Text that is no JSON object, a non-zero error or an unknown type
 * gives null, while a readable answer without usable routes gives a result with an empty list.
 */
#include "route/route_search_parser.hpp"

#include "platform/foundation/json.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

constexpr std::string_view kRouteModeConditionKey = "RouteModeCondition";

}  // namespace

bool RouteSearchParser::parseWalk(const platform::Value& walkAnswer, std::vector<std::shared_ptr<JsonRoute>>& routes) {
  const platform::Value& info = walkAnswer["info"];
  if (!info.isDictionary()) return false;
  const int64_t error = info["error"].asInt(0);
  if (error == -1) return false;
  // Tested before error 1, so an answer with both counts as read: it returns true and adds no
  // route.
  if (info["toolong"].asInt(0) == 1) return true;
  if (error == 1) return false;
  if (walkAnswer["detail"]["route"].size() > 0) routes.push_back(JsonRoute::initWithContent(walkAnswer));
  return true;
}

void RouteSearchParser::parseBus(const platform::Value& answer, const platform::Value& info,
                                 std::vector<std::shared_ptr<JsonRoute>>& routes) {
  const int64_t count = info["count"].asInt(0);
  const platform::Value& detail = answer["detail"];
  // Bounded by both the stated count and the real list: a count of 5 with 3 entries gives 3
  // routes.
  for (int64_t i = 0; i < count && size_t(i) < detail.size(); ++i) {
    routes.push_back(JsonRoute::initWithContent(platform::Value::dictionary({{"info", info}, {"detail", detail[size_t(i)]}})));
  }
}

std::shared_ptr<RouteResult> RouteSearchParser::parseDriveDiff(const platform::Value& answer,
                                                               const platform::Value& info) {
  if (!info.isDictionary()) return nullptr;
  auto result = std::make_shared<RouteResult>();
  for (const platform::Value& entry : answer["detail"]["mt"].asArray()) {
    // The answer is const, so "info" is added to a copy of the entry.
    platform::Value copy = entry;
    if (!copy.set("info", info)) continue;  // an entry that is no object carries no route
    if (copy["coors"].asStringView().empty()) continue;
    result->routes.push_back(JsonRoute::initWithContent(std::move(copy)));
  }
  return result;
}

std::vector<TaxiFee> RouteSearchParser::parseTaxiFee(const platform::Value& taxi) {
  std::vector<TaxiFee> fees;
  for (const platform::Value& entry : taxi["fees"].asArray()) {
    TaxiFee fee;
    fee.name = routeText(entry["name"]);
    fee.time = routeText(entry["time"]);
    fee.unitFee = routeText(entry["unit_fee"]);
    fee.startFee = routeText(entry["start_fee"]);
    fee.fee = std::to_string(routeInt(entry["fee"]));
    fees.push_back(std::move(fee));
  }
  return fees;
}

std::shared_ptr<RouteResult> RouteSearchParser::parseRoute(std::string_view text) {
  auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed.value().isDictionary()) return nullptr;
  platform::Value answer = std::move(parsed.value());
  if (!answer["info"].isDictionary()) return nullptr;
  const platform::Value condition = platform::UserDefaults::standard().objectForKey(kRouteModeConditionKey);
  // Stored in the answer before `info` is copied from it, so a walk answer, passed on whole, and
  // car and bus routes, built from the copy, all carry the user's condition.
  if (!condition.isNull()) answer.mutableValue("info")->set("cond", condition);
  const platform::Value info = answer["info"];
  if (info["error"].asInt(0) != 0) return nullptr;

  std::shared_ptr<RouteResult> result;
  switch (info["type"].asInt(0)) {
    case JsonRoute::kTypeWalk: {
      result = std::make_shared<RouteResult>();
      result->isFromAndToIdentical = !parseWalk(answer, result->routes);
      break;
    }
    case JsonRoute::kTypeCar:
      result = parseDriveDiff(answer, info);
      break;
    case JsonRoute::kTypeBus: {
      result = std::make_shared<RouteResult>();
      const platform::Value& busDetail = answer["bus_detail"];
      if (busDetail.isDictionary() && busDetail.contains("walk")) {
        // Runs before parseBus so that the walk route takes row 0, the order RouteResult's kind
        // check relies on. The return value is ignored: a walk that can't be read just leaves the
        // bus plans alone.
        parseWalk(busDetail["walk"], result->routes);
      }
      parseBus(answer, info, result->routes);
      break;
    }
    default:
      return nullptr;
  }
  if (!result) return nullptr;
  const platform::Value& taxi = info["taxi"];
  if (taxi.isDictionary()) {
    result->taxiFees = parseTaxiFee(taxi);
    // A taxi block without fees leaves an empty list and no string, which differs from no block at
    // all, where taxiFees itself stays unset.
    if (!result->taxiFees->empty()) result->taxiFeeString = platform::writeJSON(taxi).valueOr("");
  }
  return result;
}
