/*
 * Drives crash reporting from installation to upload. Installing takes the previous run's crash
 * file into the store, prepares the log header and only then arms the handlers. Uploads follow one
 * of two paths over the same package builder: doUpload queues a request itself, while
 * getUploadData hands the bytes to the host, which reports back through uploadFinishWithResult.
 * Settings, cached answers and the pending package sit behind one recursive mutex, because locked
 * methods call others that lock again.
 */
#include "analytics/crash/crash_reporter.hpp"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "analytics/ana_device_util.hpp"
#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_network_util.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/crash/ana_crash_upload_handler.hpp"
#include "analytics/crash/crash_capture.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_request_data_package.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/ana_module_strategy_processers.hpp"
#include "analytics/sdk/analytics.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/operation_queue.hpp"
#include "platform/foundation/run_loop.hpp"

namespace {

constexpr size_t kWifiAttachLimit = 204800;
constexpr size_t kCellularAttachLimit = 20480;
constexpr double kLeftOverDelaySeconds = 120;

// Gives local time and drops the milliseconds, so 1500 becomes second 1. An empty result means
// formatting failed, and the caller then leaves the row out.
std::string dateText(int64_t milliseconds) {
  const time_t seconds = static_cast<time_t>(milliseconds / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
  return text;
}

std::string optionalRow(const char* label, const std::optional<std::string>& value) {
  return value ? std::string(label) + *value + "\n" : std::string();
}

}  // namespace

CrashReporter& CrashReporter::sharedInstance() {
  // The constructor is private, so make_unique cannot reach it. Queued work and timers capture the
  // raw instance, which therefore has to outlive them.
  static platform::NeverDestroyed<std::unique_ptr<CrashReporter>> instance(std::unique_ptr<CrashReporter>(new CrashReporter));
  return **instance;
}

CrashReporter::CrashReporter() {
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<NSExpUpload>(AnaPersistTypeExpUpload);
  // The key must match the one doUpload puts into its request, or the upload would not be paired
  // with this handler.
  AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaCrashUploadHandler>(kUploadHandlerKey);
  CrashHandler::sharedInstance().setMergeModeProvider([this] { return isExpMergeUpload(); });
}

void CrashReporter::resetForTesting() {
  CrashReporter& reporter = sharedInstance();
  std::lock_guard lock(reporter.mutex_);
  reporter.delegate_.reset();
  reporter.mergeExp_ = true;
  reporter.cleanBeforeUpload_ = false;
  reporter.symbolicateInProcess_ = false;
  reporter.userMachHandler_ = true;
  reporter.lastCloseAsked_ = reporter.lastCloseAnswer_ = false;
  reporter.lastCrashTakenIn_ = false;
  reporter.pendingRequest_.reset();
  reporter.pendingData_.reset();
  reporter.wifi_ = nullptr;
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<NSExpUpload>(AnaPersistTypeExpUpload);
  AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaCrashUploadHandler>(kUploadHandlerKey);
}

std::string CrashReporter::crashFilePath() {
  // The second handler is asked only when the first has no directory to give. Taking in the old
  // file and reserving the new one both get their path here.
  std::string directory = AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->getDBPath();
  if (directory.empty()) directory = AnaSqlitePersistHandler::getDefaultHandler()->getDBPath();
  return (std::filesystem::path(directory) / kCrashFileName).string();
}

bool CrashReporter::takeInLastCrash() {
  {
    std::lock_guard lock(mutex_);
    if (lastCrashTakenIn_) return true;
    // Set before the file is read, so a concurrent caller does not read it too. That caller gets
    // true whatever the first read returned.
    lastCrashTakenIn_ = true;
  }
  return CrashHandler::sharedInstance().takeInCrashFile(crashFilePath());
}

void CrashReporter::refreshCrashContext() {
  const AnaModelFields m = AnaModel::getDefualtAnaModel()->snapshot();
  const auto sdk = Analytics::getDefualtAnalytics();
  // The header is built in pieces, with room between them for the date and the delta. The string
  // work is done now because allocating inside a signal handler can deadlock.
  CrashLogContext context;
  std::string& a = context.headerBeforeDate;
  a += "Hardware Model: " + m.hardwareModel.value_or("nil") + "\n";
  a += "Hardware Localized Model: " + AnaDeviceUtil::getDeviceModel() + "\n";
  a += "Process: " + m.processName + " [" + std::to_string(m.processId) + "]\n";
  // With an error code, read_symlink returns an empty path on failure instead of throwing, so the
  // row is then left blank.
  std::error_code error;
  a += "Path: " + std::filesystem::read_symlink("/proc/self/exe", error).string() + "\n";
  a += "Identifier: " + m.bundleId + "\n";
  a += "Version: " + m.appVersion + "\n";
#if defined(__x86_64__)
  a += "Code Type: X86-64 (Native)\n";
#elif defined(__aarch64__)
  a += "Code Type: ARM-64 (Native)\n";
#else
  a += "Code Type: unknown\n";
#endif
  a += "Parent Process: " + m.parentProcName + " [" + std::to_string(m.parentProcId) + "]\n\n";
  std::string& b = context.headerAfterDate;
  b += "OS Version: " + AnaDeviceUtil::getOSName() + " " + m.osVer + "\n";
  b += "Device Name: " + m.deviceName.value_or("nil") + "\n";
  b += "Report Version: 104\n";
  // The first label starts with a newline, so the blank line before this block appears only when
  // the SDK start time is printed. A time of zero gives no row.
  const struct {
    const char* label;
    int64_t value;
  } times[] = {{"\nSDK start time: ", sdk->startTime()},
               {"SDK enter background time: ", sdk->backGroundTime()},
               {"SDK resume time: ", sdk->resumeTime()},
               {"SDK serverInit time: ", sdk->serverInitTime()}};
  for (const auto& row : times) {
    if (row.value > 0) {
      if (const std::string date = dateText(row.value); !date.empty()) b += row.label + date + "\n";
    }
  }
  // The delta is kept in whole seconds already.
  if (m.serverTimeDelta > 0) b += "SDK server time delta: " + std::to_string(m.serverTimeDelta) + " s\n";
  if (m.appUseTime > 0) b += "App background time : " + std::to_string(m.appUseTime) + " ms\n";
  if (m.appAvaTime > 0) b += "App forground time : " + std::to_string(m.appAvaTime) + " ms\n";
  context.lastRecordBase = m.lastRecordTime > 0 ? m.lastRecordTime : sdk->startTime();
  std::string& c = context.headerAfterDelta;
  c += optionalRow("VKT Unique Identifier: ", m.appVerbuild);
  // These fields are plain strings, so an empty one is turned into a missing value; otherwise
  // optionalRow would print a bare label.
  c += optionalRow("VKT SDK Identifier: ", m.sdkId.empty() ? std::nullopt : std::optional(m.sdkId));
  c += optionalRow("VKT SDK Version: ", m.sdkVersion.empty() ? std::nullopt : std::optional(m.sdkVersion));
  c += optionalRow("VKT Registed Uin : ", m.vop.empty() ? std::nullopt : std::optional(m.vop));
  c += optionalRow("VKT GUID: ", m.guid);
  c += optionalRow("VKT OPEN UUID: ", m.openudid);
  c += optionalRow("Network Type: ", m.apn);
  c += "VKT APP KEY: " + m.appId + "\n";
  context.executableName = m.executeable;
  context.symbolicateInProcess = isEnableSymbolicateInProcess();
  CrashCapture::setLogContext(context);
}

void CrashReporter::install(const std::optional<std::string>& userAgent) {
  // Runs even when capture is already installed, so a repeated install can still change this
  // field. A missing or empty value clears it here, whereas setUserId ignores such values.
  AnaModel::getDefualtAnaModel()->update(
      [&](AnaModelFields& f) { f.vop = userAgent && !userAgent->empty() ? *userAgent : std::string(); });
  if (isInstalled()) return;
  // Order matters from here on. The old file is taken in before the same path is reserved for this
  // run, and the context is ready before the handlers go in, so a crash straight after
  // installation already has its header.
  takeInLastCrash();
  CrashCapture::reserveCrashFile(crashFilePath());
  refreshCrashContext();
  AnaSigHandler::sharedInstance().install();
  AnaNSExpHandler::sharedInstance().install();
  // Collection waits 30 seconds and then moves from the main run loop to a global queue, so it
  // does not occupy the main thread. The flag is checked at that moment because the model may have
  // been initialised meanwhile.
  platform::RunLoop::main().performAfterDelay(this, 30, [] {
    platform::globalQueue().async([] {
      const auto model = AnaModel::getDefualtAnaModel();
      if (!model->snapshot().collectDataInited) model->initCollectData();
    });
  });
}

void CrashReporter::install(const std::optional<std::string>& userAgent, bool uploadAtomatic) {
  install(userAgent);
  if (uploadAtomatic && isInstalled()) uploadCrashes(nullptr);
}

void CrashReporter::uninstall() {
  if (!isInstalled()) return;
  AnaNSExpHandler::sharedInstance().uninstall();
  AnaSigHandler::sharedInstance().uninstall();
}

bool CrashReporter::isInstalled() const { return AnaSigHandler::sharedInstance().isInstalled(); }

bool CrashReporter::isLastCloseByCrash() {
  std::lock_guard lock(mutex_);
  // The stored flag is cleared once it has been read, so the answer is cached; without the cache,
  // a second call after a crash would say no. Taking the file in first lets the question work
  // before install as well.
  if (!lastCloseAsked_) {
    lastCloseAsked_ = true;
    takeInLastCrash();
    lastCloseAnswer_ = CrashHandler::sharedInstance().hasLastCrashNeedReport();
    if (lastCloseAnswer_) CrashHandler::sharedInstance().persistLastCrashNeedReport(false);
  }
  return lastCloseAnswer_;
}

void CrashReporter::setUserId(const std::optional<std::string>& text) {
  std::lock_guard lock(mutex_);
  if (text && !text->empty()) AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) { f.vop = *text; });
}

void CrashReporter::setGUID(const std::optional<std::string>& text) {
  std::lock_guard lock(mutex_);
  if (text && !text->empty()) AnaModel::getDefualtAnaModel()->update([&](AnaModelFields& f) { f.guid = *text; });
}

bool CrashReporter::setExcludeShortName(const std::vector<std::string>& names, bool saveAndUpload) {
  CrashHandler::sharedInstance().setExcludeShortNames(names);
  CrashHandler::sharedInstance().setExcludeSave(saveAndUpload);
  return true;
}

void CrashReporter::setAttachLog(const std::optional<std::string>& text) {
  if (!text) return;
  const auto apn = AnaModel::getDefualtAnaModel()->snapshot().apn;
  const size_t limit = apn && *apn == "WiFi" ? kWifiAttachLimit : kCellularAttachLimit;
  // The limit counts characters: a cut never splits a UTF-8 sequence.
  size_t characters = 0;
  size_t end = 0;
  while (end < text->size() && characters < limit) {
    // Steps over a lead byte and then over its continuation bytes, those of the form 10xxxxxx. For
    // the two bytes C3 A9, end moves from 0 to 2 while characters rises by one.
    ++end;
    while (end < text->size() && (static_cast<unsigned char>((*text)[end]) & 0xc0) == 0x80) ++end;
    ++characters;
  }
  CrashHandler::sharedInstance().setAttachLog(text->substr(0, end));
}

void CrashReporter::setExpMergeUpload(bool merge) {
  std::lock_guard lock(mutex_);
  mergeExp_ = merge;
}

bool CrashReporter::isExpMergeUpload() const {
  const auto sdk = Analytics::getDefualtAnalytics();
  const auto local = sdk->localStrategy();
  const auto strategy = AnaCrashStrategyProcesser::sharedInstance()->strategy();
  // The server's choice wins when the local strategy has useServer set and a crash strategy
  // exists. Otherwise the value from setExpMergeUpload applies.
  if (local && strategy && local->useServer) return strategy->isMerge;
  std::lock_guard lock(mutex_);
  return mergeExp_;
}

void CrashReporter::setCleanBeforeUpload(bool clean) {
  std::lock_guard lock(mutex_);
  cleanBeforeUpload_ = clean;
}

bool CrashReporter::isCleanBeforeUpload() const {
  std::lock_guard lock(mutex_);
  return cleanBeforeUpload_;
}

// Before installation the stored flag is enough, since install builds the context from it.
// Afterwards the context has to be rebuilt for the change to take effect.
void CrashReporter::setEnableSymbolicateInProcess(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    symbolicateInProcess_ = enabled;
  }
  // The handler reads the switch from the prepared context.
  if (isInstalled()) refreshCrashContext();
}

bool CrashReporter::isEnableSymbolicateInProcess() const {
  std::lock_guard lock(mutex_);
  return symbolicateInProcess_;
}

bool CrashReporter::checkCrash() { return CrashHandler::sharedInstance().expExist(); }

void CrashReporter::setUserMachHandler(bool on) {
  std::lock_guard lock(mutex_);
  userMachHandler_ = on;
}

bool CrashReporter::userMachHandler() const {
  std::lock_guard lock(mutex_);
  return userMachHandler_;
}

std::vector<std::string> CrashReporter::getCrashStackShortNames() const {
  const auto record = CrashHandler::sharedInstance().expData();
  return record ? record->crashStackShortNames : std::vector<std::string>{};
}

std::optional<std::string> CrashReporter::getCurrentException() const {
  const auto record = CrashHandler::sharedInstance().expData();
  if (!record || !record->exceptionName) return std::nullopt;
  return *record->exceptionName + (record->exceptionReason ? ": " + *record->exceptionReason : std::string());
}

std::optional<std::string> CrashReporter::getCrashStack() const {
  const auto record = CrashHandler::sharedInstance().expData();
  return record ? record->errorStack : std::nullopt;
}

bool CrashReporter::uploadCrashes(std::shared_ptr<CrashUploadResultDelegete> delegate) {
  {
    std::lock_guard lock(mutex_);
    // There is one delegate for the reporter, not one per upload, so each call replaces the
    // previous one, even with null.
    delegate_ = std::move(delegate);
  }
  AnalyticsOperationCenter::sharedInstance().addSelector([this] { doUpload(); });
  // True means that the upload was queued, not that anything was sent.
  return true;
}

std::shared_ptr<CrashUploadResultDelegete> CrashReporter::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void CrashReporter::setUploadUrlProvider(std::function<std::optional<std::string>()> provider) {
  std::lock_guard lock(mutex_);
  uploadUrl_ = std::move(provider);
}

void CrashReporter::setWifiProviderForTesting(std::function<bool()> provider) {
  std::lock_guard lock(mutex_);
  wifi_ = std::move(provider);
}

bool CrashReporter::doUpload() {
  // Held through the whole build, so this cannot interleave with getUploadData or
  // uploadFinishWithResult. The methods called below lock again on the same thread.
  std::lock_guard lock(mutex_);
  try {
    const auto package = getUploadPkg(kUploadByteLimit, isCleanBeforeUpload());
    if (!package) return false;
    // The address is chosen in order: the provider's answer, a non-empty one from the local
    // strategy, then the common default.
    std::optional<std::string> url = uploadUrl_ ? uploadUrl_() : std::nullopt;
    if (!url) {
      if (const auto local = Analytics::getDefualtAnalytics()->localStrategy(); local && local->url && !local->url->empty()) {
        url = *local->url;
      }
    }
    if (!url) url = analyticsUploadURL();
    auto request = std::make_shared<AnaRequestDataPackage>(package, 1, std::string(kUploadHandlerKey), url);
    request->needRetry = true;
    AnaNetWorkHandlerQueue::sharedInstance().addRequest(request);
    // Counts requests as they are queued, whatever the server later answers.
    CrashHandler::sharedInstance().saveCrashUploadTimes(CrashHandler::sharedInstance().getCrashUploadTimes() + 1);
    return true;
  } catch (const std::exception& exception) {
    AnaLog::line(std::string("ERROR: got upload crash c++ exception ") + exception.what());
    return false;
  }
}

std::shared_ptr<NSRequestPackage> CrashReporter::getUploadPkg(int byteLimit, bool cleanData) {
  const NSExpUploads all = getCrashToUpload();
  if (all.empty()) return nullptr;
  NSExpUploads chosen;
  size_t total = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const auto encoded = all[i]->encodeData();
    total += encoded ? encoded->size() : 0;
    // The first report goes out whatever its size, or an oversized one would hold up the rest for
    // good. With limit 30720 and sizes 20000, 10000 and 5000, the totals are 20000, 30000 and
    // 35000, so two are chosen and the third waits. A limit of zero or less turns the check off.
    if (i > 0 && byteLimit > 0 && total >= static_cast<size_t>(byteLimit)) break;
    chosen.push_back(all[i]);
  }
  // Only the chosen reports are settled; those left over must stay due for the delayed upload
  // below.
  if (cleanData) CrashHandler::sharedInstance().doUploadPostProcess(chosen);
  if (chosen.size() < all.size()) {
    platform::RunLoop::main().performAfterDelay(this, kLeftOverDelaySeconds, [this] { uploadCrashes(nullptr); });
  }
  auto body = std::make_shared<NSExceptionUploadPackage>();
  body->list = chosen;
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  auto request = NSRequestPackage::initWithData(model.appId, model.appVersion, model.sdkId, model.sdkVersion,
                                                kUploadCommand, body);
  if (!model.hardwareOs.empty()) request->hardwareOs = model.hardwareOs;
  if (!model.vop.empty()) request->vop = model.vop;
  if (model.appVerbuild) request->appVerBuild = model.appVerbuild;
  return request;
}

NSExpUploads CrashReporter::getCrashToUpload() {
  CrashHandler& store = CrashHandler::sharedInstance();
  store.cleanInvalidExp();
  std::function<bool()> wifi;
  {
    std::lock_guard lock(mutex_);
    wifi = wifi_;
  }
  const bool onWifi = wifi ? wifi() : AnaNetworkUtil::activeWLAN();
  NSExpUploads list = store.getCrashedNeedUpload(onWifi ? 10 : 3);
  if (list.empty()) return list;
  if (const auto attach = store.attachLog()) {
    // Only the copy that goes out carries it; the stored report stays as it is.
    auto first = std::make_shared<NSExpUpload>(*list.front());
    // An attachment of this name is extended, not replaced: the old text, a semicolon and newline,
    // then the new text. It goes on the first report because getUploadPkg always includes that
    // one, and it counts towards the byte limit there.
    if (auto* existing = first->attachmentNamed(kCrashAttachLogFileName)) {
      const std::string old = existing->data ? std::string(existing->data->begin(), existing->data->end()) : "";
      const std::string joined = old + ";\n" + *attach;
      existing->data = platform::Data(joined.begin(), joined.end());
    } else {
      first->attachmentList.push_back(
          {kCrashAttachmentType, kCrashAttachLogFileName, platform::Data(attach->begin(), attach->end())});
    }
    list.front() = first;
  }
  return list;
}

std::optional<platform::Data> CrashReporter::getUploadData(bool cleanData, platform::Error* error) {
  std::lock_guard lock(mutex_);
  // A pending request means the host has not yet reported how the last upload ended. It gets the
  // same bytes again along with error 8, and no second package is built.
  if (pendingRequest_) {
    AnaLog::line(
        "ERROR: error getUploadData, you didnot clean data gotten last time, call uploadFinishWithResult first");
    AnaErrorPopulator::populateError(error, 8,
                                     "invalid callable, set cleanDataAtomatic to NO must call uploadFinishWithResult "
                                     "before another call of  getUploadData");
    return pendingData_;
  }
  // Reports are settled only once the bytes exist: a failed wrap leaves them due.
  pendingRequest_ = getUploadPkg(kUploadByteLimit, false);
  // Having nothing due is not an error: the result is empty and the error object stays untouched.
  if (!pendingRequest_) return std::nullopt;
  pendingData_.reset();
  platform::Error wrapError;
  AnaKibWrapHelper helper;
  auto data = helper.createReqData(*pendingRequest_, "detail", "upload", "access", 2, 1, analyticsDefaultBodyKey(),
                                   &wrapError);
  if (!data) {
    AnaLog::line("ERROR: create kib request protocol meet crash " + wrapError.description);
    AnaErrorPopulator::populateError(error, 8, "getUploadData meet crash " + wrapError.description);
    // Left in place, the request would make later calls fail as still pending. Dropping it lets
    // the next call try again.
    pendingRequest_.reset();
    return std::nullopt;
  }
  pendingData_ = data;
  if (cleanData) {
    if (const auto body = std::dynamic_pointer_cast<NSExceptionUploadPackage>(pendingRequest_->sBuffer)) {
      CrashHandler::sharedInstance().doUploadPostProcess(body->list);
    }
    // The reports are already settled, so the next call may build a new package without waiting
    // for uploadFinishWithResult.
    pendingRequest_.reset();
  }
  return data;
}

bool CrashReporter::uploadFinishWithResult(bool succeeded, platform::Error*) {
  std::lock_guard lock(mutex_);
  if (succeeded) {
    if (pendingRequest_) {
      if (const auto body = std::dynamic_pointer_cast<NSExceptionUploadPackage>(pendingRequest_->sBuffer)) {
        // Passes on just the reports that went into the pending package, so a crash stored since
        // then is not part of the clean-up.
        CrashHandler::sharedInstance().cleanCrashReports(body->list);
      }
      pendingRequest_.reset();
    } else {
      AnaLog::line("WARN: error for deleteUploadData, no data to clean");
    }
  } else {
    // The reports stay in the store after a failure, and getUploadData can build a package from
    // them again.
    pendingRequest_.reset();
  }
  return true;
}

void CrashReporter::printCrashStack() {
  void* frames[100];
  const int count = ::backtrace(frames, 100);
  char** symbols = ::backtrace_symbols(frames, count);
  std::fprintf(stderr, "obtain %zd stack frames.\n", static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) std::fprintf(stderr, "%p -- %s\n", frames[i], symbols ? symbols[i] : "");
  // backtrace_symbols returns one allocated block holding both the array and the strings, so only
  // the outer pointer is freed. It may be null, which free accepts and the loop prints as empty
  // names.
  std::free(symbols);
}

bool CrashReporter::cleanCrashRecord() {
  CrashHandler::sharedInstance().cleanAllCrashReport();
  return true;
}

bool CrashReporter::cleanCrashRecords(const NSExpUploads& reports) {
  return CrashHandler::sharedInstance().cleanCrashReports(reports);
}
