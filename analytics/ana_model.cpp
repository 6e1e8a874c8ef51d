/*
 * Holds the app, device and version facts that accompany analytics data, in one shared model built
 * on first use. The constructor fills what it can read directly and compares this build's version
 * hash with the stored one. A background step then stores the new hash and adds process details,
 * and initCollectData() fills in the rest once. Fields are read as a copy through snapshot() and
 * changed through update(), both under the model's mutex, while identifiers and counters persist
 * in the user defaults.
 */
#include "analytics/ana_model.hpp"

#include <openssl/rand.h>

#include <cstdlib>
#include <future>
#include <locale>

#include "analytics/ana_bundle_util.hpp"
#include "analytics/ana_device_util.hpp"
#include "analytics/ana_network_util.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

struct Shared {
  std::mutex mutex;
  std::shared_ptr<AnaModel> model;
  std::shared_future<void> backgroundStep;  // done once the model's background step has run
};

Shared& shared() {
  static platform::NeverDestroyed<Shared> instance;
  return *instance;
}

// FNV-1a: stable from run to run, which is all the version hash needs.
uint32_t textHash(const std::string& text) {
  uint32_t hash = 2166136261u;
  // Unsigned bytes matter here: a signed char above 127 would extend its sign into the upper bits
  // and change the hash. The product wraps at 32 bits.
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

int64_t storedNumber(const char* key) { return static_cast<int64_t>(defaults().doubleForKey(key)); }

void storeNumber(const char* key, int64_t value) {
  // Zero is never written, so saving 0 leaves the earlier stored value in place rather than
  // clearing it.
  if (value == 0) return;
  defaults().setDouble(key, static_cast<double>(value));
}

// The locale's language and country from the environment, "zh_CN.UTF-8" → "zh", "CN".
std::pair<std::optional<std::string>, std::optional<std::string>> localeCodes() {
  // The first variable with a non-empty value decides. "C" or "POSIX" there ends the search with
  // no codes, even if a later variable names a real locale.
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    text = text.substr(0, text.find_first_of(".@"));
    if (text == "C" || text == "POSIX") return {};
    const size_t underscore = text.find('_');
    std::optional<std::string> language = text.substr(0, underscore);
    std::optional<std::string> country;
    if (underscore != std::string::npos) country = text.substr(underscore + 1);
    return {language, country};
  }
  return {};
}

}  // namespace

std::shared_ptr<AnaModel> AnaModel::getDefualtAnaModel() {
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  if (!s.model) {
    s.model = std::make_shared<AnaModel>();
    auto done = std::make_shared<std::promise<void>>();
    s.backgroundStep = done->get_future().share();
    // A weak pointer, so the queued step does not keep a discarded model alive. The promise is
    // fulfilled even when the model is gone, since resetForTesting() waits for it.
    std::weak_ptr<AnaModel> weak = s.model;
    platform::globalQueue().async([weak, done] {
      if (auto model = weak.lock()) model->initialOtherProperties();
      done->set_value();
    });
  }
  return s.model;
}

void AnaModel::resetForTesting() {
  Shared& s = shared();
  std::lock_guard lock(s.mutex);
  // The background step writes the defaults of the run that made it, never a later one's.
  if (s.backgroundStep.valid()) s.backgroundStep.wait();
  s.model.reset();
}

AnaModel::AnaModel() {
  AnaModelFields& f = fields_;
  const auto bundleId = AnaBundleUtil::getBundleId();
  // The bundle id serves as app id until an app key, if there is one, replaces it below.
  f.appId = f.bundleId = bundleId.value_or("");
  f.appVersion = AnaBundleUtil::getBundleVersion().value_or("");
  if (auto build = AnaBundleUtil::getVKTCIBuildUUID(); build && !build->empty()) f.appVerbuild = build;
  if (auto appKey = AnaBundleUtil::getHmwAppKey()) f.appId = *appKey;
  f.channel_id = AnaBundleUtil::getChannelId();
  f.executeable = AnaBundleUtil::getBundleExe().value_or("unknown");

  f.osVerFloat = AnaDeviceUtil::getOSVersionNumber();
  f.osVer = AnaDeviceUtil::getOSVersion();
  const std::string machine = AnaDeviceUtil::model(), osName = AnaDeviceUtil::getOSName();
  // With "x86_64", "Linux" and "7.0(6.1.0)" this reads "x86_64;Linux7.0(6.1.0)". If any part is
  // missing the field keeps its default.
  if (!machine.empty() && !osName.empty() && !f.osVer.empty()) f.hardwareOs = machine + ";" + osName + f.osVer;
  if (!machine.empty()) f.hardwareModel = machine;

  f.versionuuid = versionHashOf(f.appVersion, f.appVerbuild, f.sdkVersion);
  // versionuuid is the hash of the running build and versionhash the one stored by an earlier run.
  // They must be compared here, before the background step overwrites the stored value.
  f.versionhash = getVersionHash();
  versionChanged_ = f.versionuuid != f.versionhash;
}

void AnaModel::initialOtherProperties() {
  if (isVersionChanged()) {
    // Only the stored hash changes. versionChanged_ stays true for the rest of this run, so a
    // later initCollectData() still reports a new version.
    saveVersionHash(snapshot().versionuuid);
    defaults().synchronize();
  }
  const std::string deviceName = AnaDeviceUtil::getDeviceName();
  const auto processName = AnaDeviceUtil::getProcessName();
  const auto parentName = AnaDeviceUtil::getParentProcessName();
  // The host name and the /proc files are read beforehand, so the model's mutex is not held during
  // those reads.
  update([&](AnaModelFields& f) {
    f.deviceName = deviceName;
    f.processId = AnaDeviceUtil::getProcessId();
    f.processName = processName.value_or("unknown");
    f.parentProcId = AnaDeviceUtil::getParentProcessId();
    f.parentProcName = parentName.value_or("unknown");
  });
}

void AnaModel::initCollectData() {
  std::lock_guard lock(mutex_);
  // Later calls change nothing, which keeps isnew true for the whole first run although the stored
  // flag is already set.
  if (fields_.collectDataInited) return;
  AnaModelFields& f = fields_;
  // Also false if saveAfterFirstUsage() has run before this point, because both use the same key.
  f.isnew = !defaults().boolForKey(kNotFirstUsageKey);
  if (f.isnew) {
    defaults().setBool(kNotFirstUsageKey, true);
    defaults().synchronize();
  }
  f.isNewWithVer = versionChanged_;
  auto [language, country] = localeCodes();
  if (country) f.country = country;
  if (language) f.language = language;
  const float total = AnaDeviceUtil::getTotalSpace();
  // Whole GiB, rounded down: 63.9 becomes 63. The -1 of a failed reading becomes 0.
  f.romSize = total > 0 ? static_cast<int64_t>(total / 1024 / 1024 / 1024) : 0;
  // Values already supplied through update() are kept.
  if (!f.apn) f.apn = AnaNetworkUtil::getAPN();
  if (!f.imsi) f.imsi = AnaNetworkUtil::getIMSI();
  // At system version 7.0 this branch is skipped and the wifiMac one below runs; from 4.1 up to
  // but not including 7 both run.
  if (f.osVerFloat < 7) {
    if (auto mac = AnaNetworkUtil::localWiFiMac()) f.macadd = mac;
  }
  if (f.osVerFloat >= 4.1f) f.wifiMac = std::to_string(AnaNetworkUtil::getWifiMacAddress());
  f.collectDataInited = true;
}

AnaModelFields AnaModel::snapshot() const {
  std::lock_guard lock(mutex_);
  return fields_;
}

// The callback runs with the mutex held, so it should be short; other readers of the fields wait
// for it.
void AnaModel::update(const std::function<void(AnaModelFields&)>& change) {
  std::lock_guard lock(mutex_);
  change(fields_);
}

std::string AnaModel::getOpenUdid() {
  // Held through lookup, creation and saving, so two threads asking at once cannot create
  // different ids. Memory is tried first, then the stored id, and a new one is made only when both
  // lack it.
  std::lock_guard lock(mutex_);
  if (fields_.openudid) return *fields_.openudid;
  if (auto stored = getAnaOpenUdid()) {
    fields_.openudid = stored;
    return *stored;
  }
  const std::string created = createOpenUdid();
  saveOpenUdid(created);
  fields_.openudid = created;
  return created;
}

// A vendor identifier would be a device-unique hardware id here; it is never collected.
std::optional<std::string> AnaModel::getUdidVendor() {
  std::lock_guard lock(mutex_);
  return fields_.udidVendor;
}

bool AnaModel::isFirstUsage() const { return !defaults().boolForKey(kNotFirstUsageKey); }

void AnaModel::saveAfterFirstUsage() {
  defaults().setBool(kNotFirstUsageKey, true);
  defaults().synchronize();
}

bool AnaModel::isVersionChanged() const {
  std::lock_guard lock(mutex_);
  return versionChanged_;
}

int64_t AnaModel::getVersionHash() const { return storedNumber(kVersionHashKey); }
void AnaModel::saveVersionHash(int64_t hash) { storeNumber(kVersionHashKey, hash); }
int64_t AnaModel::getStartCount() const { return storedNumber(kStartCountKey); }
void AnaModel::saveStartCount(int64_t count) { storeNumber(kStartCountKey, count); }
int64_t AnaModel::getVersionStartCount() const { return storedNumber(kVersionStartKey); }
void AnaModel::saveVersionStartCount(int64_t count) { storeNumber(kVersionStartKey, count); }

std::optional<std::string> AnaModel::getAnaOpenUdid() const { return defaults().stringForKey(kOpenUdidKey); }

void AnaModel::saveOpenUdid(const std::string& udid) {
  defaults().setObject(kOpenUdidKey, udid);
  defaults().synchronize();
}

std::string AnaModel::createOpenUdid() {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4, random
  // Sets the top two bits to 10, the variant mark: 0xFF becomes 0xBF, so the fourth group starts
  // with 8, 9, A or B.
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

uint32_t AnaModel::getIntUin() const {
  std::lock_guard lock(mutex_);
  // Reading stops at the first character that is not a digit, so "123x" gives 123 and text without
  // leading digits gives 0.
  return static_cast<uint32_t>(std::strtoul(fields_.vop.c_str(), nullptr, 10));
}

int64_t AnaModel::versionHashOf(const std::string& appVersion, const std::optional<std::string>& appVerbuild,
                                const std::string& sdkVersion) {
  uint32_t sum = textHash(appVersion);
  // An absent build adds nothing, while an empty string would add 2166136261, the hash's starting
  // value. The constructor therefore never passes an empty one. The sum wraps at 32 bits, so it
  // survives storage as a double exactly.
  if (appVerbuild) sum += textHash(*appVerbuild);
  sum += textHash(sdkVersion);
  return sum;
}
