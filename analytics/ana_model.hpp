#pragma once
// The SDK's one record of who and what is reporting: the app's identifiers and version, the SDK,
// the device, the system, the network, identifiers of this install, and counters of use. Every
// request envelope takes its identity fields from it.
//
// Filled in three steps: at creation (bundle, system, version hash), in the background right
// after creation (device name, processes; the version hash is remembered), and once on demand
// (initCollectData). Any thread: the fields live under the model's lock and are read as one
// consistent snapshot; writers go through update().
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct AnaModelFields {
  int32_t platformId = 2;
  std::string appId;
  std::string appVersion;
  std::string sdkId = "corvath.mkx.analytics";
  std::string sdkVersion = "1.6.3";
  std::optional<std::string> appVerbuild;
  std::string bundleId;
  std::string executeable = "unknown";
  std::optional<std::string> channel_id;
  std::string hardwareOs = "unknown";
  std::optional<std::string> hardwareModel;
  std::string osVer;
  float osVerFloat = 0;
  std::string gatewayIP = "unknown";
  std::string vop = "10000";
  std::optional<std::string> reserved;
  std::optional<std::string> guid;
  std::optional<std::string> contact;
  std::optional<std::string> userDefinedId;
  std::optional<std::string> dimei;
  std::optional<std::string> gameAppid;
  int64_t serverTimeDelta = 0;
  bool gotServerTime = false;
  std::optional<std::string> apn;
  std::optional<std::string> imsi;
  std::optional<std::string> macadd;
  std::optional<std::string> wifiMac;
  std::optional<std::string> country;
  std::optional<std::string> language;
  int64_t romSize = 0;
  int64_t ramSize = 0;
  bool isnew = false;
  bool isNewWithVer = false;
  std::optional<std::string> openudid;
  std::optional<std::string> udidVendor;
  std::optional<std::string> advUid;
  int64_t versionuuid = 0;
  int64_t versionhash = 0;
  bool collectDataInited = false;
  int64_t appUseTime = 0;
  int64_t appAvaTime = 0;
  int64_t lastRecordTime = 0;
  int32_t appStartCount = 0;
  int32_t appStartCountCurrVersion = 0;
  std::optional<std::string> deviceName;
  long processId = 0;
  long parentProcId = 0;
  std::string processName = "unknown";
  std::string parentProcName = "unknown";
};

class AnaModel : public std::enable_shared_from_this<AnaModel> {
 public:
  // User-defaults keys of the model.
  static constexpr const char* kOpenUdidKey = "ana_open_udid";
  static constexpr const char* kNotFirstUsageKey = "hmw_not_first_usage";
  static constexpr const char* kVersionHashKey = "ana_ver_hash";
  static constexpr const char* kStartCountKey = "ana_start_count";
  static constexpr const char* kVersionStartKey = "ana_ver_start";

  // The shared model, made on first use (spelled as the SDK spells it).
  static std::shared_ptr<AnaModel> getDefualtAnaModel();
  // Tests: forget the shared model and the process-wide flags, as a new run of the process would.
  static void resetForTesting();

  // The creation step; the background step is queued by getDefualtAnaModel.
  AnaModel();
  void initialOtherProperties();
  // Does its work once per process.
  void initCollectData();

  AnaModelFields snapshot() const;
  void update(const std::function<void(AnaModelFields&)>& change);

  std::string getOpenUdid();
  std::optional<std::string> getUdidVendor();
  bool isFirstUsage() const;
  void saveAfterFirstUsage();
  // Whether this build's version hash differs from the one the previous run remembered.
  bool isVersionChanged() const;
  int64_t getVersionHash() const;
  void saveVersionHash(int64_t hash);
  int64_t getStartCount() const;
  void saveStartCount(int64_t count);
  int64_t getVersionStartCount() const;
  void saveVersionStartCount(int64_t count);
  std::optional<std::string> getAnaOpenUdid() const;
  void saveOpenUdid(const std::string& udid);
  static std::string createOpenUdid();
  uint32_t getIntUin() const;

  // The version hash of a build: the wrapping 32-bit sum of stable text hashes.
  static int64_t versionHashOf(const std::string& appVersion, const std::optional<std::string>& appVerbuild,
                               const std::string& sdkVersion);

 private:
  mutable std::mutex mutex_;
  AnaModelFields fields_;
  bool versionChanged_ = false;
};
