/*
 * Keeps the newest configuration records and applies them to the kit's settings. An upload's
 * answer is split by type, each part is decoded, compared with the version held, applied and then
 * written to the store, from which the next launch loads it again. The versions held go back out
 * with session events.
 */
#include "openplatform/lightstats/brq4xn_data_config.hpp"

#include <cstdlib>

#include "openplatform/lightstats/brq4xn_config.hpp"
#include "openplatform/lightstats/brq4xn_store.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

// Compared with the "__HIBERNATE__" version of the SDK's record.
constexpr std::string_view kSdkVersion = "0.5.5";

struct HolderSlot {
  std::mutex mutex;
  std::shared_ptr<BRQ4XNDataConfigHolder> holder;
};

HolderSlot& slot() {
  static platform::NeverDestroyed<HolderSlot> instance;
  return *instance;
}

}  // namespace

// Fills the fields only after all three checks pass, so a refused dictionary leaves the record as
// it was. `type` is not part of the input; the caller sets it.
bool BRQ4XNDataConfig::decode(const platform::Value& dictionary) {
  const platform::Value& c = dictionary["c"];
  const platform::Value& v = dictionary["v"];
  const platform::Value& m = dictionary["m"];
  if (!c.isDictionary() || !(v.isInteger() || v.isReal()) || !m.isString()) return false;
  md5 = m.asString();
  content = platform::writeJSON(c).valueOr(std::string("{}"));
  version = static_cast<uint32_t>(v.asInt());
  return true;
}

void BRQ4XNDataConfig::encodeWithNoContent(platform::Value& dictionary) const { dictionary.set("v", version); }

// The holder is published only after the stored records are applied, so `getInstance` never shows
// one half loaded. `done` runs outside the lock, which lets it call `getInstance`, and it runs
// even when the holder already existed.
void BRQ4XNDataConfigHolder::initSingleton(std::shared_ptr<BRQ4XNStore> store, const std::function<void()>& done) {
  {
    std::lock_guard lock(slot().mutex);
    if (!slot().holder) {
      auto holder = std::make_shared<BRQ4XNDataConfigHolder>(store);
      if (store) store->loadConfig([&](const BRQ4XNDataConfig& record) { holder->setConfig(record); });
      slot().holder = holder;
    }
  }
  if (done) done();
}

std::shared_ptr<BRQ4XNDataConfigHolder> BRQ4XNDataConfigHolder::getInstance() {
  std::lock_guard lock(slot().mutex);
  return slot().holder;
}

void BRQ4XNDataConfigHolder::resetForTesting() {
  std::lock_guard lock(slot().mutex);
  slot().holder.reset();
}

BRQ4XNDataConfigHolder::BRQ4XNDataConfigHolder(std::shared_ptr<BRQ4XNStore> store) : store_(std::move(store)) {}

// Compares part by part as numbers, with missing parts as 0: "0.10" is above "0.5.5" because 10 >
// 5, and "1.0" equals "1".
int BRQ4XNDataConfigHolder::compareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    auto take = [](std::string_view& text) {
      const size_t dot = text.find('.');
      const std::string part(text.substr(0, dot));
      text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
      return std::strtoll(part.c_str(), nullptr, 10);
    };
    const long long x = take(a);
    const long long y = take(b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Content that isn't a JSON object changes nothing. A strategy must be positive to count.
void BRQ4XNDataConfigHolder::setConfig(const BRQ4XNDataConfig& record) {
  auto parsed = platform::parseJSON(record.content);
  if (!parsed.ok() || !parsed.value().isDictionary()) return;
  const platform::Value& content = parsed.value();
  std::lock_guard lock(mutex_);
  if (record.type == 1) {
    sdkCfg_ = record;
    auto& config = BRQ4XNConfig::getInstance();
    if (content["rs"].isNumber() && content["rs"].asInt() > 0) config.reportStrategy = static_cast<int32_t>(content["rs"].asInt());
    const platform::Value& hibernate = content["__HIBERNATE__"];
    // A named version at or above this one switches statistics off: "0.5.5" and "0.6" do, "0.5.4"
    // doesn't. No record switches them on again.
    if (!hibernate.isNull() && compareVersions(hibernate.asString(), kSdkVersion) >= 0) config.statEnable = false;
  } else if (record.type == 2) {
    appCfg_ = record;
    appProperties_ = content;
  }
}

void BRQ4XNDataConfigHolder::updateConfig(const platform::Value& dictionary, uint32_t type) {
  BRQ4XNDataConfig record;
  if (!record.decode(dictionary)) return;
  record.type = type;
  const auto current = getConfig(type);
  // Only a higher version replaces the held one; with none held the bar is 0, so version 0 is
  // refused.
  if (record.version <= (current ? current->version : 0)) return;
  setConfig(record);
  if (store_) store_->storeConfig(record);
}

void BRQ4XNDataConfigHolder::updateOnlineConfig(const platform::Value& answer) {
  const platform::Value& cfg = answer["cfg"];
  if (cfg["1"].isDictionary()) updateConfig(cfg["1"], 1);
  if (cfg["2"].isDictionary()) updateConfig(cfg["2"], 2);
}

// A record not held leaves an empty dictionary: with only the SDK's version 3, the result is {"1":
// {"v": 3}, "2": {}}.
platform::Value BRQ4XNDataConfigHolder::encodedVersions() const {
  std::lock_guard lock(mutex_);
  platform::Value sdk = platform::Value::dictionary();
  platform::Value app = platform::Value::dictionary();
  if (sdkCfg_) sdkCfg_->encodeWithNoContent(sdk);
  if (appCfg_) appCfg_->encodeWithNoContent(app);
  return platform::Value::dictionary({{"1", std::move(sdk)}, {"2", std::move(app)}});
}

void BRQ4XNDataConfigHolder::encode(platform::Value& dictionary) const { dictionary.set("cfg", encodedVersions()); }

std::optional<BRQ4XNDataConfig> BRQ4XNDataConfigHolder::getConfig(uint32_t type) const {
  std::lock_guard lock(mutex_);
  if (type == 1) return sdkCfg_;
  if (type == 2) return appCfg_;
  return std::nullopt;
}

platform::Value BRQ4XNDataConfigHolder::getAppProperty(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return appProperties_[key];
}
