#pragma once
// For tests that launch the application in their own temporary sandbox: the standard settings
// reread from it, recording that this version ran before (so no introduction pages cover the
// map) and that the zoom slider's guide was seen, the application object reset, and the phone's
// 320×568 screen at 2×.
#include "app/stats/software_version_manager.hpp"
#include "app/stats/stats_keys.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"

namespace shelltest {

inline platform::Application& prepareRepeatLaunch() {
  platform::UserDefaults::resetStandardForTesting();
  platform::UserDefaults::standard().setObject(kSoftwareVersionOfLastUse,
                                               platform::Value(SoftwareVersionManager::currentVersion()));
  platform::UserDefaults::standard().setBool("KKeyZoomSliderIntro", true);
  auto& application = platform::Application::sharedApplication();
  application.resetForTesting();
  platform::Screen::mainScreen().setBounds({0, 0, 320, 568});
  platform::Screen::mainScreen().setScale(2);
  return application;
}

}  // namespace shelltest
