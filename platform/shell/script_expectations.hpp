#pragma once
// What a session script's expectations check: the screen on top, a text in sight or not, a
// pixel's colour, what a GL view drew in its last frame, a line of the log. Each check says what
// it found when it fails, so a failed run names what was there instead. Main thread only, but
// the log lines may come from any thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/session_script.hpp"

namespace platform {

// The lines logged at info level or above (shown or not) while it lives, as "tag: message".
class LogLines {
 public:
  LogLines();
  ~LogLines();
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  bool holds(std::string_view text) const;
  size_t count() const;

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared_;
};

// Empty when the expectation holds; else what was there instead ("on top: …", "there: …"). The
// screen on top is found from the top window's root controller down: what it presents, else its
// last child whose view is in sight, in turn; it is named by its class or its title.
// `log` may be null when the script has no log expectation.
std::string unmetExpectation(const ScriptAction& expectation, const LogLines* log);

}  // namespace platform
