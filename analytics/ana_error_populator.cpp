/*
 * Builds errors in the SDK's domain, carrying the text both as the description and under
 * "NSLocalizedDescription" in the info dictionary.
 */
#include "analytics/ana_error_populator.hpp"

platform::Error anaError(int code, std::string description) {
  platform::Value info = platform::Value::dictionary();
  // This has to come before the return statement, which moves the text away.
  info.set("NSLocalizedDescription", description);
  return platform::Error{std::string(AnalyticsErrorDomain), code, std::move(description), std::move(info)};
}

bool AnaErrorPopulator::populateError(platform::Error* error, int code, std::string description) {
  if (error == nullptr) return false;
  *error = anaError(code, std::move(description));
  return true;
}
