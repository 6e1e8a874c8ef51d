/*
 * Turns the text of a session script into timed ScriptAction values. parseSessionScript cuts the
 * text into lines and strips comments; parseLine looks the second word up in shapes(), whose entry
 * gives the kind and helps decide how the rest is read: as a fixed count of numbers, as free text,
 * or in a form of its own. Times, coordinates and durations are checked against limits here,
 * before anything plays. The first bad line ends the parse with an error; otherwise the actions
 * are sorted by time.
 */
#include "platform/shell/session_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/foundation/file_io.hpp"
#include "platform/location/location_source_choice.hpp"

namespace platform {
namespace {

using Kind = ScriptAction::Kind;

// Bounds the limit of a wait as well as the length of a gesture.
constexpr double kLongestGestureSeconds = 600;
constexpr double kLatestActionSeconds = 24 * 3600;
// Bounds coordinates in both directions, and also pinch and rotate distances, angles in degrees
// and the count in expect-drawn.
constexpr double kFarthestPoint = 100000;

// The line number goes in twice, as the error's code and in its message.
Error lineError(int line, const std::string& what) {
  return Error{std::string(kSessionScriptErrorDomain), line, "line " + std::to_string(line) + ": " + what, Value()};
}

// The words are views into text, which must outlive them. Only spaces and tabs separate words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    // After blanks at the end of the line there is no word left, and end equals at.
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// The whole word must be a number: "12px" stops short of the end and is refused, and so is "+5",
// since from_chars takes no plus sign. It does read "inf" and "nan", which isfinite turns away; a
// nan would otherwise pass the range checks, as its comparisons are false.
bool number(std::string_view word, double& out) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// The text after the first `skip` words of the line.
std::string_view restAfter(std::string_view line, int skip) {
  // Walks the line itself rather than its words, so the spacing inside the text survives: "2.5
  // type a  b" with skip 2 gives "a  b", both spaces kept. With no more than skip words in the
  // line the result is empty.
  size_t at = 0;
  for (int i = 0; i < skip; ++i) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  }
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return line.substr(at);
}

std::string_view trimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// What follows a keyword. A count of -1 means free text or a form of its own; otherwise parseLine
// wants exactly that many numbers, except for expect-drawn, which it reads before it looks at the
// count.
struct Shape {
  Kind kind;
  int numbers;  // after the keyword
};

// Built once, on the first call, and only read after that, so several threads may parse at once.
// The keys are views of string literals and last as long as the program. A new action needs a row
// here, a case in parseLine if it takes numbers, and handling in the player.
const std::map<std::string_view, Shape>& shapes() {
  static const std::map<std::string_view, Shape> table{
      {"tap", {Kind::Tap, 2}},
      {"double-tap", {Kind::DoubleTap, 2}},
      {"two-finger-tap", {Kind::TwoFingerTap, 2}},
      {"press", {Kind::Press, 3}},
      {"drag", {Kind::Drag, 5}},
      {"pinch", {Kind::Pinch, 5}},
      {"rotate", {Kind::Rotate, 6}},
      {"type", {Kind::Type, -1}},
      {"backspace", {Kind::Backspace, 0}},
      {"return", {Kind::Return, 0}},
      {"snapshot", {Kind::Snapshot, -1}},
      {"background", {Kind::Background, 0}},
      {"foreground", {Kind::Foreground, 0}},
      {"resign-active", {Kind::ResignActive, 0}},
      {"become-active", {Kind::BecomeActive, 0}},
      {"memory-warning", {Kind::MemoryWarning, 0}},
      {"shake", {Kind::Shake, 0}},
      {"quit", {Kind::Quit, 0}},
      {"location", {Kind::Location, -1}},
      {"signal", {Kind::Signal, -1}},
      {"wait-for", {Kind::WaitFor, -1}},
      {"wait-settled", {Kind::WaitSettled, 1}},
      {"expect-screen", {Kind::ExpectScreen, -1}},
      {"expect-text", {Kind::ExpectText, -1}},
      {"expect-no-text", {Kind::ExpectNoText, -1}},
      {"expect-colour", {Kind::ExpectColour, -1}},
      {"expect-drawn", {Kind::ExpectDrawn, 2}},
      {"expect-log", {Kind::ExpectLog, -1}},
  };
  return table;
}

// Exactly six hex digits in either case, without a prefix: "ff8000" gives 0xff8000. The end check
// refuses a word such as "ffzz00", where reading stops after two digits.
bool colour(std::string_view word, uint32_t& out) {
  if (word.size() != 6) return false;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), out, 16);
  return ec == std::errc() && ptr == word.data() + word.size();
}

// expect-colour X Y RRGGBB [RRGGBB …]
Result<ScriptAction> parseColourExpectation(ScriptAction action, const std::vector<std::string_view>& w, int lineNumber) {
  const auto usage = [&] {
    return lineError(lineNumber, "expect-colour takes a point, then one or more colours as RRGGBB");
  };
  // The time and the keyword are words 0 and 1, the point 2 and 3, so five words is the least with
  // one colour. The size is tested first, which keeps w[2] and w[3] in range.
  if (w.size() < 5 || !number(w[2], action.point.x) || !number(w[3], action.point.y)) return usage();
  if (std::abs(action.point.x) > kFarthestPoint || std::abs(action.point.y) > kFarthestPoint) {
    return lineError(lineNumber, "a coordinate is out of range");
  }
  for (size_t i = 4; i < w.size(); ++i) {
    uint32_t rgb = 0;
    if (!colour(w[i], rgb)) return usage();
    action.colours.push_back(rgb);
  }
  return action;
}

// The line must hold at least one word, since w[0] is read before the count is tested;
// parseSessionScript skips blank lines for this. The actions with forms of their own return early,
// ahead of the general text and number paths.
Result<ScriptAction> parseLine(std::string_view line, int lineNumber) {
  const auto w = words(line);
  ScriptAction action;
  action.line = lineNumber;
  action.written = std::string(trimEnd(restAfter(line, 1)));
  if (!number(w[0], action.atSeconds) || action.atSeconds < 0 || action.atSeconds > kLatestActionSeconds) {
    return lineError(lineNumber, "a time in seconds comes first");
  }
  if (w.size() < 2) return lineError(lineNumber, "an action follows the time");
  auto shape = shapes().find(w[1]);
  if (shape == shapes().end()) return lineError(lineNumber, "unknown action \"" + std::string(w[1]) + "\"");
  action.kind = shape->second.kind;
  if (action.kind == Kind::ExpectColour) return parseColourExpectation(std::move(action), w, lineNumber);
  if (action.kind == Kind::ExpectDrawn) {
    // The least count travels in fromValue and the name of what was drawn in text.
    if (w.size() != 4 || !number(w[3], action.fromValue) || action.fromValue < 0 || action.fromValue > kFarthestPoint) {
      return lineError(lineNumber, "expect-drawn takes what was drawn (tiles, labels, …) and the least count");
    }
    action.text = std::string(w[2]);
    return action;
  }
  if (action.kind == Kind::WaitFor) {
    // Skips the time, the keyword and the limit: "5.5 wait-for 20 all done" gives a duration of 20
    // and the text "all done".
    const std::string_view rest = trimEnd(restAfter(line, 3));
    if (w.size() < 4 || rest.empty() || !number(w[2], action.durationSeconds) || action.durationSeconds <= 0 ||
        action.durationSeconds > kLongestGestureSeconds) {
      return lineError(lineNumber, "wait-for takes the longest wait in seconds (up to 600), then the text");
    }
    action.text = std::string(rest);
    return action;
  }
  if (shape->second.numbers < 0) {
    const std::string_view rest = trimEnd(restAfter(line, 2));
    if (rest.empty()) return lineError(lineNumber, std::string(w[1]) + " needs text");
    action.text = std::string(rest);
    if (action.kind == Kind::Location) {
      // Only the check matters here: the action keeps the text, and the player parses it again
      // when it plays, without testing for an error.
      if (auto choice = parseLocationSourceChoice(action.text); !choice.ok()) return lineError(lineNumber, choice.error().description);
    }
    // The player raises SIGINT for whatever is not TERM or HUP, so other names have to be stopped
    // here.
    if (action.kind == Kind::Signal && action.text != "TERM" && action.text != "HUP" && action.text != "INT") {
      return lineError(lineNumber, "signal takes TERM, HUP or INT");
    }
    return action;
  }
  // Guarantees that the indices into n used by the switch below exist: drag wants 5 numbers, so
  // its line has 7 words. Actions without numbers pass with an empty n and fall to the default
  // case.
  if (static_cast<int>(w.size()) - 2 != shape->second.numbers) {
    return lineError(lineNumber, std::string(w[1]) + " takes " + std::to_string(shape->second.numbers) + " numbers");
  }
  std::vector<double> n(w.size() - 2);
  for (size_t i = 0; i < n.size(); ++i) {
    if (!number(w[i + 2], n[i])) return lineError(lineNumber, "\"" + std::string(w[i + 2]) + "\" is not a number");
  }
  auto pointOk = [](Point p) { return std::abs(p.x) <= kFarthestPoint && std::abs(p.y) <= kFarthestPoint; };
  switch (action.kind) {
    case Kind::WaitSettled:
      action.durationSeconds = n[0];
      if (n[0] <= 0 || n[0] > kLongestGestureSeconds) return lineError(lineNumber, "wait-settled takes 0 to 600 seconds");
      break;
    case Kind::Tap:
    case Kind::DoubleTap:
    case Kind::TwoFingerTap: action.point = {n[0], n[1]}; break;
    case Kind::Press:
      action.point = {n[0], n[1]};
      action.durationSeconds = n[2];
      break;
    case Kind::Drag:
      action.point = {n[0], n[1]};
      action.to = {n[2], n[3]};
      action.durationSeconds = n[4];
      break;
    case Kind::Pinch:
      action.point = {n[0], n[1]};
      action.fromValue = n[2];
      action.toValue = n[3];
      action.durationSeconds = n[4];
      if (n[2] <= 0 || n[3] <= 0) return lineError(lineNumber, "pinch distances must be positive");
      break;
    case Kind::Rotate:
      action.point = {n[0], n[1]};
      action.distance = n[2];
      action.fromValue = n[3];
      action.toValue = n[4];
      action.durationSeconds = n[5];
      if (n[2] <= 0) return lineError(lineNumber, "the fingers' distance must be positive");
      break;
    default: break;
  }
  // Checked once for the kinds that take numbers. The limit itself is allowed, and angles may be
  // negative; distance needs only an upper bound, as rotate has already refused zero and below.
  if (!pointOk(action.point) || !pointOk(action.to) || std::abs(action.fromValue) > kFarthestPoint ||
      std::abs(action.toValue) > kFarthestPoint || action.distance > kFarthestPoint) {
    return lineError(lineNumber, "a coordinate is out of range");
  }
  // Zero is allowed for a gesture, while wait-settled has already refused it above.
  if (action.durationSeconds < 0 || action.durationSeconds > kLongestGestureSeconds) {
    return lineError(lineNumber, "a gesture lasts from 0 to 600 seconds");
  }
  return action;
}

}  // namespace

Result<std::vector<ScriptAction>> parseSessionScript(std::string_view script) {
  std::vector<ScriptAction> actions;
  int lineNumber = 0;
  size_t at = 0;
  // at may equal the size, so an empty script or one ending in a newline yields one last empty
  // line, which is skipped. An empty script therefore gives an empty list, not an error.
  while (at <= script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // '#' starts a comment except inside typed text, where it may be wanted.
    const auto w = words(line);
    const bool typed = w.size() >= 2 && w[1] == "type";
    if (!typed) {
      if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    }
    // Blank lines are counted before they are skipped, so the numbers in messages match the lines
    // of the script.
    if (words(line).empty()) continue;
    auto action = parseLine(line, lineNumber);
    if (!action.ok()) return action.error();
    actions.push_back(std::move(*action));
    if (end == script.size()) break;
  }
  // The player schedules in list order and stops at each wait, so it needs the times ascending. An
  // action at 1.0 written below one at 3.0 plays first but keeps its own line number for messages.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.atSeconds < b.atSeconds; });
  return actions;
}

Result<std::vector<ScriptAction>> readSessionScript(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes.ok()) return bytes.error();
  // The parser works on views into bytes, which lives until the return; the actions hold copies of
  // their text, so they outlast it.
  return parseSessionScript(stringView(*bytes));
}

std::vector<ScriptActionKeyword> sessionScriptKeywords() {
  std::vector<ScriptActionKeyword> keywords;
  // The map is ordered by keyword, so the list comes out sorted by keyword, not in the order of
  // the table's rows.
  for (const auto& [keyword, shape] : shapes()) keywords.push_back({keyword, shape.kind});
  return keywords;
}

}  // namespace platform
