/*
 * Turns the platform clock's wall time into local date texts and into the wait until the next
 * local midnight. The arming function measures that wait on the calling thread and passes it to
 * the callback on the main thread.
 */
#include "analytics/ana_local_day.hpp"

#include <ctime>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"

namespace ana {

namespace {

std::string format(const char* pattern) {
  const time_t now = static_cast<time_t>(platform::Clock::current()->wallTime());
  tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, pattern, &local);
  return text;
}

}  // namespace

std::string localDayText() { return format("%Y-%m-%d"); }
std::string localMonthText() { return format("%Y-%m"); }

double secondsToNextLocalMidnight() {
  const double wall = platform::Clock::current()->wallTime();
  const time_t now = static_cast<time_t>(wall);
  tm local{};
  localtime_r(&now, &local);
  // mktime normalises the overflow, so 31 January becomes "32 January" and then 1 February.
  local.tm_mday += 1;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Makes mktime work out whether daylight time applies at that midnight; today's setting could be
  // an hour off around a clock change.
  local.tm_isdst = -1;
  const double seconds = static_cast<double>(std::mktime(&local)) - wall;
  // If mktime fails or the result is not in the future, a full day is used, so a timer does not
  // fire at once.
  return seconds > 0 ? seconds : 24 * 3600;
}

void armAtNextLocalMidnight(std::function<void(double seconds)> arm) {
  const double seconds = secondsToNextLocalMidnight();
  platform::performOnMainThread([arm = std::move(arm), seconds] { arm(seconds); }, false);
}

}  // namespace ana
