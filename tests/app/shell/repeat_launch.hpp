#pragma once
// For tests that launch the application in their own temporary sandbox: the standard settings
// reread from it, recording that this version ran before (so no introduction pages cover the
// map) and that the zoom slider's guide was seen, the application object reset, and the phone's
// 320×568 screen at 2×.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/shell/base_view_controller.hpp"
#include "app/shell/startup_archive.hpp"
#include "core/coordinate_transformer.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/screen.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"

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

// Every server address setting pointed at one service (e.g. "http://127.0.0.1:PORT/").
inline void pointServersAt(const std::string& address) {
  for (std::string_view key : kServerAddressSettings) {
    platform::Settings::shared().setOverrideForTesting(std::string(key), platform::Value(address));
  }
}

// Every server address setting back to its configured value.
inline void clearServerOverrides() {
  for (std::string_view key : kServerAddressSettings) {
    platform::Settings::shared().setOverrideForTesting(std::string(key), platform::Value());
  }
}

// The text of docs/sessions/NAME in the source tree; empty when it does not read.
inline std::string sessionScriptText(std::string_view name) {
  std::ifstream in(std::filesystem::path(VURN_SOURCE_DIR) / "docs/sessions" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A "startup2.dat" that opens the map at `level` on the sample city's centre.
inline bool writeArchiveAtSampleCentre(const std::filesystem::path& archive, int level) {
  const _ZGMapPoint centre = CoordinateTransformer::coordinateToClientPoint(
      {BaseViewController::kDefaultLongitude, BaseViewController::kDefaultLatitude});
  const platform::Value map1 = platform::Value::dictionary({{"pointX", platform::Value(int64_t(centre.x))},
                                                            {"pointY", platform::Value(int64_t(centre.y))},
                                                            {"scale", platform::Value(int64_t(level))}});
  return writeStartupArchive(archive, platform::Value::dictionary({{"MAP1", map1}})).ok();
}

}  // namespace shelltest
