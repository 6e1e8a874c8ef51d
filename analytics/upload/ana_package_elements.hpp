#pragma once
// What an upload body of the mixed package does with stored records: it keeps those of its own
// kinds from the list it is given, and hands them back (to be deleted after a delivery or put
// back after a failure).
#include "analytics/analytics_persist_object.hpp"

class AnaPackageElements {
 public:
  virtual ~AnaPackageElements() = default;
  virtual void addPkgElements(const AnalyticsPersistObjects& elements) = 0;
  virtual AnalyticsPersistObjects getPkgElements() const = 0;
};
