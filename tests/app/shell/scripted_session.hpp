#pragma once
// A headless session of the real main screen played from docs/sessions/: its own sandbox, the
// application reset as on a repeat launch, and everything put back when the object goes, also
// after a failed assertion (the delegate, what the test registered with `atEnd`, the server
// settings, the standard settings).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/application.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/temporary_folder.hpp"

namespace shelltest {

class ScriptedSession {
 public:
  ScriptedSession() : application_(prepareRepeatLaunch()) {}
  ~ScriptedSession() {
    application_.setDelegate(nullptr);
    for (auto it = atEnd_.rbegin(); it != atEnd_.rend(); ++it) (*it)();
    clearServerOverrides();
    platform::UserDefaults::resetStandardForTesting();
  }
  ScriptedSession(const ScriptedSession&) = delete;
  ScriptedSession& operator=(const ScriptedSession&) = delete;

  // Runs when the session ends, once the application has let its delegate go (the last first).
  void atEnd(std::function<void()> undo) { atEnd_.push_back(std::move(undo)); }

  // `app` becomes the application's delegate, its startup archive in the sandbox.
  void launch(const std::shared_ptr<RIZarAppDelegate>& app) {
    app->setArchivePath(sandbox.root() / "startup2.dat");
    application_.setDelegate(app);
  }

  // Plays docs/sessions/NAME, its pictures written into folder(): the runner's exit status, or -1
  // when the script does not read or parse.
  int play(std::string_view name) {
    const std::string script = sessionScriptText(name);
    return script.empty() ? -1 : playText(script);
  }
  // Plays a script the test writes out itself, likewise.
  int playText(const std::string& script) { return playSessionScript(script, folder()); }
  // The launch opens the map at `level` over the sample city's centre (its startup archive).
  bool startAtSampleCentre(int level) { return writeArchiveAtSampleCentre(sandbox.root() / "startup2.dat", level); }
  std::filesystem::path folder() const { return sandbox.root() / "shots"; }

  // Made first: the launch rereads the standard settings from it.
  testsupport::TemporarySandbox sandbox;

 private:
  platform::Application& application_;
  std::vector<std::function<void()>> atEnd_;
};

}  // namespace shelltest
