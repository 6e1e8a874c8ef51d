#pragma once
// The SDK's log gate. A line goes to the log only when the SDK's log level reaches its class:
// lines beginning "ERROR:" from level 1, "WARN:" from level 3, "INFO:" from level 4; any other
// line from level 1. The default level is 0, so the SDK is silent. A few lines (the cipher
// failures) are written whatever the level. Any thread.
#include <functional>
#include <string_view>

class AnaLog {
 public:
  static void setLogLevel(int level);
  static int logLevel();

  // Writes `line` when the level lets its class through.
  static void line(std::string_view line);
  // Writes `line` at any level.
  static void always(std::string_view line);

  // Tests: every line that passes the gate is also handed to `sink` (nothing: no sink).
  static void setSinkForTesting(std::function<void(std::string_view)> sink);
};
