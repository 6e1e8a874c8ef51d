// The statistics store: counting, the periods, "mapst.dat" and the two lines.
#include "stats/user_op_data_manager.hpp"

#include <mutex>

#include "core/gv_device.hpp"
#include "core/gv_file_manager.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "stats/stats_keys.hpp"

namespace {
// Nine fields joined by "|". saveLog and uploadUV both use it with different contents, so each
// must pass exactly nine values, with empty strings for fields it leaves blank.
constexpr std::string_view kLineFormat = "%@|%@|%@|%@|%@|%@|%@|%@|%@";
constexpr std::string_view kNavigationCount = "I_N_M_N";
constexpr std::string_view kNavigationDuration = "I_N_DURATION";
constexpr std::string_view kNavigationAverage = "I_N_AVG_DURATION";

platform::Date nowDate() { return platform::Clock::current()->date(); }
}  // namespace

std::string statisticsEndpoint() { return serverURL(kStatisticsServerSetting, ""); }

// Year, month and day in fixed widths, so the text read as a number grows with the calendar;
// loadUaLog compares days that way.
std::string statisticsDay(platform::Date date) { return platform::formatDate(date, "yyyyMMdd"); }

int64_t statisticsHour(platform::Date date) {
  return platform::Value(platform::formatDate(date, "yyyyMMddHH")).asInt();
}

std::shared_ptr<UserOpDataManager> UserOpDataManager::sharedInstance() {
  static platform::NeverDestroyed<std::shared_ptr<UserOpDataManager>> instance(
      create(GVFileManager::defaultManager()->downloadDirectory() + "/" + std::string(kUserOpLogFileName)));
  return *instance;
}

// Managers are made through make_shared because checkConfigUpdate calls shared_from_this.
std::shared_ptr<UserOpDataManager> UserOpDataManager::create(std::string logPath) {
  return std::make_shared<UserOpDataManager>(std::move(logPath));
}

// The upload setting is read once here and guards accumulate, while saveLog reads the setting
// afresh. The set starts from the file or, failing that, as an empty dictionary, so it holds a
// value after construction.
UserOpDataManager::UserOpDataManager(std::string logPath) : logPath_(std::move(logPath)) {
  isCanWriteUA_ = platform::UserDefaults::standard().boolForKey(kKeyUserActionStatUpLoad);
  uploadDataSet_ = readLogFile().value_or(platform::Value(platform::Value::Dictionary{}));
  hardWarePlatform_ = GVDevice::currentDevice()->hardwarePlatform();
}

// A file that cannot be read and one that is not a dictionary both give nothing; callers choose
// whether to put an empty dictionary in its place.
std::optional<platform::Value> UserOpDataManager::readLogFile() const {
  auto content = platform::readPropertyListFile(logPath_);
  if (!content.ok() || !content->isDictionary()) return std::nullopt;
  return std::move(content).value();
}

// With no set in memory the file is left as it is.
void UserOpDataManager::writeLogFile() const {
  if (!uploadDataSet_) return;
  // A failed write keeps the previous file; nothing more can be done about it here.
  (void)platform::writePropertyListFile(logPath_, *uploadDataSet_, platform::PropertyListFormat::Binary);
}

// ---- Counting

namespace {
// A function-local static, so it exists from its first use regardless of the order in which other
// statics are initialised.
std::function<void(std::string_view)>& actionObserver() {
  static std::function<void(std::string_view)> observer;
  return observer;
}
}  // namespace

void UserOpDataManager::setActionObserver(std::function<void(std::string_view key)> observer) {
  platform::assertMainThread("UserOpDataManager::setActionObserver");
  actionObserver() = std::move(observer);
}

// The observer is told before the checks, so it sees actions even while counting is switched off
// or paused.
void UserOpDataManager::accumulate(std::string_view key) {
  if (const auto& observer = actionObserver()) observer(key);
  const auto manager = sharedInstance();
  if (!manager->isCanWriteUA_ || !manager->isChangable_) return;
  manager->accumulateCount(key, 1);
}

// Adds to what the set already holds: 3 stored and a count of 2 give 5. canCount comes before the
// dereference, as loadUaLog can leave uploadDataSet_ without a value.
void UserOpDataManager::accumulateCount(std::string_view key, int64_t count) {
  platform::assertMainThread("UserOpDataManager::accumulateCount");
  if (!canCount()) return;
  const int64_t value = (*uploadDataSet_)[key].asInt() + count;
  uploadDataSet_->set(std::string(key), platform::Value(value));
}

// Overwrites instead of adding, so the last status reported under a key wins.
void UserOpDataManager::accumulateStatus(std::string_view key, bool status) {
  platform::assertMainThread("UserOpDataManager::accumulateStatus");
  if (!canCount()) return;
  uploadDataSet_->set(std::string(key), platform::Value(int64_t(status ? 1 : 0)));
}

// Appending joins with a comma: "a" followed by "b" gives "a,b". Without isAppend, or for a key
// not yet present, the text replaces the value. Empty text is ignored, so it cannot erase a value
// or add a stray comma.
void UserOpDataManager::accumulateValue(std::string_view key, std::string_view text, bool isAppend) {
  platform::assertMainThread("UserOpDataManager::accumulateValue");
  if (!canCount() || text.empty()) return;
  const platform::Value& old = (*uploadDataSet_)[key];
  if (isAppend && !old.isNull()) {
    // The joined text is built before set runs, so the reference to the old value is no longer
    // read once the set changes.
    uploadDataSet_->set(std::string(key), platform::Value(platform::stringWithFormat("%@,%@", {old, text})));
  } else {
    uploadDataSet_->set(std::string(key), platform::Value(text));
  }
}

// ---- The statistics period

void UserOpDataManager::saveUaLog() {
  platform::assertMainThread("UserOpDataManager::saveUaLog");
  // Does its work once per period: the first call ends with isChangable_ false, so a second one
  // writes nothing until loadUaLog or another step sets it true. The last position and city join
  // the set before the write, and the write must precede reset, which empties the set.
  if (isChangable_) {
    if (uploadDataSet_) {
      if (!lastLC_.empty()) uploadDataSet_->set(std::string(kStatLastPosition), platform::Value(lastLC_));
      if (!lastCity_.empty()) uploadDataSet_->set(std::string(kStatLastCity), platform::Value(lastCity_));
    }
    writeLogFile();
    reset();
  }
  // Has to follow reset, which sets the flag to true.
  isChangable_ = false;
}

// Opens the period again from the file; without a readable file the set has no value. It uploads
// only when the day of appST_ is later than the day of appLT_, and not when either is unset.
void UserOpDataManager::loadUaLog() {
  platform::assertMainThread("UserOpDataManager::loadUaLog");
  isChangable_ = true;
  uploadDataSet_ = readLogFile();
  if (!appST_ || !appLT_) return;
  if (platform::Value(statisticsDay(*appST_)).asInt() > platform::Value(statisticsDay(*appLT_)).asInt()) upload();
}

// Empties an existing set but does not create one. appLT_ is kept, so the day it gives stays
// available to loadUaLog and saveLog.
void UserOpDataManager::reset() {
  if (uploadDataSet_) uploadDataSet_ = platform::Value(platform::Value::Dictionary{});
  appST_.reset();
  appET_.reset();
  timestampOfLocating_.reset();
  isChangable_ = true;
}

// Starts a fresh set in memory without reading or writing the file. appLT_ is set first because
// its day is the first value stored, and isChangable_ is true again before the values go in. The
// accumulate calls require the main thread.
void UserOpDataManager::getAppInitData() {
  uLogRetryTime_ = -1;
  appLT_ = nowDate();
  isChangable_ = false;
  uploadDataSet_ = platform::Value(platform::Value::Dictionary{});
  isChangable_ = true;
  const auto& defaults = platform::UserDefaults::standard();
  accumulateValue(kStatAppStart, statisticsDay(*appLT_), false);
  accumulateStatus(kStatTrafficState, defaults.boolForKey(kOptionShowTraffic));
  accumulateStatus(kStatSatelliteState, defaults.boolForKey(kOptionShowSatelite));
  accumulateStatus(kStat3DState, defaults.boolForKey(kOptionShow3DMap));
  accumulateCount(kStatEnterForeground, 1);
}

// Returns the seconds since the previous call, or since appST_ on the first one, and restarts the
// measure. With a start at 40, calls at 100 and 130 give 60 and 30; with neither time known the
// result is 0.
double UserOpDataManager::updateTimeStampOfLocating() {
  const platform::Date current = nowDate();
  const auto since = timestampOfLocating_ ? timestampOfLocating_ : appST_;
  const double seconds = since ? current.secondsSince1970 - since->secondsSince1970 : 0;
  timestampOfLocating_ = current;
  return seconds;
}

// ---- The lines

std::string UserOpDataManager::accountText() const {
  const uint64_t uin = environment_.uin ? environment_.uin() : 0;
  // Keeps the low 32 bits: 4,294,967,301, which is 2^32 + 5, gives "5". A low half of 0 gives an
  // empty field, the same as having no uin callback.
  const auto low = static_cast<uint32_t>(uin);
  return low == 0 ? std::string() : std::to_string(low);
}

std::string UserOpDataManager::currentVersion() const {
  return platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString();
}

// Builds ualog_ from two sources: the file supplies the keys, the last city and the last position,
// while the values come from the set in memory. Counting is paused through isChangable_ while the
// line is built. With the setting off, the previous ualog_ stays.
void UserOpDataManager::saveLog() {
  if (!platform::UserDefaults::standard().boolForKey(kKeyUserActionStatUpLoad)) return;
  isChangable_ = false;
  const platform::Value file = readLogFile().value_or(platform::Value(platform::Value::Dictionary{}));
  const auto device = GVDevice::currentDevice();
  std::string line = platform::stringWithFormat(
      kLineFormat, {appLT_ ? statisticsDay(*appLT_) : std::string(), currentVersion(), device->identifierForVendor(),
                    device->identifierForVendor(), platform::stringWithFormat("IOS%@", {device->systemVersion()}),
                    hardWarePlatform_, accountText(), file[kStatLastCity].asString(), file[kStatLastPosition].asString()});
  int64_t navigationCount = 0;
  int64_t navigationDuration = 0;
  // A static null value gives the reference in the loop something lasting to bind to when there is
  // no set.
  static const platform::Value kMissing;
  for (const auto& [key, stored] : file.asDictionary()) {
    // Both already stand in the last two of the nine fixed fields.
    if (key == kStatLastCity || key == kStatLastPosition) continue;
    const platform::Value& value = uploadDataSet_ ? (*uploadDataSet_)[key] : kMissing;
    if (value.isString()) {
      line += platform::stringWithFormat("|%@=%@", {key, value});
    } else {
      line += platform::stringWithFormat("|%@=%d", {key, value.asInt()});
    }
    if (key == kNavigationCount) navigationCount = value.asInt();
    if (key == kNavigationDuration) navigationDuration = value.asInt();
  }
  // Both must be positive, which also rules out a division by zero. The division is integral: 7
  // over 2 navigations gives 3.
  if (navigationCount > 0 && navigationDuration > 0) {
    line += platform::stringWithFormat("|%@=%d", {kNavigationAverage, navigationDuration / navigationCount});
  }
  ualog_ = std::move(line);
  isChangable_ = true;
}

// Only builds uvlog_. Unlike saveLog it reads neither the upload setting nor the counters, so it
// yields a line even when counting is off.
void UserOpDataManager::uploadUV() {
  const auto device = GVDevice::currentDevice();
  uvlog_ = platform::stringWithFormat(kLineFormat, {currentVersion(), device->identifierForVendor(), channelID_,
                                                    device->identifierForVendor(), "", "", accountText(), "iPhone", "N"});
}
