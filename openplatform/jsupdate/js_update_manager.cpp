/*
 * Runs an installation as a chain of stages that hand their results on through members.
 * checkUpdate() sets zipRequestPath_, loadZip() turns it into a local file in zipLocalPath_,
 * unzip() fills the incoming folder and configDic_, and validate() verifies that folder and swaps
 * it in. The bundled package joins the chain at unzip(), so it passes the same checks as a
 * download. The stages must run in this order, as each relies on what the one before it left
 * behind.
 */
#include "openplatform/jsupdate/js_update_manager.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "openplatform/jsupdate/dqsdk_update_verify.hpp"
#include "openplatform/jsupdate/script_package_archive.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"

namespace {

constexpr const char* kJsUpdateTag = "JsUpdateManager";
constexpr double kCheckTimeoutSeconds = 180;
constexpr double kDownloadTimeoutSeconds = 60;
// Far above any script package; the archive reader has its own, smaller cap on what unpacks.
constexpr uint64_t kMaximumZipBytes = 8ull << 20;

// One hook serves all managers of the process. No lock guards it, so it must be set before a pass
// can run on another thread.
std::function<void(JsUpdateManager::Step)>& stepHook() {
  static std::function<void(JsUpdateManager::Step)> hook;
  return hook;
}

void reach(JsUpdateManager::Step step) {
  if (stepHook()) stepHook()(step);
}

// The error_code overload does not throw on failure, and a path that does not exist is no error.
// Callers go on whatever the outcome.
void removeIfPresent(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

// A rename is a change to the parent folder's entries, so the folder itself must be synced for the
// rename to survive a power loss.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file name a downloaded zip is kept under: the URL's last path component, when it is a plain name.
std::string zipFileName(const std::string& url) {
  // Query and fragment go first, because they may hold slashes: "/a/pkg.zip?from=x/y" gives
  // "pkg.zip", where cutting at the last slash first would give "y".
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return "jsupdate.zip";
  return name;
}

std::string serverBase() {
  // Trailing slashes go because the caller appends a path that starts with one.
  std::string base = platform::Settings::shared().string(JsUpdateManager::kUpdateServerSetting);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

void JsUpdateManager::setStepHookForTesting(std::function<void(Step)> hook) { stepHook() = std::move(hook); }

// Members are initialised in the order the class declares them, so libCachesFolderPath_ must stay
// declared before the paths built from it, and jsFinalFolderPath_ before versionController_.
JsUpdateManager::JsUpdateManager()
    : libCachesFolderPath_(platform::Sandbox::libraryDirectory() / "caches"),
      jsTmpFolderPath_(libCachesFolderPath_ / "incoming" / "js"),
      incomingFolderPath_(libCachesFolderPath_ / "incoming"),
      jsFinalFolderPath_(libCachesFolderPath_ / "finaljs"),
      versionController_(jsFinalFolderPath_) {
  (void)platform::createDirectory(libCachesFolderPath_);
  // Deletes the incoming folder at once, which would pull it from under another manager in the
  // middle of a pass.
  removeLeftovers();
}

// The timer must end before the members go: its handler calls update() on this object, and
// versionController_, declared last, would otherwise be destroyed before the timer.
JsUpdateManager::~JsUpdateManager() { stopTimer(); }

void JsUpdateManager::removeLeftovers() { removeIfPresent(incomingFolderPath_); }

void JsUpdateManager::setTimer(uint64_t intervalMinutes, uint64_t delayMinutes) {
  stopTimer();
  updateTimer_ = std::make_unique<JsUpdateTimer>(intervalMinutes, delayMinutes);
}

// Does nothing until setTimer() has been called. The handler keeps a plain pointer to this manager
// and its own copy of the code.
void JsUpdateManager::startTimer(std::string businessCode) {
  if (!updateTimer_) return;
  updateTimer_->start([this, businessCode = std::move(businessCode)] { update(businessCode); });
}

void JsUpdateManager::stopTimer() {
  if (updateTimer_) updateTimer_->stop();
}

bool JsUpdateManager::update(const std::string& businessCode) {
  // A call made while another pass runs returns false at once instead of waiting, so false can
  // mean busy, nothing new or failed.
  if (isWorking_.exchange(true)) return false;
  bool installed = false;
  if (checkUpdate(businessCode)) {
    // The result needs no check: loadZip() clears zipLocalPath_ first, so after a failed download
    // unzip() finds it empty and returns false.
    loadZip();
    installed = unzip() && validate(true);
  }
  isWorking_ = false;
  return installed;
}

bool JsUpdateManager::checkUpdate(const std::string& businessCode) {
  const std::string installed = versionController_.latestVersion();
  // With no recorded version, "1" is sent as the installed one.
  const std::string url = serverBase() + "/pub/check_bizup?uin=0&qver=2.0.1&pf=2&hver=" +
                          (installed.empty() ? std::string("1") : installed) + "&biz=" + businessCode;
  platform::URLRequest request(url, platform::URLRequestCachePolicy::UseProtocolCachePolicy, kCheckTimeoutSeconds);
  auto answer = platform::URLConnection::sendSynchronousRequest(request, {}, 64 * 1024);
  if (!answer.ok() || answer.value().response.statusCode() != 200) return false;
  std::string text(platform::stringView(platform::ByteView(answer.value().data)));
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  // A blank body leaves both positions at npos, so this must come before the length is computed.
  // For a body of one space, "{}" and a newline, first is 1 and last is 2, which gives a length of
  // 2.
  if (first == std::string::npos) return false;
  auto parsed = platform::parseJSON(std::string_view(text).substr(first, last - first + 1));
  if (!parsed.ok() || !parsed.value().isDictionary()) return false;
  const platform::Value& reply = parsed.value();
  // The type must be a JSON number that prints as "1"; the string "1" is refused. The reply's
  // version is not checked, as the version recorded at installation comes from the package's
  // config.json.
  if (!reply["type"].isNumber() || reply["type"].asString() != "1" || !reply["url"].isString()) return false;
  zipRequestPath_ = reply["url"].asString();
  zipVersion_ = reply["version"].asString();
  return true;
}

bool JsUpdateManager::loadZip() {
  // Cleared before anything can fail, so that a zip from an earlier pass is never unpacked in
  // place of this one.
  zipLocalPath_.clear();
  if (zipRequestPath_.empty()) return false;
  platform::URLRequest request(zipRequestPath_, platform::URLRequestCachePolicy::UseProtocolCachePolicy,
                               kDownloadTimeoutSeconds);
  auto answer = platform::URLConnection::sendSynchronousRequest(request, {}, kMaximumZipBytes);
  if (!answer.ok() || answer.value().response.statusCode() != 200) {
    platform::log(platform::LogLevel::Warning, kJsUpdateTag, "script package download failed");
    return false;
  }
  const std::filesystem::path path = platform::Sandbox::temporaryDirectory() / zipFileName(zipRequestPath_);
  (void)platform::createDirectory(path.parent_path());
  if (!platform::writeFileAtomically(path, platform::ByteView(answer.value().data)).ok()) return false;
  zipLocalPath_ = path;
  zipIsDownload_ = true;
  reach(Step::Downloaded);
  return true;
}

bool JsUpdateManager::unzip() {
  if (zipLocalPath_.empty()) return false;
  // script_package::write() refuses a folder that exists, so remains of an earlier pass would make
  // this one fail.
  removeLeftovers();
  auto bytes = platform::readFile(zipLocalPath_);
  // The zip has served its purpose once read: nothing piles up in the temporary folder.
  if (zipIsDownload_) removeIfPresent(zipLocalPath_);
  if (!bytes.ok()) return false;
  auto contents = script_package::read(bytes.value());
  if (!contents.ok()) {
    platform::logf(platform::LogLevel::Warning, kJsUpdateTag, "script package refused: %s",
                   contents.error().description.c_str());
    return false;
  }
  auto config = platform::parseJSON(platform::ByteView(contents.value().config));
  // The config is checked before anything is written. A version must be present as a number
  // because getVersion() gives an empty string for other types; frequency may be absent but not of
  // another type.
  if (!config.ok() || !config.value().isDictionary() || !config.value()["version"].isNumber() ||
      (config.value().contains("frequency") && !config.value()["frequency"].isNumber())) {
    platform::log(platform::LogLevel::Warning, kJsUpdateTag, "script package refused: malformed config.json");
    return false;
  }
  if (auto written = script_package::write(contents.value(), incomingFolderPath_); !written.ok()) {
    platform::logf(platform::LogLevel::Warning, kJsUpdateTag, "script package not unpacked: %s",
                   written.error().description.c_str());
    removeIfPresent(incomingFolderPath_);
    return false;
  }
  // Replaced only after unpacking succeeds, so a package refused above leaves the previous config
  // in place.
  configDic_ = std::move(config.value());
  reach(Step::Unpacked);
  return true;
}

bool JsUpdateManager::validate(bool downloaded) {
  if (!verifyFolder(jsTmpFolderPath_)) {
    removeIfPresent(incomingFolderPath_);
    return false;
  }
  reach(Step::Verified);
  const bool installed = installIncoming(downloaded);
  // After an exchange the incoming folder holds the replaced package, and after a failed install
  // the new one; neither is needed any more.
  removeLeftovers();
  return installed;
}

bool JsUpdateManager::installIncoming(bool downloaded) {
  // One rename puts the new package in place: exchanged with the installed one when there is one.
  int result = ::renameat2(AT_FDCWD, jsTmpFolderPath_.c_str(), AT_FDCWD, jsFinalFolderPath_.c_str(), RENAME_EXCHANGE);
  // The exchange needs both folders to exist, so ENOENT is the normal answer on a first
  // installation. The plain rename then uses NOREPLACE, which fails rather than overwrite a folder
  // that has appeared meanwhile. If the source is what is missing, the second call fails too.
  if (result != 0 && errno == ENOENT) {
    result = ::renameat2(AT_FDCWD, jsTmpFolderPath_.c_str(), AT_FDCWD, jsFinalFolderPath_.c_str(), RENAME_NOREPLACE);
  }
  if (result != 0) {
    platform::logf(platform::LogLevel::Warning, kJsUpdateTag, "script package not installed (errno %d)", errno);
    return false;
  }
  // Synced before the version is recorded, so that the record does not reach the disk ahead of the
  // swap it describes.
  syncFolder(libCachesFolderPath_);
  reach(Step::Swapped);
  (void)platform::writeFileAtomically(libCachesFolderPath_ / "config.json",
                                      platform::writeJSON(configDic_).valueOr(std::string("{}")));
  // Recorded last: if the process ends before this, the new package is in place under the old
  // version number, and the next check merely reports the older version.
  versionController_.setVersionInfo(getVersion(), getFrequency(), downloaded);
  reach(Step::Recorded);
  return true;
}

bool JsUpdateManager::loadBundleJsZip() {
  const auto shipped = CorvathSdkBundle::pathForResource("js", "zip");
  if (!shipped) {
    platform::log(platform::LogLevel::Warning, kJsUpdateTag, "the SDK bundle holds no script package");
    return false;
  }
  zipLocalPath_ = *shipped;
  // Keeps unzip() from deleting the SDK's own zip. The false given to validate() leaves the last
  // update time as it was, since no check of the server took place.
  zipIsDownload_ = false;
  return unzip() && validate(false);
}

bool JsUpdateManager::verifyFolder(const std::filesystem::path& folder) const {
  return DQSDKUpdateVerify::isNativeResourceFileValid(folder);
}

bool JsUpdateManager::cryptoVerifyFolder(const std::optional<std::filesystem::path>& folder) {
  return folder && DQSDKUpdateVerify::isNativeResourceFileValid(*folder);
}

// A config without a frequency gives 0, which the version controller's getFinalFrequency() reads
// as 30 minutes.
int64_t JsUpdateManager::getFrequency() const { return configDic_["frequency"].asInt(0); }

std::string JsUpdateManager::getVersion() const {
  const platform::Value& version = configDic_["version"];
  return version.isNumber() ? version.asString() : std::string();
}

void JsUpdateManager::clearJsTmpStorage() { removeIfPresent(incomingFolderPath_); }

// The record in the user defaults stays. getJsInfo() still answers nothing afterwards, because
// verify.json can no longer be read.
void JsUpdateManager::clearJsFinalStorage() { removeIfPresent(jsFinalFolderPath_); }
