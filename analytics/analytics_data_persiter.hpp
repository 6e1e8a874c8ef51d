/*
 * Declares the calls through which records are saved, read, counted and deleted, without tying
 * callers to a particular store. Records are selected by id, by type, by a list of types or by a
 * condition. Lists come back as optionals, so a failed query can be told from one that matched
 * nothing.
 */
#pragma once
// What the SDK asks of a record store. Every call takes an error out-parameter (last) through
// which a failure is reported as an error of domain "AnalyticsErrorDomain".
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analytics/ana_persist_condition.hpp"
#include "analytics/analytics_persist_object.hpp"
#include "platform/foundation/error.hpp"

class AnalyticsDataPersiter {
 public:
  // Virtual so that deleting a store through this interface runs the implementation's own
  // destructor.
  virtual ~AnalyticsDataPersiter() = default;

  virtual bool isInited() const = 0;
  // The record is const, so an id assigned by the store cannot come back through this argument.
  virtual bool saveObject(const AnalyticsPersistObject& object, platform::Error* error) = 0;
  virtual bool updateObject(const AnalyticsPersistObject& object, platform::Error* error) = 0;
  // A null pointer by itself does not say whether the id is missing or the read failed; the error
  // has to tell.
  virtual std::shared_ptr<AnalyticsPersistObject> getObjectById(int32_t id, platform::Error* error) = 0;
  virtual bool saveObjects(const AnalyticsPersistObjects& objects, platform::Error* error) = 0;
  virtual bool deleteObjectById(int32_t id, platform::Error* error) = 0;
  virtual bool deleteObjectsByIds(const std::vector<int32_t>& ids, platform::Error* error) = 0;
  virtual bool deleteObjects(const AnalyticsPersistObjects& objects, platform::Error* error) = 0;
  // Types are plain numbers here, so values outside AnalyticsPersistType can be passed as well.
  virtual bool deleteObjectsByType(int type, platform::Error* error) = 0;
  // The int declares no value for failure, so a caller that must tell failure from zero has to
  // look at the error.
  virtual int getObjectCount(platform::Error* error) = 0;
  virtual std::optional<AnalyticsPersistObjects> getObjectsWithCount(int count, platform::Error* error) = 0;
  virtual int getObjectCountOfType(int type, platform::Error* error) = 0;
  virtual std::optional<AnalyticsPersistObjects> getObjectsWithCountOfType(int type, int count,
                                                                          platform::Error* error) = 0;
  virtual int getObjectCountOfTypes(const std::vector<int>& types, platform::Error* error) = 0;
  virtual std::optional<AnalyticsPersistObjects> getObjectsWithCountOfTypes(const std::vector<int>& types, int count,
                                                                           platform::Error* error) = 0;
  virtual std::optional<AnalyticsPersistObjects> getObjectsByCondition(const AnaPersistCondition& condition,
                                                                      platform::Error* error) = 0;
  virtual int getObjectcountsByCondition(const AnaPersistCondition& condition, platform::Error* error) = 0;
  virtual bool cleanExpireDatas(platform::Error* error) = 0;
};
