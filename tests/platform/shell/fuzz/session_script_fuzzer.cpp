// Arbitrary bytes as a session script. A script that parses gives actions in time order, each
// within the limits the player relies on: times from 0 to a day, gestures of 0 to 600 seconds,
// finite coordinates, text on one line. The checks that concern what an action is made of are
// driven by the parser itself, so an action added to its table is checked without a change here:
// every action is of a kind the parser's keyword table names; each line read alone gives the
// action it gave in the whole script, and the same again with its time replaced (nothing but the
// time comes from the time); and within a script the actions of one kind all carry text or none
// does (the player reads text for an action by its kind).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/session_script.hpp"

namespace {

using platform::ScriptAction;
using Kind = ScriptAction::Kind;

bool finite(const platform::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Every field the parser fills from the line after its time.
bool sameBesideTime(const ScriptAction& a, const ScriptAction& b) {
  return a.kind == b.kind && a.point.x == b.point.x && a.point.y == b.point.y && a.to.x == b.to.x &&
         a.to.y == b.to.y && a.fromValue == b.fromValue && a.toValue == b.toValue && a.distance == b.distance &&
         a.durationSeconds == b.durationSeconds && a.text == b.text;
}

std::vector<std::string_view> lines(std::string_view script) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at <= script.size();) {
    size_t end = script.find('\n', at);
    if (end == std::string_view::npos) end = script.size();
    out.push_back(script.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The line with its first word (the time) replaced by "0".
std::string retimed(std::string_view line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return std::string(line);
  const size_t end = line.find_first_of(" \t", at);
  return "0" + std::string(end == std::string_view::npos ? std::string_view() : line.substr(end));
}

void checkLimits(const ScriptAction& action) {
  if (action.atSeconds > 24 * 3600) std::abort();
  if (!(action.durationSeconds >= 0 && action.durationSeconds <= 600)) std::abort();
  if (!finite(action.point) || !finite(action.to) || !std::isfinite(action.fromValue) ||
      !std::isfinite(action.toValue) || !std::isfinite(action.distance)) {
    std::abort();
  }
  const std::string_view text = action.text;
  if (text.find('\n') != std::string_view::npos) std::abort();
  if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t' ||
                        text.back() == '\r')) {
    std::abort();  // the parser trims what it takes
  }
  if (action.kind == Kind::Pinch && !(action.fromValue > 0 && action.toValue > 0)) std::abort();
  if (action.kind == Kind::Rotate && !(action.distance > 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const auto actions = platform::parseSessionScript(script);
  if (!actions.ok()) {
    if (actions.error().description.empty()) std::abort();  // a refusal names its line
    return 0;
  }
  static const std::vector<platform::ScriptActionKeyword> keywords = platform::sessionScriptKeywords();
  std::map<Kind, bool> carriesText;
  double previous = 0;
  for (const ScriptAction& action : *actions) {
    if (!(action.atSeconds >= previous)) std::abort();
    previous = action.atSeconds;
    bool known = false;
    for (const auto& keyword : keywords) known = known || keyword.kind == action.kind;
    if (!known) std::abort();
    checkLimits(action);
    const auto [kind, inserted] = carriesText.emplace(action.kind, !action.text.empty());
    if (!inserted && kind->second == action.text.empty()) std::abort();
  }

  // Line by line: each line alone gives what it gave in the whole script, in the same order once
  // sorted by time, and its action does not depend on its time.
  std::vector<ScriptAction> alone;
  for (std::string_view line : lines(script)) {
    const auto one = platform::parseSessionScript(line);
    if (!one.ok() || one->size() > 1) std::abort();
    if (one->empty()) continue;
    const auto again = platform::parseSessionScript(retimed(line));
    if (!again.ok() || again->size() != 1 || (*again)[0].atSeconds != 0 || !sameBesideTime((*again)[0], (*one)[0])) {
      std::abort();
    }
    alone.push_back((*one)[0]);
  }
  std::stable_sort(alone.begin(), alone.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.atSeconds < b.atSeconds; });
  if (alone.size() != actions->size()) std::abort();
  for (size_t i = 0; i < alone.size(); ++i) {
    if (alone[i].atSeconds != (*actions)[i].atSeconds || !sameBesideTime(alone[i], (*actions)[i])) std::abort();
  }
  return 0;
}
