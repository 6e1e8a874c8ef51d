#pragma once
// RouteSearchParser: a route search answer (UTF-8 JSON) into a RouteResult. Nothing when the
// answer is not usable (not JSON, no "info" object, a non-zero "error", an unknown "type").
// No state; main thread, like its callers.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"
#include "route/route_result.hpp"

class RouteSearchParser {
 public:
  std::shared_ptr<RouteResult> parseRoute(std::string_view answer);

  // Steps, open to reuse.
  bool parseWalk(const platform::Value& walkAnswer, std::vector<std::shared_ptr<JsonRoute>>& routes);
  void parseBus(const platform::Value& answer, const platform::Value& info,
                std::vector<std::shared_ptr<JsonRoute>>& routes);
  std::shared_ptr<RouteResult> parseDriveDiff(const platform::Value& answer, const platform::Value& info);
  std::vector<TaxiFee> parseTaxiFee(const platform::Value& taxi);
};
