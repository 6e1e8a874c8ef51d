/*
 * Turns a list of timed script actions into delayed performs on the main run loop. start schedules
 * one segment, the actions up to and including the next wait; pollWait then looks at the screen
 * until that wait ends and schedules the segment after it. Each perform carries only an id: fire
 * looks it up in pending_, moves the remaining steps later if this one ran late, then runs it.
 * Touch gestures go out through hooks_.sendTouches, other actions through play, and failed checks
 * collect in failures_ without stopping the rest.
 */
#include "platform/shell/script_player.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "platform/foundation/clock.hpp"

#include "platform/foundation/log.hpp"
#include "platform/location/location_manager.hpp"
#include "platform/shell/keyboard_input.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/screen_text.hpp"
#include "platform/shell/touch_gestures.hpp"
#include "platform/ui/application.hpp"

namespace platform {
namespace {

// About a frame.
constexpr double kWaitPollSeconds = 1.0 / 60;
// Later than this, a perform shifts the rest of the script: a frame's jitter does not, a stall does.
constexpr double kLateSeconds = 1.0 / 60;

// A wait's limit bounds the program's pace, not what the script checks. The address and thread
// checkers run the program several times slower, and their test steps keep every core busy, so
// there the limits stretch with the pace.
#if defined(VURN_CHECKED_BUILD)
constexpr double kWaitStretch = 4;
#else
constexpr double kWaitStretch = 1;
#endif

// A wait-for written with 20 s lasts up to 20 s in a plain build and 80 s in a checked one. The
// deadline, the failure message and lengthSeconds all take the limit from here, so they agree.
double waitLimit(const ScriptAction& wait) { return wait.durationSeconds * ScriptPlayer::waitStretch(); }

// %g drops trailing zeros: 20 gives "20 s" and 0.5 gives "0.5 s".
std::string formatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

// The actions must come in time order, as parseSessionScript returns them: scheduling stops at
// each wait, so an earlier action listed after one would be held until the wait ends. actions_ is
// not changed after this, which lets the scheduled closures keep references into it.
ScriptPlayer::ScriptPlayer(std::vector<ScriptAction> actions, std::filesystem::path snapshotFolder, Hooks hooks)
    : actions_(std::move(actions)), snapshotFolder_(std::move(snapshotFolder)), hooks_(std::move(hooks)) {
  if (std::any_of(actions_.begin(), actions_.end(), [](const ScriptAction& a) { return a.kind == ScriptAction::Kind::ExpectLog; })) {
    log_ = std::make_unique<LogLines>();
  }
  // Filled in here so that the touch closures can call it without a test; quit may stay empty, and
  // play tests it first.
  if (!hooks_.sendTouches) {
    hooks_.sendTouches = [](const std::vector<TouchInput>& inputs) { Application::sharedApplication().sendTouches(inputs); };
  }
}

// The performs capture this, so none may remain on the run loop once the player is gone.
ScriptPlayer::~ScriptPlayer() { cancel(); }

double ScriptPlayer::waitStretch() { return kWaitStretch; }

void ScriptPlayer::cancel() {
  // Performs and entries go together: a perform without its entry does nothing in fire, and an
  // entry without its perform would keep isFinished false.
  RunLoop::main().cancelPerforms(this);
  pending_.clear();
}

// Waits add up, since each one pushes back what follows; of the other actions only the latest end
// counts. With a tap at 1, a wait-for of 20 s at 2 and a tap at 3, end is 3.1 and waits is 20 in a
// plain build, so the result is 23.1.
double ScriptPlayer::lengthSeconds() const {
  double end = 0;
  double waits = 0;
  for (const auto& a : actions_) {
    // A double tap's second tap lifts 0.2 s after the first touched.
    const double extra = a.kind == ScriptAction::Kind::DoubleTap ? 0.2 : 0;
    if (a.kind == ScriptAction::Kind::WaitFor || a.kind == ScriptAction::Kind::WaitSettled) {
      waits += waitLimit(a);
      end = std::max(end, a.atSeconds + 0.1);
      continue;
    }
    end = std::max(end, a.atSeconds + a.durationSeconds + extra + 0.1);
  }
  return end + waits;
}

// delayed_ grows only when a late step finally fires, so the lateness of a step still held up is
// added here. The largest is taken, not the sum, because one stall holds the overdue steps
// together. Polls are left out, as in fire.
double ScriptPlayer::delayedSeconds() const {
  const double now = Clock::current()->monotonicTime();
  double overdue = 0;
  for (const Pending& p : pending_) {
    if (!p.poll) overdue = std::max(overdue, now - p.due);
  }
  return delayed_ + overdue;
}

void ScriptPlayer::schedule(double delaySeconds, std::function<void()> fn, bool poll) {
  delaySeconds = std::max(0.0, delaySeconds);
  pending_.push_back(Pending{nextPendingId_++, Clock::current()->monotonicTime() + delaySeconds, std::move(fn), poll});
  arm(pending_.back(), delaySeconds);
}

// Passes the id, not the entry's address, because pending_ moves its entries as it grows and
// shrinks.
void ScriptPlayer::arm(const Pending& pending, double delaySeconds) {
  RunLoop::main().performAfterDelay(this, delaySeconds, [this, id = pending.id] { fire(id); });
}

void ScriptPlayer::fire(uint64_t id) {
  auto it = std::find_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.id == id; });
  if (it == pending_.end()) return;
  // Taken out before it runs: due.fn() may schedule more steps or cancel them, which would move or
  // destroy the closure while it runs. It also keeps this step from being armed again below.
  Pending due = std::move(*it);
  pending_.erase(it);
  const double now = Clock::current()->monotonicTime();
  // A late look at the screen moves nothing: its wait ends by its own deadline.
  if (const double late = now - due.due; late > kLateSeconds && !due.poll) {
    // The loop stalled: what follows keeps its distance from this step instead of piling up behind it.
    delayed_ += late;
    // Performs already on the loop keep their old times, so they are dropped and armed anew. If a
    // touch due at 10.0 runs at 12.0 and its lift was due at 10.3, late is 2, the lift's due
    // becomes 12.3 and it is armed 0.3 s from now.
    RunLoop::main().cancelPerforms(this);
    for (Pending& later : pending_) {
      later.due += late;
      arm(later, std::max(0.0, later.due - now));
    }
  }
  due.fn();
}

void ScriptPlayer::start() {
  cancel();
  next_ = 0;
  delayed_ = 0;
  scheduleSegment(0);
}

void ScriptPlayer::scheduleSegment(double offset) {
  while (next_ < actions_.size()) {
    const ScriptAction& action = actions_[next_++];
    using Kind = ScriptAction::Kind;
    if (action.kind == Kind::WaitFor || action.kind == Kind::WaitSettled) {
      const double delay = std::max(0.0, action.atSeconds - offset);
      // The deadline is computed inside the closure, when the wait begins, so the time before it
      // does not eat into its limit.
      schedule(delay, [this, &action] { pollWait(action, Clock::current()->monotonicTime() + waitLimit(action)); });
      return;
    }
    std::vector<TimedTouches> touches;
    switch (action.kind) {
      case Kind::Tap: touches = tapGesture(action.point, nextTouchIdentifier_); break;
      case Kind::DoubleTap: touches = doubleTapGesture(action.point, nextTouchIdentifier_); break;
      case Kind::TwoFingerTap: touches = twoFingerTapGesture(action.point, nextTouchIdentifier_); break;
      case Kind::Press: touches = pressGesture(action.point, action.durationSeconds, nextTouchIdentifier_); break;
      case Kind::Drag: touches = dragGesture(action.point, action.to, action.durationSeconds, nextTouchIdentifier_); break;
      case Kind::Pinch:
        touches = twoFingerGesture(action.point, action.fromValue, action.toValue, 0, 0, action.durationSeconds,
                                   nextTouchIdentifier_);
        break;
      case Kind::Rotate:
        touches = twoFingerGesture(action.point, action.distance, action.distance, action.fromValue, action.toValue,
                                   action.durationSeconds, nextTouchIdentifier_);
        break;
      default: schedule(action.atSeconds - offset, [this, &action] { play(action); }); continue;
    }
    for (auto& step : touches) {
      // With an offset of 5, a gesture at 6 sends its step marked 0.5 at 1.5 s from now.
      schedule(action.atSeconds - offset + step.atSeconds,
               [this, inputs = std::move(step.inputs)] { hooks_.sendTouches(inputs); });
    }
  }
}

// Checked once a frame; the script goes on from the wait's own time once the text shows, or once
// the longest wait has passed (a failure).
void ScriptPlayer::pollWait(const ScriptAction& wait, double deadline) {
  const bool forText = wait.kind == ScriptAction::Kind::WaitFor;
  // The screen is looked at before the clock, so a text found on a look that comes after the
  // deadline still counts.
  if (forText ? screenShowsText(wait.text) : screenIsSettled()) {
    // The wait's own time becomes the script's present: after a wait at 5.5, an action at 6 plays
    // 0.5 s from here, however long the wait took.
    scheduleSegment(wait.atSeconds);
    return;
  }
  if (Clock::current()->monotonicTime() >= deadline) {
    fail(wait, forText ? "did not show within " + formatSeconds(waitLimit(wait)) + whyTextDoesNotShow(wait.text)
                       : "the screen still moved after " + formatSeconds(waitLimit(wait)));
    scheduleSegment(wait.atSeconds);
    return;
  }
  schedule(kWaitPollSeconds, [this, &wait, deadline] { pollWait(wait, deadline); }, true);
}

void ScriptPlayer::fail(const ScriptAction& action, const std::string& what) {
  failures_.push_back("line " + std::to_string(action.line) + ": " + action.written + ": " + what);
  log(LogLevel::Error, "shell", failures_.back());
}

void ScriptPlayer::play(const ScriptAction& action) {
  using Kind = ScriptAction::Kind;
  if (action.isExpectation()) {
    if (const std::string unmet = unmetExpectation(action, log_.get()); !unmet.empty()) fail(action, unmet);
    return;
  }
  Application& app = Application::sharedApplication();
  switch (action.kind) {
    case Kind::Type: sendTextToFirstResponder(action.text); break;
    case Kind::Backspace: sendDeleteBackwardToFirstResponder(); break;
    case Kind::Return: sendReturnToFirstResponder(); break;
    case Kind::Snapshot: {
      std::filesystem::path path(action.text);
      if (path.is_relative()) path = snapshotFolder_ / path;
      if (Status written = writeScreenSnapshot(path); written.ok()) {
        written_.push_back(path);
      } else {
        fail(action, path.string() + ": " + written.error().description);
      }
      break;
    }
    case Kind::Background: app.enterBackground(); break;
    case Kind::Foreground: app.enterForeground(); break;
    case Kind::ResignActive: app.resignActive(); break;
    case Kind::BecomeActive: app.becomeActive(); break;
    case Kind::MemoryWarning: app.receiveMemoryWarning(); break;
    case Kind::Shake: app.sendMotionShake(); break;
    case Kind::Quit:
      if (hooks_.quit) hooks_.quit();
      break;
    // The dereference relies on parseLine having refused a choice that does not parse.
    case Kind::Location: LocationManager::setSourceOverride(*parseLocationSourceChoice(action.text)); break;
    case Kind::Signal:
      std::raise(action.text == "TERM" ? SIGTERM : action.text == "HUP" ? SIGHUP : SIGINT);
      break;
    // Gestures and waits do not come through play; scheduleSegment deals with them itself.
    default: break;
  }
}

}  // namespace platform
