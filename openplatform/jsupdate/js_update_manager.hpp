#pragma once
// Keeps the script package current: a repeating check against the open platform's update service
// ("/pub/check_bizup"), the download, the unpacking, the verification and the move into the
// folder the bridge loads from (Library/caches/finaljs). It also installs the package of the SDK's
// resource bundle when none is installed.
//
// Installing is all or nothing. A package is unpacked into Library/caches/incoming and verified
// there; then one atomic exchange of folders puts it in place of the installed one, and only then
// are its version and frequency recorded. A kill at any step leaves a loadable package (the old
// one, or the new one already swapped in); what a killed pass left beside it goes at the next
// manager's creation or pass. A package refused anywhere (bad zip, zip bomb, path outside the
// package, malformed config.json, failed verification) leaves the installed one untouched.
//
// Threads: the update pass runs on the timer's thread; loadBundleJsZip on the caller's. Passes of
// one manager never overlap; two managers must not share the folders at once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "openplatform/jsupdate/js_update_timer.hpp"
#include "openplatform/jsupdate/js_update_version_controller.hpp"
#include "platform/foundation/value.hpp"

class JsUpdateManager {
 public:
  static constexpr std::string_view kUpdateServerSetting = "OpenPlatformUpdateServer";
  static constexpr std::string_view kBusinessCode = "107";

  // Points in a pass at which a test may stop the process.
  enum class Step { Downloaded, Unpacked, Verified, Swapped, Recorded };
  static void setStepHookForTesting(std::function<void(Step)> hook);

  JsUpdateManager();
  ~JsUpdateManager();

  const std::filesystem::path& libCachesFolderPath() const { return libCachesFolderPath_; }
  const std::filesystem::path& jsTmpFolderPath() const { return jsTmpFolderPath_; }
  const std::filesystem::path& jsFinalFolderPath() const { return jsFinalFolderPath_; }
  JsUpdateVersionController& versionController() { return versionController_; }
  const platform::Value& configDic() const { return configDic_; }
  const std::string& zipRequestPath() const { return zipRequestPath_; }
  const std::string& zipVersion() const { return zipVersion_; }
  bool isWorking() const { return isWorking_; }

  void setTimer(uint64_t intervalMinutes, uint64_t delayMinutes);
  void startTimer(std::string businessCode);
  void stopTimer();

  // One pass: check, download, unpack, verify, install. Answers whether a package was installed.
  bool update(const std::string& businessCode);
  bool checkUpdate(const std::string& businessCode);
  bool loadZip();
  bool unzip();
  bool validate(bool downloaded);
  bool loadBundleJsZip();

  bool verifyFolder(const std::filesystem::path& folder) const;
  static bool cryptoVerifyFolder(const std::optional<std::filesystem::path>& folder);

  int64_t getFrequency() const;
  std::string getVersion() const;
  void clearJsTmpStorage();
  void clearJsFinalStorage();

 private:
  // What a killed pass may have left: the unpack folder, with a replaced package in it.
  void removeLeftovers();
  bool installIncoming(bool downloaded);

  std::filesystem::path libCachesFolderPath_;
  std::filesystem::path jsTmpFolderPath_;    // caches/incoming/js: the package being installed
  std::filesystem::path incomingFolderPath_;  // caches/incoming: the zip unpacked
  std::filesystem::path jsFinalFolderPath_;  // caches/finaljs: the installed package
  std::filesystem::path zipLocalPath_;
  bool zipIsDownload_ = false;  // a downloaded zip goes once read; the bundle's stays
  std::string zipRequestPath_;
  std::string zipVersion_;
  platform::Value configDic_;
  std::atomic<bool> isWorking_ = false;
  std::unique_ptr<JsUpdateTimer> updateTimer_;
  JsUpdateVersionController versionController_;
};
