// The facade's crash call (declared with the facade, analytics/sdk/analytics_interface.hpp).
#include "analytics/crash/crash_reporter.hpp"
#include "analytics/sdk/analytics_interface.hpp"

std::shared_ptr<AnaUploader> AnalyticsInterface::getCrashDataUploader() {
  if (!requireWorkType(1)) return nullptr;
  // The reporter lives as long as the process: the pointer owns nothing.
  return std::shared_ptr<AnaUploader>(std::shared_ptr<AnaUploader>(), &CrashReporter::sharedInstance());
}
