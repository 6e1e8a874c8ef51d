// The facade's traffic calls (declared with the facade, analytics/sdk/analytics_interface.hpp).
#include "analytics/sdk/analytics_interface.hpp"
#include "analytics/traffic/ana_net_flow_recorder.hpp"

int32_t AnalyticsInterface::getCurrentMonthTotalNetFlow() {
  const auto recorder = AnaNetFlowRecorder::sharedInstance();
  // The stored counters must be in the recorder's memory before the total is read.
  recorder->loadData();
  return recorder->monthTotal();
}

int32_t AnalyticsInterface::getToDayUsedNetFlow() {
  const auto recorder = AnaNetFlowRecorder::sharedInstance();
  recorder->loadData();
  return recorder->todayTotal();
}

bool AnalyticsInterface::cleanNetFlowData() {
  const auto recorder = AnaNetFlowRecorder::sharedInstance();
  recorder->loadData();
  // Two clearings, because the counters live both in the recorder's memory and in the user
  // defaults.
  recorder->clean();
  recorder->cleanPersistData();
  return true;
}

// Passes the new budget on as given, without a range check here, and answers true for each value.
bool AnalyticsInterface::setDayMaxUpFlow(int32_t bytes) {
  AnaNetFlowRecorder::sharedInstance()->setMaxDayFlow(bytes);
  return true;
}
