#pragma once
// The SDK's errors: domain "AnalyticsErrorDomain", a small integer code and the text as the
// localised description. Any thread.
#include <string>
#include <string_view>

#include "platform/foundation/error.hpp"

inline constexpr std::string_view AnalyticsErrorDomain = "AnalyticsErrorDomain";
inline constexpr std::string_view AnalyticsNetworkDomainError = "AnalyticsNetworkDomainError";
inline constexpr std::string_view AnalyticsNetworkTimeOutError = "AnalyticsNetworkTimeOutError";

class AnaErrorPopulator {
 public:
  // Stores the error in `error` and answers true; without an out-parameter does nothing and
  // answers false.
  static bool populateError(platform::Error* error, int code, std::string description);
};

// An error of the SDK's domain, for callers that build one to hand on.
platform::Error anaError(int code, std::string description);
