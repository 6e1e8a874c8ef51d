/*
 * Builds the one shared logger on first use and returns it.
 */
#include "analytics/ana_test_logger.hpp"

#include "platform/foundation/never_destroyed.hpp"

AnaTestLogger& AnaTestLogger::sharedInstance() {
  static platform::NeverDestroyed<AnaTestLogger> instance;
  return *instance;
}
