/*
 * Turns the server's answer about a newer app version into a state, texts, badge changes and a
 * notification, and limits how often the upgrade alert shows. Answers arrive by two routes: a
 * request that checkUpdate sends and connectionItemDidFinish reads, and setConfigData with data
 * from the wider configuration check. Both can end in updateSoftWareVersionData, which parses the
 * text and mirrors the result in softUpdateDataSet_. That dictionary is what saveSoftUpdateData
 * writes and what loadSoftUpdateData restores at construction. The user defaults hold the last
 * alerted version, the last alert time and the last used version.
 */
#include "stats/software_version_manager.hpp"

#include "core/gv_connection_pool.hpp"
#include "core/gv_file_manager.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"

namespace {
// 7 days * 86,400 seconds, the unit in which now() and the stored alert date are subtracted.
constexpr double kAlertIntervalSeconds = 604'800;
constexpr int64_t kInitialSoftwareConfigVersion = 10;

// Stored key, JSON key of the update information.
constexpr const char* kStoredKeys[5] = {"nextVersion_", "name", "introduction", "feature", "abt_feature"};
// Matches kStoredKeys index by index; only index 0 differs, where the answer's "version" is stored
// as "nextVersion_". Index 3 is the feature array and the others are text, which the copying loop
// in updateSoftWareVersionData relies on.
constexpr const char* kAnswerKeys[5] = {"version", "name", "introduction", "feature", "abt_feature"};

// Accepts a number as well as a string, so a version sent without quotes still gives text. Null,
// arrays and other kinds give an empty string.
std::string textOf(const platform::Value& value) {
  return value.isString() || value.isNumber() ? value.asString() : std::string();
}

// Drops elements that are not strings and keeps the order of the rest: ["a", 2, "b"] gives "a",
// "b".
std::vector<std::string> textsOf(const platform::Value& value) {
  std::vector<std::string> texts;
  for (const auto& element : value.asArray()) {
    if (element.isString()) texts.push_back(element.asString());
  }
  return texts;
}

double now() { return platform::Clock::current()->wallTime(); }
}  // namespace

// Quotes the bare key before parsing, since JSON demands quoted keys: {upgrade:0} becomes
// {"upgrade":0}. The opening characters must match exactly, so a text that already quotes the key
// reaches the parser untouched.
std::optional<platform::Value> parseUpdateInformation(std::string text) {
  if (text.starts_with("{upgrade:")) {
    std::string quoted;
    constexpr std::string_view kWord = "upgrade";
    for (size_t at = 0; at < text.size();) {
      // A match writes the quoted word and skips its 7 characters, otherwise one character is
      // copied; the position advances in both branches, so the loop ends.
      if (text.compare(at, kWord.size(), kWord) == 0) {
        quoted += "\"upgrade\"";
        at += kWord.size();
      } else {
        quoted += text[at++];
      }
    }
    text = std::move(quoted);
  }
  auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed->isDictionary()) return std::nullopt;
  return std::move(parsed).value();
}

// The function-local static builds the path and the manager on the first call only, and
// NeverDestroyed keeps the manager through process exit.
std::shared_ptr<SoftwareVersionManager> SoftwareVersionManager::defaultManager() {
  static platform::NeverDestroyed<std::shared_ptr<SoftwareVersionManager>> instance(
      create(GVFileManager::defaultManager()->downloadDirectory() + "/" + std::string(kSoftUpdateFileName)));
  return *instance;
}

// The reset runs after the constructor has loaded the stored answer and touches only the defaults
// and the first-launch flag, so a restored new version survives it. The manager has to live in a
// shared_ptr because checkUpdate calls shared_from_this.
std::shared_ptr<SoftwareVersionManager> SoftwareVersionManager::create(std::string dataPath) {
  auto manager = std::make_shared<SoftwareVersionManager>(std::move(dataPath));
  manager->resetStateInUserDefaultsIfNeeds();
  return manager;
}

SoftwareVersionManager::SoftwareVersionManager(std::string dataPath)
    : softUpdateDataSet_(platform::Value::Dictionary{}), dataPath_(std::move(dataPath)) {
  auto& defaults = platform::UserDefaults::standard();
  // A setting that reads 0 counts as absent and gets the initial version. UserOpDataManager sends
  // this setting as the held version of "soft_ver".
  if (defaults.integerForKey(kSoftWareVersion) == 0) defaults.setInteger(kSoftWareVersion, kInitialSoftwareConfigVersion);
  loadSoftUpdateData();
}

std::string SoftwareVersionManager::currentVersion() {
  return platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").asString();
}

// Equal versions mean there is nothing to do. On a first run or after the app changed version, it
// forgets the last alerted version and date, so the next announcement turns the badge chain on
// again and the alert need not wait out the interval.
void SoftwareVersionManager::resetStateInUserDefaultsIfNeeds() {
  auto& defaults = platform::UserDefaults::standard();
  const auto lastUse = defaults.stringForKey(kSoftwareVersionOfLastUse);
  if (lastUse && *lastUse == currentVersion()) return;
  defaults.removeObject(kSoftwareVersionOfLastAlert);
  defaults.removeObject(kLastDateOfAlertUpgrade);
  defaults.setObject(kSoftwareVersionOfLastUse, platform::Value(currentVersion()));
  defaults.synchronize();
  isCurrentVersionFirstLaunching_ = true;
}

// A file that cannot be read or holds no dictionary counts as empty, and state_ then keeps its
// value. The texts are read back only for StateNewVersion.
void SoftwareVersionManager::loadSoftUpdateData() {
  auto content = platform::readPropertyListFile(dataPath_);
  softUpdateDataSet_ = content.ok() && content->isDictionary() ? std::move(content).value()
                                                               : platform::Value(platform::Value::Dictionary{});
  if (softUpdateDataSet_.size() == 0) return;
  state_ = static_cast<int>(softUpdateDataSet_["state"].asInt());
  if (state_ != StateNewVersion) return;
  nextVersion_ = textOf(softUpdateDataSet_[kStoredKeys[0]]);
  nextVersionProductName_ = textOf(softUpdateDataSet_[kStoredKeys[1]]);
  nextVersionIntroduction_ = textOf(softUpdateDataSet_[kStoredKeys[2]]);
  nextVersionFeatures_ = textsOf(softUpdateDataSet_[kStoredKeys[3]]);
  nextVersionFeatureHeadline_ = textOf(softUpdateDataSet_[kStoredKeys[4]]);
}

// An empty set is not written, so it cannot replace an earlier file. The lock keeps
// updateSoftWareVersionData from changing the dictionary during the write.
void SoftwareVersionManager::saveSoftUpdateData() {
  std::lock_guard lock(softUpdateDataSetMutex_);
  if (softUpdateDataSet_.size() == 0) return;
  (void)platform::writePropertyListFile(dataPath_, softUpdateDataSet_, platform::PropertyListFormat::Binary);
}

void SoftwareVersionManager::checkUpdate() {
  platform::assertMainThread("SoftwareVersionManager::checkUpdate");
  auto item = GVConnectionItem::itemWithCmd(kSoftwareVersionCommand, statisticsEndpoint(), shared_from_this(), {});
  if (!userOpDataManager_) userOpDataManager_ = UserOpDataManager::sharedInstance();
  // The packet must be in the item before addTask hands it to the pool.
  userOpDataManager_->getConfigData(*item);
  GVConnectionPool::defaultConnectionPool().addTask(item);
}

void SoftwareVersionManager::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() != kSoftwareVersionCommand) return;
  if (!userOpDataManager_) userOpDataManager_ = UserOpDataManager::sharedInstance();
  // Unwraps the reply in place: a matching entry's data and version replace those of the item, so
  // the checks below must come after this call.
  userOpDataManager_->parseConfigData(item.get());
  if (item->responseData().empty()) {
    // No entry matched (an undecodable reply) says nothing; an entry without data is "current"
    // with version 0, and otherwise an answer without the update information it announces.
    if (item->iVersion() == 0) {
      state_ = StateCurrent;
    } else if (item->iVersion() != -1) {
      updateSoftWareVersionData(std::string());
    }
    return;
  }
  // The encoding has to be set before responseString turns the bytes into text.
  item->setEncodingType("gbk");
  updateSoftWareVersionData(item->responseString(false));
}

void SoftwareVersionManager::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                            const platform::Error&) {
  if (item->cmd() == kSoftwareVersionCommand) post(GVSoftwareVersionStateDidFailUpdateNotification);
}

// No data with version 0 sets the current state without a notification. No data with another
// version, say 12, or bytes that fail to decode, leave the text unset and end in the failure
// notification. configData_ keeps the raw bytes even when decoding fails.
void SoftwareVersionManager::setConfigData(std::optional<platform::ByteView> data, int32_t version) {
  if (!data && version == 0) {
    state_ = StateCurrent;
    return;
  }
  std::optional<std::string> text;
  if (data) {
    configData_.assign(data->begin(), data->end());
    auto decoded = platform::decodeText(*data, platform::TextEncoding::GB18030);
    if (decoded.ok()) text = std::move(decoded).value();
  }
  updateSoftWareVersionData(std::move(text));
}

// The checks finish before the first member changes, so a bad text cannot leave half an answer
// behind. After that the number in "upgrade" decides: 1 takes the new texts, 0 gives StateCurrent,
// and 2, a string or a missing key gives StateUnknown. Both of the latter states hide the badge
// chain.
void SoftwareVersionManager::updateSoftWareVersionData(std::optional<std::string> text) {
  if (!text) {
    post(GVSoftwareVersionStateDidFailUpdateNotification);
    return;
  }
  const auto parsed = parseUpdateInformation(std::move(*text));
  if (!parsed) {
    post(GVSoftwareVersionStateDidFailUpdateNotification);
    return;
  }
  const platform::Value& answer = *parsed;
  const platform::Value& upgrade = answer["upgrade"];
  if (upgrade.isNumber() && upgrade.asInt() == 1) {
    nextVersion_ = textOf(answer[kAnswerKeys[0]]);
    nextVersionProductName_ = textOf(answer[kAnswerKeys[1]]);
    nextVersionIntroduction_ = textOf(answer[kAnswerKeys[2]]);
    nextVersionFeatures_ = textsOf(answer[kAnswerKeys[3]]);
    nextVersionFeatureHeadline_ = textOf(answer[kAnswerKeys[4]]);
    {
      std::lock_guard lock(softUpdateDataSetMutex_);
      for (int i = 0; i < 5; ++i) {
        const platform::Value& value = answer[kAnswerKeys[i]];
        if (i == 3 ? value.isArray() : (value.isString() || value.isNumber())) {
          // The array is set empty first and then filled from nextVersionFeatures_, so repeated
          // answers do not pile up and elements that are not strings stay out of the stored set.
          softUpdateDataSet_.set(kStoredKeys[i], i == 3 ? platform::Value(platform::Value::Array{}) : platform::Value(textOf(value)));
          if (i == 3) {
            for (const auto& feature : nextVersionFeatures_) softUpdateDataSet_.mutableValue(kStoredKeys[i])->push(feature);
          }
        }
      }
    }
    auto& defaults = platform::UserDefaults::standard();
    // An unset last alert does not equal the version, so a first announcement turns the chain on
    // and records the version; the same version again only shows the chain.
    if (defaults.stringForKey(kSoftwareVersionOfLastAlert) == nextVersion_) {
      if (badges_.showChain) badges_.showChain(GVBadgeChainUpgrading);
    } else {
      defaults.setObject(kSoftwareVersionOfLastAlert, platform::Value(nextVersion_));
      if (badges_.turnOnChain) badges_.turnOnChain(GVBadgeChainUpgrading);
    }
    state_ = StateNewVersion;
    {
      // The lock's scope ends before post: the mutex is not recursive, and an observer calling
      // saveSoftUpdateData on this thread would need it.
      std::lock_guard lock(softUpdateDataSetMutex_);
      softUpdateDataSet_.set("state", platform::Value(int64_t(state_)));
    }
    post(GVSoftwareVersionStateDidUpdateNotification);
    return;
  }
  state_ = upgrade.isNumber() && upgrade.asInt() == 0 ? StateCurrent : StateUnknown;
  {
    std::lock_guard lock(softUpdateDataSetMutex_);
    softUpdateDataSet_.set("state", platform::Value(int64_t(state_)));
  }
  if (badges_.hideChain) badges_.hideChain(GVBadgeChainUpgrading);
  post(GVSoftwareVersionStateDidUpdateNotification);
}

// Answers and records in one step: a true result stores the current time, so asking again at once
// gives false. With no stored date the call passes. Exactly 604,800 seconds still fails, 604,801
// passes.
bool SoftwareVersionManager::allowToAlertUpgrade() {
  if (state_ != StateNewVersion) return false;
  auto& defaults = platform::UserDefaults::standard();
  const auto last = defaults.dateForKey(kLastDateOfAlertUpgrade);
  if (last && now() - last->secondsSince1970 <= kAlertIntervalSeconds) return false;
  defaults.setObject(kLastDateOfAlertUpgrade, platform::Value(platform::Date(now())));
  return true;
}

// Moves an expired alert date to now but does not create one, so a missing date still lets
// allowToAlertUpgrade pass.
void SoftwareVersionManager::checkTimeintervalToAlertUpdate() {
  if (state_ != StateNewVersion) return;
  auto& defaults = platform::UserDefaults::standard();
  const auto last = defaults.dateForKey(kLastDateOfAlertUpgrade);
  if (last && now() - last->secondsSince1970 > kAlertIntervalSeconds) {
    defaults.setObject(kLastDateOfAlertUpgrade, platform::Value(platform::Date(now())));
  }
}

void SoftwareVersionManager::post(std::string_view name) const {
  platform::NotificationCenter::defaultCenter().post(name);
}
