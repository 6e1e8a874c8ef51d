#pragma once
// The seam through which the widgets count user actions ("I_PD_EX" and the like) in the usage
// statistics, which live above them in the application. The application plugs its counter in at
// launch; until then, and when it unplugs, counting does nothing. Main thread only.
#include <functional>
#include <string_view>

class GVUserActionStatistics {
 public:
  using Counter = std::function<void(std::string_view key)>;
  // Replaces the counter (empty: counting off).
  static void setCounter(Counter counter);
  // Adds one to the count under `key`, when a counter is plugged in.
  static void accumulate(std::string_view key);
};
