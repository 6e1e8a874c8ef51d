/*
 * Treats the dictionary and the two optional lists as one set of keys; a list that is present
 * counts even when empty.
 */
#include "taxi/protocol/taxi_result.hpp"

bool TaxiResult::contains(std::string_view key) const {
  if (key == "vTaxiInfoList") return vTaxiInfoList.has_value();
  if (key == "vHistoryInfoList") return vHistoryInfoList.has_value();
  return values.contains(key);
}

size_t TaxiResult::keyCount() const {
  return values.size() + (vTaxiInfoList ? 1 : 0) + (vHistoryInfoList ? 1 : 0);
}
