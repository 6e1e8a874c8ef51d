#pragma once
// The record store's one record of a strategy kind. The store keeps at most one record per
// strategy persist type: reading finds exactly one, or none (more than one are all deleted, as a
// store in that state cannot say which is current); writing replaces the record in place (one
// statement, so a kill leaves the old record or the new one, never part of either), or saves the
// first one and takes back its id. Any thread (the store serialises its work).
#include <memory>
#include <string>

#include "analytics/analytics_persist_object.hpp"
#include "platform/foundation/error.hpp"

struct AnaStrategyStoreTexts {
  std::string noneWarning;   // "WARN: got 0 LocalStrategy record"
  std::string manyError;     // "ERROR: got more than one CommonStrategy record, now clean all"
  std::string deleteError;   // "ERROR: delete CommonStrategy failed %@" (the error's text follows)
};

class AnaStrategyStore {
 public:
  // The one stored record of `type`, or nothing.
  static std::shared_ptr<AnalyticsPersistObject> readSingle(int type, const AnaStrategyStoreTexts& texts);
  // Stores `object` (its type set); on success the object holds the stored record's id.
  static bool persist(AnalyticsPersistObject& object, const AnaStrategyStoreTexts& texts, platform::Error* error);
};
