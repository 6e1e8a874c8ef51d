#include "platform/shell/script_player.hpp"

#include <algorithm>
#include <csignal>

#include "platform/foundation/log.hpp"
#include "platform/location/location_manager.hpp"
#include "platform/shell/keyboard_input.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/touch_gestures.hpp"
#include "platform/ui/application.hpp"

namespace platform {

ScriptPlayer::ScriptPlayer(std::vector<ScriptAction> actions, std::filesystem::path snapshotFolder, Hooks hooks)
    : actions_(std::move(actions)), snapshotFolder_(std::move(snapshotFolder)), hooks_(std::move(hooks)) {
  if (!hooks_.sendTouches) {
    hooks_.sendTouches = [](const std::vector<TouchInput>& inputs) { Application::sharedApplication().sendTouches(inputs); };
  }
}

ScriptPlayer::~ScriptPlayer() { cancel(); }

void ScriptPlayer::cancel() { RunLoop::main().cancelPerforms(this); }

double ScriptPlayer::lengthSeconds() const {
  double end = 0;
  for (const auto& a : actions_) {
    // A double tap's second tap lifts 0.2 s after the first touched.
    const double extra = a.kind == ScriptAction::Kind::DoubleTap ? 0.2 : 0;
    end = std::max(end, a.atSeconds + a.durationSeconds + extra + 0.1);
  }
  return end;
}

void ScriptPlayer::schedule(double atSeconds, std::function<void()> fn) {
  ++scheduled_;
  RunLoop::main().performAfterDelay(this, atSeconds, [this, fn = std::move(fn)] {
    ++played_;
    fn();
  });
}

void ScriptPlayer::start() {
  cancel();
  for (const auto& action : actions_) {
    using Kind = ScriptAction::Kind;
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
      default: schedule(action.atSeconds, [this, &action] { play(action); }); continue;
    }
    for (auto& step : touches) {
      schedule(action.atSeconds + step.atSeconds, [this, inputs = std::move(step.inputs)] { hooks_.sendTouches(inputs); });
    }
  }
}

void ScriptPlayer::play(const ScriptAction& action) {
  using Kind = ScriptAction::Kind;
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
        failures_.push_back(path.string() + ": " + written.error().description);
        log(LogLevel::Error, "shell", failures_.back());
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
    case Kind::Location: LocationManager::setSourceOverride(*parseLocationSourceChoice(action.text)); break;
    case Kind::Signal:
      std::raise(action.text == "TERM" ? SIGTERM : action.text == "HUP" ? SIGHUP : SIGINT);
      break;
    default: break;
  }
}

}  // namespace platform
