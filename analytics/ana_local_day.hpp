#pragma once
// Local calendar texts of the SDK's clock (platform::Clock, so tests drive days by hand): the
// day as "yyyy-MM-dd", the month as "yyyy-MM", and the seconds to the next local midnight. Any
// thread.
#include <functional>
#include <string>

namespace ana {

std::string localDayText();
std::string localMonthText();
// Seconds from now to the start of the next local day (never 0 or less).
double secondsToNextLocalMidnight();
// Hands those seconds to `arm` on the main thread, without waiting: a timer it makes there
// belongs to the main run loop.
void armAtNextLocalMidnight(std::function<void(double seconds)> arm);

}  // namespace ana
