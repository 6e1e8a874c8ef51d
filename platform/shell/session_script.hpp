#pragma once
// A recorded session for the front ends to replay: one action a line, each at a time in seconds
// from launch. Blank lines and text after '#' are ignored.
//
//   0.5  tap 160 300                      a finger down and up at a point (window points)
//   0.6  double-tap 160 300               two taps in quick succession at a point
//   0.7  two-finger-tap 160 300           two fingers, 40 points apart about a point, down and up
//   0.8  press 160 300 1.0                a finger held still at a point for some seconds
//   1.0  drag 100 400 100 200 0.3         from, to, seconds
//   1.5  pinch 160 200 40 120 0.5         two fingers about a centre: distance from, to; seconds
//   2.0  rotate 160 200 80 0 90 0.5       centre, distance, angle from, to (degrees); seconds
//   2.5  type 你好 world                   text for the first responder (the rest of the line)
//   2.6  backspace
//   2.7  return
//   3.0  snapshot after-pinch.png         a PNG of the screen (relative to the snapshot folder)
//   3.5  background | foreground | resign-active | become-active
//   4.0  memory-warning | shake | quit
//   4.5  location 31.86,117.27            the location source from now on: FILE, lat,lon or gpsd
//   5.0  signal TERM                      the process sends itself SIGTERM, SIGHUP or SIGINT (TERM,
//                                         HUP, INT), as a session's end or a closed terminal does
//   5.5  wait-for 20 已下载                 waits, at most 20 s, until the text shows on the settled
//                                         screen; every later action moves later by the time waited.
//                                         A wait that runs out fails the run (and the rest plays on)
//   6.0  wait-settled 20                  the same, until nothing on the screen moves or spins (no
//                                         animation runs, no activity indicator turns)
//
// Expectations check the screen at their moment; one that does not hold fails the run (and the
// rest plays on), naming its line, what it expected and what was there:
//
//   7.0  expect-screen RouteSearchController  the controller on top (its class or its title)
//   7.1  expect-text 已开启实时路况              a label, field or text view in sight holds the text
//   7.2  expect-no-text 正在识别                 none does
//   7.3  expect-colour 160 300 ffffff f2efe9  the screen's pixel at a point is one of these colours
//   7.4  expect-drawn tiles 6                 a GL view in sight drew at least 6 tiles (or labels, …)
//                                         in its last frame
//   7.5  expect-log stopped by signal          a line logged (info or above) since launch holds it
//
// Parsing stops at the first bad line with an error naming it. Any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/graphics/geometry.hpp"

namespace platform {

inline constexpr std::string_view kSessionScriptErrorDomain = "SessionScript";

struct ScriptAction {
  enum class Kind {
    Tap, DoubleTap, TwoFingerTap, Press, Drag, Pinch, Rotate, Type, Backspace, Return, Snapshot,
    Background, Foreground, ResignActive, BecomeActive, MemoryWarning, Shake, Quit, Location, Signal, WaitFor,
    WaitSettled, ExpectScreen, ExpectText, ExpectNoText, ExpectColour, ExpectDrawn, ExpectLog
  };
  bool isExpectation() const { return kind >= Kind::ExpectScreen; }
  double atSeconds = 0;
  int line = 0;            // in the script, for messages
  Kind kind = Kind::Tap;
  Point point;             // tap, press, drag start, gesture centre
  Point to;                // drag end
  double fromValue = 0;    // pinch: distance; rotate: angle
  double toValue = 0;
  double distance = 0;     // rotate
  double durationSeconds = 0;  // press: how long the finger stays down; wait-for: the longest wait
  std::string text;        // typed text, snapshot path, location source, signal name, awaited or
                           // expected text, screen name, or what a GL view drew (expect-drawn)
  std::vector<uint32_t> colours;  // expect-colour: 0xRRGGBB each
  std::string written;     // the action as the line wrote it, without its time ("expect-text 分享成功")
};

// Actions in time order (actions at the same time keep their order in the script).
Result<std::vector<ScriptAction>> parseSessionScript(std::string_view script);
Result<std::vector<ScriptAction>> readSessionScript(const std::string& path);

// The parser's own table of actions: each keyword a line may name after its time, and the kind
// it makes. Checks that must cover every action (the fuzz target, its seeds' test) read it.
struct ScriptActionKeyword {
  std::string_view keyword;
  ScriptAction::Kind kind;
};
std::vector<ScriptActionKeyword> sessionScriptKeywords();

}  // namespace platform
