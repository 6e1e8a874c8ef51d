/*
 * Keeps one handler for the whole process and calls it through a copy, so a handler can replace or
 * remove itself while it runs.
 */
#include "search/bus_line_detail_query.hpp"

namespace {

BusLineDetailQuery::Handler& handler() {
  static BusLineDetailQuery::Handler current;
  return current;
}

}  // namespace

void BusLineDetailQuery::setHandler(Handler newHandler) { handler() = std::move(newHandler); }

void BusLineDetailQuery::querySelectedBuslineInfo(const std::string& lineUid, const std::string& focusStationName) {
  if (const Handler current = handler()) current(lineUid, focusStationName);
}
