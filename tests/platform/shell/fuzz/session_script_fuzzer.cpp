// Arbitrary bytes as a session script. A script that parses gives actions in time order, each
// within the limits the player relies on: times from 0 to a day, gestures of 0 to 600 seconds,
// finite coordinates, and text only for the actions that take it, on one line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/shell/session_script.hpp"

namespace {

using Kind = platform::ScriptAction::Kind;

bool finite(const platform::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const auto actions = platform::parseSessionScript(script);
  if (!actions.ok()) {
    if (actions.error().description.empty()) std::abort();  // a refusal names its line
    return 0;
  }
  double previous = 0;
  for (const platform::ScriptAction& action : *actions) {
    if (!(action.atSeconds >= previous) || action.atSeconds > 24 * 3600) std::abort();
    previous = action.atSeconds;
    if (!(action.durationSeconds >= 0 && action.durationSeconds <= 600)) std::abort();
    if (!finite(action.point) || !finite(action.to) || !std::isfinite(action.fromValue) ||
        !std::isfinite(action.toValue) || !std::isfinite(action.distance)) {
      std::abort();
    }
    const bool takesText = action.kind == Kind::Type || action.kind == Kind::Snapshot;
    if (takesText == action.text.empty()) std::abort();
    if (action.text.find('\n') != std::string::npos) std::abort();
    if (action.kind == Kind::Pinch && !(action.fromValue > 0 && action.toValue > 0)) std::abort();
    if (action.kind == Kind::Rotate && !(action.distance > 0)) std::abort();
  }
  return 0;
}
