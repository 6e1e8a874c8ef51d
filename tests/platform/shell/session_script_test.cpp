// Reading session scripts, and the touches the gestures in them become.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/shell/mouse_touches.hpp"
#include "platform/shell/session_script.hpp"
#include "platform/shell/touch_gestures.hpp"

namespace platform {
namespace {

using Kind = ScriptAction::Kind;

// The lines are out of time order on purpose, and mixed with a comment line, a blank line, a CRLF
// ending, trailing spaces and a trailing comment, none of which may change what is read.
TEST(SessionScriptTest, ReadsEveryActionInTimeOrder) {
  auto script = parseSessionScript(
      "# a session\n"
      "2.0 rotate 160 200 80 0 90 0.5\n"
      "0.5 tap 160 300   # the first button\n"
      "1.0 drag 100 400 100 200 0.3\r\n"
      "1.5 pinch 160 200 40 120 0.5\n"
      "\n"
      "2.5 type 你好 #1 world \n"
      "2.6 backspace\n"
      "2.7 return\n"
      "3.0 snapshot shots/after pinch.png\n"
      "3.5 background\n3.6 foreground\n3.7 resign-active\n3.8 become-active\n"
      "4.0 memory-warning\n4.1 shake\n4.2 signal HUP\n5 quit\n"
      "6 wait-for 12.5 下载 完成 \n"
      "7 wait-settled 3\n");
  ASSERT_TRUE(script.ok()) << script.error().description;
  const auto& a = *script;
  // Eighteen lines carry an action; the comment and the blank line add none.
  ASSERT_EQ(a.size(), 18u);
  // From here the index follows time: the rotate written first, at 2.0, lands at 3, behind the tap
  // at 0.5, the drag at 1.0 and the pinch at 1.5.
  EXPECT_EQ(a[0].kind, Kind::Tap);
  EXPECT_EQ(a[0].point.x, 160);
  EXPECT_EQ(a[0].point.y, 300);
  EXPECT_EQ(a[1].kind, Kind::Drag);
  // A drag keeps its start in point and its end in to, with the seconds it takes in
  // durationSeconds.
  EXPECT_EQ(a[1].to.y, 200);
  EXPECT_DOUBLE_EQ(a[1].durationSeconds, 0.3);
  EXPECT_EQ(a[2].kind, Kind::Pinch);
  // For a pinch, fromValue and toValue are the finger distances at the start and the end.
  EXPECT_EQ(a[2].fromValue, 40);
  EXPECT_EQ(a[2].toValue, 120);
  EXPECT_EQ(a[3].kind, Kind::Rotate);
  // A rotate uses the same two values for its angles in degrees, so the fixed finger distance has
  // a field of its own.
  EXPECT_EQ(a[3].distance, 80);
  EXPECT_EQ(a[3].toValue, 90);
  EXPECT_EQ(a[4].kind, Kind::Type);
  EXPECT_EQ(a[4].text, "你好 #1 world");  // typed text keeps a '#'
  EXPECT_EQ(a[5].kind, Kind::Backspace);
  EXPECT_EQ(a[6].kind, Kind::Return);
  // The text runs to the end of the line, so a file name may hold spaces.
  EXPECT_EQ(a[7].text, "shots/after pinch.png");
  EXPECT_EQ(a[8].kind, Kind::Background);
  EXPECT_EQ(a[14].kind, Kind::Signal);
  EXPECT_EQ(a[14].text, "HUP");
  EXPECT_EQ(a[15].kind, Kind::Quit);
  EXPECT_DOUBLE_EQ(a[15].atSeconds, 5);
  EXPECT_EQ(a[16].kind, Kind::WaitFor);
  // The first word after wait-for is the longest wait and the rest is the text, its inner space
  // kept and its trailing one dropped.
  EXPECT_DOUBLE_EQ(a[16].durationSeconds, 12.5);
  EXPECT_EQ(a[16].text, "下载 完成");
  EXPECT_EQ(a[17].kind, Kind::WaitSettled);
  EXPECT_DOUBLE_EQ(a[17].durationSeconds, 3);
}

// An expectation carries its line number and its own wording besides the parsed values, so that a
// failed check can be traced back to the script.
TEST(SessionScriptTest, ExpectationsKeepTheirLineAndWords) {
  auto script = parseSessionScript(
      "# checks\n"
      "1 expect-screen RouteSearchController   # on top\n"
      "2 expect-text 已开启 实时路况 \n"
      "3 expect-no-text 正在识别\n"
      "4 expect-colour 160.5 300 ffffff F2EFE9\n"
      "5 expect-drawn tiles 6\n"
      "6 expect-log stopped by signal 15\n");
  ASSERT_TRUE(script.ok()) << script.error().description;
  const auto& a = *script;
  ASSERT_EQ(a.size(), 6u);
  const struct {
    Kind kind;
    int line;
    const char* text;
    const char* written;
  } expected[] = {{Kind::ExpectScreen, 2, "RouteSearchController", "expect-screen RouteSearchController"},
                  {Kind::ExpectText, 3, "已开启 实时路况", "expect-text 已开启 实时路况"},
                  {Kind::ExpectNoText, 4, "正在识别", "expect-no-text 正在识别"},
                  {Kind::ExpectColour, 5, "", "expect-colour 160.5 300 ffffff F2EFE9"},
                  {Kind::ExpectDrawn, 6, "tiles", "expect-drawn tiles 6"},
                  {Kind::ExpectLog, 7, "stopped by signal 15", "expect-log stopped by signal 15"}};
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].kind, expected[i].kind);
    EXPECT_TRUE(a[i].isExpectation());
    EXPECT_EQ(a[i].line, expected[i].line);
    EXPECT_EQ(a[i].text, expected[i].text);
    EXPECT_EQ(a[i].written, expected[i].written);
  }
  EXPECT_EQ(a[3].point.x, 160.5);
  // Colours are six hex digits in either case, read as one number each and kept in the order
  // written.
  EXPECT_EQ(a[3].colours, (std::vector<uint32_t>{0xffffff, 0xf2efe9}));
  // The count to compare with goes into fromValue, while the word before it, tiles, is the text.
  EXPECT_EQ(a[4].fromValue, 6);
}

TEST(SessionScriptTest, BadLinesAreErrorsNamingTheLine) {
  // The expected part is a fragment looked for anywhere in the message, so the wording around it
  // may change without breaking the case.
  struct Case {
    const char* script;
    const char* expected;
  };
  // The cases go from the shape of a line, through the count of its arguments, to their values.
  // Some would pass a plain number conversion and still have to be refused: nan, a coordinate of
  // 1e12, a length of 1e9 seconds, a finger distance of 0. Waits are tried at both ends, with 0
  // and with 700.
  const Case cases[] = {
      {"tap 1 2", "line 1: a time"},
      {"0.5", "line 1: an action"},
      {"0.5 tap 1 2\n1 jump 3", "line 2: unknown action \"jump\""},
      {"1 tap 1", "tap takes 2 numbers"},
      {"1 tap 1 2 3", "tap takes 2 numbers"},
      {"1 tap 1 x", "\"x\" is not a number"},
      {"1 tap nan 2", "\"nan\" is not a number"},
      {"-1 tap 1 2", "a time"},
      {"1 pinch 10 10 0 50 1", "positive"},
      {"1 rotate 10 10 -5 0 90 1", "positive"},
      {"1 drag 0 0 10 10 -1", "from 0 to 600"},
      {"1 drag 0 0 10 10 1e9", "from 0 to 600"},
      {"1 tap 1e12 0", "out of range"},
      {"1 type   ", "type needs text"},
      {"1 snapshot", "snapshot needs text"},
      {"1 signal KILL", "signal takes TERM, HUP or INT"},
      {"1 wait-for", "wait-for takes the longest wait"},
      {"1 wait-for 20", "wait-for takes the longest wait"},
      {"1 wait-for soon 已下载", "wait-for takes the longest wait"},
      {"1 wait-for 0 已下载", "wait-for takes the longest wait"},
      {"1 wait-for 700 已下载", "wait-for takes the longest wait"},
      {"1 wait-settled", "wait-settled takes 1 number"},
      {"1 wait-settled 0", "wait-settled takes 0 to 600 seconds"},
      {"1 expect-text", "expect-text needs text"},
      {"1 expect-screen  ", "expect-screen needs text"},
      {"1 expect-colour 10 10", "expect-colour takes a point, then one or more colours"},
      {"1 expect-colour 10 10 fff", "expect-colour takes a point, then one or more colours"},
      {"1 expect-colour 10 10 ffffff gggggg", "expect-colour takes a point, then one or more colours"},
      {"1 expect-colour 1e12 10 ffffff", "out of range"},
      {"1 expect-drawn tiles", "expect-drawn takes what was drawn"},
      {"1 expect-drawn tiles -1", "expect-drawn takes what was drawn"},
      {"1 expect-drawn 6 tiles", "expect-drawn takes what was drawn"},
  };
  for (const auto& c : cases) {
    auto script = parseSessionScript(c.script);
    // The assertion stops the test here because a script that parsed has no error to read below.
    ASSERT_FALSE(script.ok()) << c.script;
    EXPECT_NE(script.error().description.find(c.expected), std::string::npos)
        << c.script << " -> " << script.error().description;
  }
}

TEST(SessionScriptTest, TapsOfSeveralKindsAndPresses) {
  auto script = parseSessionScript("1 double-tap 10 20\n2 two-finger-tap 30 40\n3 press 50 60 1.5\n");
  ASSERT_TRUE(script.ok()) << script.error().description;
  ASSERT_EQ(script->size(), 3u);
  EXPECT_EQ((*script)[0].kind, Kind::DoubleTap);
  EXPECT_EQ((*script)[1].kind, Kind::TwoFingerTap);
  EXPECT_EQ((*script)[1].point.y, 40);
  EXPECT_EQ((*script)[2].kind, Kind::Press);
  EXPECT_DOUBLE_EQ((*script)[2].durationSeconds, 1.5);
  // A press must give its length and it may not be negative; the two taps take a point and nothing
  // more.
  for (const char* bad : {"1 press 1 2", "1 press 1 2 -1", "1 double-tap 1", "1 two-finger-tap 1 2 3"}) {
    EXPECT_FALSE(parseSessionScript(bad).ok()) << bad;
  }

  // The touches: one finger twice; two fingers at once, side by side; one finger held.
  uint64_t next = 1;
  // The counter is passed on from gesture to gesture and moves forward with each finger, so no two
  // touches in this test share an identifier.
  const auto twice = doubleTapGesture({10, 20}, next);
  ASSERT_EQ(twice.size(), 4u);
  // The four steps are down, up, down, up. Steps 0 and 2 are the two touch-downs, and the second
  // counts as a new finger.
  EXPECT_NE(twice[0].inputs[0].identifier, twice[2].inputs[0].identifier);
  EXPECT_EQ(twice[1].inputs[0].phase, TouchPhase::Ended);
  EXPECT_EQ(twice[2].inputs[0].phase, TouchPhase::Began);
  EXPECT_LT(twice[2].atSeconds - twice[1].atSeconds, 0.35) << "within a double tap's pause";
  const auto pair = twoFingerTapGesture({30, 40}, next);
  ASSERT_EQ(pair.size(), 2u);
  // Both fingers travel in one step, so they land together; two steps would be two separate
  // touches.
  ASSERT_EQ(pair[0].inputs.size(), 2u);
  EXPECT_EQ(pair[0].inputs[1].location.x - pair[0].inputs[0].location.x, kTwoFingerTapSpread);
  EXPECT_EQ(pair[1].inputs[0].phase, TouchPhase::Ended);
  const auto held = pressGesture({50, 60}, 1.5, next);
  // A press has no steps between its down and its up. Times count from the gesture's own start, so
  // the lift is at 1.5.
  ASSERT_EQ(held.size(), 2u);
  EXPECT_DOUBLE_EQ(held[1].atSeconds, 1.5);
  EXPECT_EQ(held[1].inputs[0].location.y, 60);
}

TEST(TouchGesturesTest, TwoFingerGesturesTurnAndSpreadAboutTheCentre) {
  uint64_t next = 1;
  // The arguments after the centre are the finger distance from and to, the angle from and to, and
  // the seconds. Half the distance lies on either side: 40 about x 100 puts the fingers at 120 and
  // 80.
  const auto pinch = twoFingerGesture({100, 100}, 40, 120, 0, 0, 0.5, next);
  // Two fingers used up identifiers 1 and 2.
  EXPECT_EQ(next, 3u);
  ASSERT_GE(pinch.size(), 3u);
  EXPECT_EQ(pinch.front().inputs[0].phase, TouchPhase::Began);
  EXPECT_EQ(pinch.front().inputs[0].location.x, 120);
  EXPECT_EQ(pinch.front().inputs[1].location.x, 80);
  const auto& last = pinch.back();
  EXPECT_EQ(last.inputs[0].phase, TouchPhase::Ended);
  EXPECT_NEAR(last.inputs[0].location.x - last.inputs[1].location.x, 120, 1e-9);
  // Steps may share a time but never go back, since they are played in the order of the list.
  for (size_t i = 1; i < pinch.size(); ++i) EXPECT_GE(pinch[i].atSeconds, pinch[i - 1].atSeconds);

  // At a steady distance of 100 each finger circles at radius 50. A quarter turn takes the first
  // from (50, 0) to (0, 50); the tolerance is for the rounding of the sine and cosine.
  const auto turn = twoFingerGesture({0, 0}, 100, 100, 0, 90, 0.2, next);
  EXPECT_EQ(turn.front().inputs[0].identifier, 3u);
  const auto& end = turn.back().inputs[0].location;
  EXPECT_NEAR(end.x, 0, 1e-9);
  EXPECT_NEAR(end.y, 50, 1e-9);  // clockwise on screen: y grows downwards
}

TEST(MouseTouchesTest, ModifierPressMakesAMirroredSecondFinger) {
  // The point given here is the centre that the second finger is mirrored through.
  MouseTouches mouse({160, 284});
  EXPECT_TRUE(mouse.move({1, 1}).empty());  // no button down: no finger

  auto down = mouse.press({200, 284}, true);
  ASSERT_EQ(down.size(), 2u);
  // The mirror is twice the centre less the pointer: 2 * 160 - 200 = 120 across, and 2 * 284 - 284
  // = 284 down.
  EXPECT_EQ(down[1].location.x, 120);
  EXPECT_EQ(down[1].location.y, 284);
  EXPECT_NE(down[0].identifier, down[1].identifier);
  // A move is not told of the modifier: the press decided that there are two fingers, and both
  // stay until the release. Here the mirror is 320 - 260 = 60.
  auto moved = mouse.move({260, 284});
  EXPECT_EQ(moved[1].location.x, 60);
  auto up = mouse.release({260, 284});
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0].phase, TouchPhase::Ended);

  auto single = mouse.press({10, 10}, false);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_NE(single[0].identifier, down[0].identifier);  // a new finger each press
  auto cancelled = mouse.cancel();
  ASSERT_EQ(cancelled.size(), 1u);
  EXPECT_EQ(cancelled[0].phase, TouchPhase::Cancelled);
  // Cancelling already ended the finger, so the button coming up afterwards must not end it again.
  EXPECT_TRUE(mouse.release({10, 10}).empty());
}

}  // namespace
}  // namespace platform
