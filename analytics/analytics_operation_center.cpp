#include "analytics/analytics_operation_center.hpp"

#include "platform/foundation/never_destroyed.hpp"

AnalyticsOperationCenter& AnalyticsOperationCenter::sharedInstance() {
  static platform::NeverDestroyed<AnalyticsOperationCenter> instance;
  return *instance;
}

AnalyticsOperationCenter::AnalyticsOperationCenter() {
  opQueue_.setMaxConcurrentOperationCount(5);
  opQueue_.setName("analytics.op");
  netInfoQueue_.setMaxConcurrentOperationCount(1);
  netInfoQueue_.setName("analytics.netinfo");
}
