// The facade's speed-test calls (declared with the facade, analytics/sdk/analytics_interface.hpp).
#include "analytics/ana_log.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/sdk/analytics_interface.hpp"
#include "analytics/speed/speed_track_handler.hpp"
#include "platform/foundation/operation_queue.hpp"

namespace {

// Shared path of the three list tests. True means only that the test was queued; the test's own
// result is dropped. Anything but a non-empty array is logged with the given text and refused.
bool queueTest(const platform::Value& list, const char* emptyText,
               bool (SpeedTrackHandler::*test)(const platform::Value&)) {
  if (!list.isArray() || list.size() == 0) {
    AnaLog::line(emptyText);
    return false;
  }
  AnalyticsOperationCenter::sharedInstance().addOperation(
      platform::BlockOperation::create([list, test](platform::Operation&) {
        (SpeedTrackHandler::getDefaultHandler().get()->*test)(list);
      }));
  return true;
}

}  // namespace

bool AnalyticsInterface::testSpeedIp(const platform::Value& ipList) {
  return queueTest(ipList, "ERROR: No ipList", &SpeedTrackHandler::testSpeedIp);
}

bool AnalyticsInterface::testSpeedDomain(const platform::Value& domainList) {
  return queueTest(domainList, "ERROR: No domainList", &SpeedTrackHandler::testSpeedDomain);
}

bool AnalyticsInterface::testSpeedHost(const platform::Value& hostList) {
  return queueTest(hostList, "ERROR: No hostList", &SpeedTrackHandler::testSpeedHost);
}

// Returns true even when a negative count is ignored: -1 leaves the limit as it was, while 0 is
// passed on.
bool AnalyticsInterface::setDayMaxSpeedTrackCount(int count) {
  if (count >= 0) SpeedTrackHandler::getDefaultHandler()->setMaxDaySpeedTrackCount(count);
  return true;
}
