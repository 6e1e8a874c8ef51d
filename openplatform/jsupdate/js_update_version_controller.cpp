/*
 * Keeps the record of the installed package in the standard user defaults and builds the load list
 * from the package's own verify.json. The two sources are independent, so getJsInfo() asks both
 * before it reports a package. The record is shared by all instances; an instance holds just the
 * folder path. Nothing here verifies hashes or signatures, which must have happened before
 * setVersionInfo() is called.
 */
#include "openplatform/jsupdate/js_update_version_controller.hpp"

#include "openplatform/jsupdate/dqsdk_update_verify.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

constexpr std::string_view kLatestVersionKey = "latest_js_version";
constexpr std::string_view kIsUpdatedKey = "is_js_updated";
constexpr std::string_view kFrequencyKey = "update_frequency";
constexpr std::string_view kLastUpdateTimeKey = "last_update_time";
constexpr int64_t kDefaultFrequencyMinutes = 30;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

}  // namespace

JsUpdateVersionController::JsUpdateVersionController(std::filesystem::path localJsFolderPath)
    : localJsFolderPath_(std::move(localJsFolderPath)) {}

bool JsUpdateVersionController::isUpdated() const { return defaults().boolForKey(kIsUpdatedKey); }

std::string JsUpdateVersionController::latestVersion() const { return getVersion(); }

std::string JsUpdateVersionController::getVersion() { return defaults().stringForKey(kLatestVersionKey).value_or(""); }

void JsUpdateVersionController::setVersionInfo(const std::string& version, int64_t frequency, bool updateTime) {
  defaults().setObject(kLatestVersionKey, version);
  defaults().setBool(kIsUpdatedKey, true);
  defaults().setInteger(kFrequencyKey, frequency);
  // Without updateTime an earlier time stays, so installing the bundled package does not postpone
  // the next server check.
  if (updateTime) defaults().setObject(kLastUpdateTimeKey, platform::Clock::current()->date());
  defaults().synchronize();
}

// The last update time is kept. With the frequency gone it reads as 0, so getTimerDelay() gives 0
// once any time has passed since then.
void JsUpdateVersionController::clearVersionInfo() {
  defaults().removeObject(kIsUpdatedKey);
  defaults().removeObject(kLatestVersionKey);
  defaults().removeObject(kFrequencyKey);
  defaults().synchronize();
}

int64_t JsUpdateVersionController::getFrequency() const { return defaults().integerForKey(kFrequencyKey); }

std::optional<platform::Date> JsUpdateVersionController::getLastUpdateTime() const {
  return defaults().dateForKey(kLastUpdateTimeKey);
}

int64_t JsUpdateVersionController::getFinalFrequency() const {
  const int64_t frequency = getFrequency();
  return frequency == 0 ? kDefaultFrequencyMinutes : frequency;
}

// Uses the raw frequency, not the default of 30: a stored 0 means check at once.
uint64_t JsUpdateVersionController::getTimerDelay() const {
  const auto last = getLastUpdateTime();
  if (!last) return 0;
  const double elapsedMinutes = (platform::Clock::current()->wallTime() - last->timeIntervalSince1970()) / 60.0;
  const double frequency = static_cast<double>(getFrequency());
  if (elapsedMinutes > frequency) return 0;
  // With a frequency of 30 and 12.5 minutes elapsed, 17.5 minutes remain and 17 is returned. The
  // test above keeps the difference from being negative, which could not be converted to an
  // unsigned number.
  return static_cast<uint64_t>(frequency - elapsedMinutes);
}

std::optional<JsUpdateVersionInfo> JsUpdateVersionController::getJsInfo() const {
  // The flag alone is not enough, as the folder may have been removed since it was set.
  if (!isUpdated()) return std::nullopt;
  auto files = getFinalJsPaths();
  if (files.empty()) return std::nullopt;
  return JsUpdateVersionInfo{true, std::move(files), localJsFolderPath_};
}

std::vector<std::filesystem::path> JsUpdateVersionController::getFinalJsPaths() const {
  auto bytes = platform::readFile(localJsFolderPath_ / "verify.json");
  if (!bytes.ok()) return {};
  auto list = platform::parseJSON(platform::ByteView(bytes.value()));
  if (!list.ok() || !list.value().isDictionary()) return {};
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : list.value().asDictionary()) {
    const std::string name = DQSDKUpdateVerify::formatFileNameInJson(entry.first);
    const std::filesystem::path path = localJsFolderPath_ / name;
    // init.js goes to the front wherever the list has it, and the others keep their order: a_js,
    // init_js, z_js give init.js, a.js, z.js.
    if (name == "init.js") {
      paths.insert(paths.begin(), path);
    } else {
      paths.push_back(path);
    }
  }
  return paths;
}
