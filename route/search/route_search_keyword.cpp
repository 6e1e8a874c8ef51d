/*
 * Converts one history record between its in-memory form and a dictionary in the history file.
 * Loading overwrites the whole record, and saving appends to the array that the caller is
 * building.
 */
#include "route/search/route_search_keyword.hpp"

#include <limits>

namespace {

int32_t clampedInt(const platform::Value& value) {
  const int64_t number = value.asInt();
  // Clamping keeps the sign of oversized numbers: 3000000000 becomes 2147483647, where a plain
  // cast would typically give -1294967296.
  if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (number < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(number);
}

}  // namespace

void RouteSearchKeyword::load(const platform::Value& record) {
  if (!record.isDictionary()) return;
  if (record.contains("uid")) {
    setUid(record["uid"].asString());
  } else {
    setUid(std::nullopt);
  }
  setName(record["name"].asString());
  setAddr(record["addr"].asString());
  setMapPoint({clampedInt(record["pointx"]), clampedInt(record["pointy"])});
  frequent_ = clampedInt(record["frequent"]);
}

void RouteSearchKeyword::save(platform::Value& list) {
  // The uid must be filled before it is dereferenced below, as an empty optional has no value to
  // read.
  if (!uid()) setUid(std::string());
  list.push(platform::Value::dictionary({{"uid", *uid()},
                                          {"name", name()},
                                          {"addr", addr()},
                                          {"pointx", mapPoint().x},
                                          {"pointy", mapPoint().y},
                                          {"frequent", frequent_}}));
}
