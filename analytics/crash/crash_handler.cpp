/*
 * Turns the crash file left by an earlier run into a stored report, then decides which stored
 * reports are to be uploaded and what becomes of them afterwards. takeInCrashFile parses the file,
 * counts the crash and passes it through the exclusion check to the database, where merge mode
 * folds a repeat into the row with the same key. A row's count drives the rest: a new row has 0,
 * an upload raises 0 to 1, and each merged repeat adds one. Flags, the last crash time and the
 * counters live in the user defaults. mutex_ guards the in-memory settings and those defaults, and
 * is not held during database calls.
 */
#include "analytics/crash/crash_handler.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "analytics/ana_device_util.hpp"
#include "analytics/ana_encrypt_util.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

std::shared_ptr<AnaSqlitePersistHandler> store() { return AnaSqlitePersistHandler::getDefaultHandler(); }

// The bytes are copied unchanged, so embedded zeros survive; absent data becomes an empty string.
std::string textOf(const std::optional<platform::Data>& data) {
  return data ? std::string(data->begin(), data->end()) : std::string();
}

platform::Data dataOf(const std::string& text) { return platform::Data(text.begin(), text.end()); }

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

// Writes the text "nil" for a missing value, so the report's field is filled even when the crash
// data lacks it.
std::string orNil(const std::optional<std::string>& text) { return text.value_or("nil"); }

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Objects that are not NSExpUpload are dropped, and an absent list, which is how a failed lookup
// arrives here, becomes an empty one.
NSExpUploads reportsOf(const std::optional<AnalyticsPersistObjects>& objects) {
  NSExpUploads reports;
  if (!objects) return reports;
  for (const auto& object : *objects) {
    if (auto report = std::dynamic_pointer_cast<NSExpUpload>(object)) reports.push_back(std::move(report));
  }
  return reports;
}

AnalyticsPersistObjects objectsOf(const NSExpUploads& reports) {
  return AnalyticsPersistObjects(reports.begin(), reports.end());
}

}  // namespace

CrashHandler& CrashHandler::sharedInstance() {
  static platform::NeverDestroyed<std::unique_ptr<CrashHandler>> instance(std::make_unique<CrashHandler>());
  return **instance;
}

// The merge mode provider and the saved defaults are left as they are. Clearing statisticInited_
// makes the next counter access load the saved values again, and the counters must be zeroed as
// well because that load skips values that are not positive.
void CrashHandler::resetForTesting() {
  CrashHandler& handler = sharedInstance();
  std::lock_guard lock(handler.mutex_);
  handler.attachLog_.reset();
  handler.excludeShortNames_.clear();
  handler.excludeSave_ = false;
  handler.expData_.reset();
  handler.statisticInited_ = false;
  handler.crashCount_ = handler.uploadCount_ = handler.uploadTimes_ = handler.uploadSucessTimes_ = 0;
}

void CrashHandler::setMergeModeProvider(std::function<bool()> provider) {
  std::lock_guard lock(mutex_);
  mergeMode_ = std::move(provider);
}

// The provider is copied under the lock and called after it is released, so its code never runs
// while this method holds mutex_. With no provider set, merge mode is on.
bool CrashHandler::mergeMode() const {
  std::function<bool()> provider;
  {
    std::lock_guard lock(mutex_);
    provider = mergeMode_;
  }
  return provider ? provider() : true;
}

// Returns true when there is nothing to take in (no file, or an empty one) and when the crash was
// stored. False means the file could not be read or parsed, or saveCrashData did not store the
// crash; in that last case the file keeps its content.
bool CrashHandler::takeInCrashFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) || std::filesystem::file_size(path, error) == 0) return true;
  const auto bytes = platform::readFile(path);
  if (!bytes.ok()) {
    AnaLog::line("ERROR: cannot read the crash file " + path + ": " + bytes.error().description);
    return false;
  }
  auto parsed = parseCrashFile(*bytes);
  if (const auto* why = std::get_if<std::string>(&parsed)) {
    // Kept aside for a look, and out of the way of the next crash.
    AnaLog::line("ERROR: the crash file of the last run is unreadable: " + *why);
    // Uses the error_code form, so a failed rename does not throw; the method returns false either
    // way.
    std::filesystem::rename(path, path + ".unreadable", error);
    return false;
  }
  CrashReportData data = std::get<CrashReportData>(std::move(parsed));
  // Runs before the copy into expData_, so that expData() and the stored report both carry its
  // result.
  data.nameStackFunctions();
  {
    std::lock_guard lock(mutex_);
    expData_ = data;
  }
  // The crash is counted here, not in the handler, which cannot write the defaults safely.
  saveCrashCount(getCrashCount() + 1);
  const bool saved = saveCrashData(std::move(data));
  if (!saved) return false;
  // Stored: the file is emptied in place, so that the reserved file keeps its name.
  if (std::FILE* file = std::fopen(path.c_str(), "r+")) {
    // Mode "r+" neither creates nor truncates the file, so the emptying happens here. The fsync
    // makes it durable; without it a power loss could bring the old report back to be taken in
    // again. A failure is logged but does not change the result, as the crash is already stored.
    const bool emptied = ::ftruncate(::fileno(file), 0) == 0 && ::fsync(::fileno(file)) == 0;
    std::fclose(file);
    if (!emptied) AnaLog::line("ERROR: cannot empty the crash file " + path);
  }
  return true;
}

std::optional<CrashReportData> CrashHandler::expData() const {
  std::lock_guard lock(mutex_);
  return expData_;
}

// Returns whether the report reached the database. A crash without a type is refused before
// anything is written, while an excluded one still updates the last crash time. Failure to add the
// attached log is only logged.
bool CrashHandler::saveCrashData(CrashReportData data) {
  if (!data.type) return false;
  persistLastCrashTime(data.time);
  bool excluded = false;
  for (const auto& excludedName : excludeShortNames()) {
    for (const auto& name : data.crashStackShortNames) {
      if (name == excludedName) {
        AnaLog::line("WARN: crash stack contains exclude shortname " + excludedName + ", will not log crash");
        excluded = true;
      }
    }
  }
  // An excluded crash ends here unless excludeSave is set. With it set, the report is stored, but
  // the "need report" flag below is not raised.
  if (excluded && !excludeSave()) return false;
  const bool stored = persistCrashToDB(generateExpUploadObj(data));
  if (!excluded) persistLastCrashNeedReport(true);
  if (const auto attach = attachLog()) {
    // The row is read back by time because persistCrashToDB may have merged the crash into an
    // older row. The merge gives that row the new crash's time, so the lookup finds it in both
    // cases.
    if (auto report = getCrashByTime(data.time)) {
      // A merged row may already hold the attached log of an earlier crash; its data is replaced
      // so that the row keeps a single attachment of this name.
      if (auto* existing = report->attachmentNamed(kCrashAttachLogFileName)) {
        existing->data = dataOf(*attach);
      } else {
        report->attachmentList.push_back({kCrashAttachmentType, kCrashAttachLogFileName, dataOf(*attach)});
      }
      platform::Error error;
      if (!store()->updateObject(*report, &error)) AnaLog::line("ERROR: error when update crashe " + error.description);
    }
  }
  return stored;
}

// Builds the report from the crash data plus the current model and device state. It starts with
// count 0, which getCrashWithZeroCount looks for, and with time and cashTime both set to the crash
// time; a later merge moves both forward.
std::shared_ptr<NSExpUpload> CrashHandler::generateExpUploadObj(const CrashReportData& data) {
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  auto report = std::make_shared<NSExpUpload>();
  report->setType(AnaPersistTypeExpUpload);
  report->setPriority(1);
  report->setTime(data.time);
  report->crashType = "100";
  report->exceptionType = data.type;
  report->excepitonAddress = data.address;
  // The digest decides what counts as the same crash: equal app id, version, build, exception type
  // and addresses give one key. A new app version therefore starts new rows, and changing these
  // inputs stops new crashes from merging with rows already stored.
  const std::string digest = AnaEncryptUtil::MD5(model.appId + model.appVersion + orEmpty(model.appVerbuild) +
                                                  orEmpty(data.type) + orEmpty(data.addresses));
  report->hash = digest;
  report->setMd5(md5Key(digest));
  report->setCount(0);
  report->cashTime = data.time;
  report->threadName = orNil(data.thread);
  report->callStack = orNil(data.errorStack);
  report->causedBy = orNil(data.error);
  report->appName = data.processName;
  report->appUUID = data.processUUID;
  report->appArch = data.processArch;
  report->appBaseAddr = data.processAddr;
  report->memo = createMemoData();
  for (const auto& bin : data.crashBinInfos) {
    report->appInfoList.push_back({bin.processName, bin.processArch, bin.processUUID, bin.processAddr});
  }
  NSRunInfo run;
  // These figures are measured while the report is built, so they describe the process that takes
  // the crash in.
  run.cpu = AnaDeviceUtil::getCpuUsage();
  run.freeMem = static_cast<int64_t>(AnaDeviceUtil::getFreeMemory());
  run.freeStorage = static_cast<int64_t>(AnaDeviceUtil::getFreeSpace());
  run.freeSDCard = static_cast<int64_t>(AnaDeviceUtil::getFreeSDCard());
  report->runInfo = run;
  NSMobileInfo mobile;
  // The first identifier present wins, in the order guid, udidVendor, openudid; a fixed word
  // stands in when all three are missing.
  if (model.guid) {
    mobile.symbol = model.guid;
  } else if (model.udidVendor) {
    mobile.symbol = model.udidVendor;
  } else if (model.openudid) {
    mobile.symbol = model.openudid;
  } else {
    mobile.symbol = "unkown";
  }
  mobile.other = AnaDeviceUtil::isReet() ? "isRooted=true" : "isRooted=false";
  report->mobileInfo = mobile;
  NSContactInfo contact;
  const std::string vop = model.vop.empty() ? "nil" : model.vop;
  std::string other = model.deviceName && !model.deviceName->empty() ? *model.deviceName : "nil";
  // With the device name "Phone" and the contact "42" this gives "Phone#42"; without a device name
  // it gives "nil#42".
  if (model.contact) other += "#" + *model.contact;
  // If escaping yields nothing the raw text is used, so both parts hold a value when they are
  // dereferenced for the joined form.
  contact.vop = platform::addingPercentEscapes(vop).value_or(vop);
  contact.other = platform::addingPercentEscapes(other).value_or(other);
  contact.all = *contact.vop + ";" + *contact.other;
  report->contactInfo = contact;
  if (data.crashlog) {
    report->attachmentList.push_back({kCrashAttachmentType, kCrashLogFileName, dataOf(*data.crashlog)});
  }
  return report;
}

// The memo is positional: values are joined by underscores, and a run of underscores marks empty
// slots. Adding or dropping one shifts every later value.
std::string CrashHandler::createMemoData() {
  std::lock_guard lock(mutex_);
  const AnaModelFields m = AnaModel::getDefualtAnaModel()->snapshot();
  char number[64];
  // "%f" prints six decimals, so osVer "17.5" with osVerFloat 17.5 starts the memo as
  // "17.5_17.500000".
  std::snprintf(number, sizeof number, "%f", static_cast<double>(m.osVerFloat));
  std::string memo = m.osVer + "_" + number;
  memo += "_" + orEmpty(m.channel_id) + "__" + m.gatewayIP;
  memo += "_" + orEmpty(m.imsi) + "_" + orEmpty(m.openudid) + "_" + orEmpty(m.macadd);
  memo += "___Apple_" + orEmpty(m.hardwareModel);
  // The model's processor type and screen resolution are never collected: their slots stay empty.
  memo += "_____" + std::to_string(m.ramSize) + "_" + std::to_string(m.romSize) + "___";
  memo += "_" + orEmpty(m.apn) + "___" + orEmpty(m.country) + "_" + orEmpty(m.language);
  return memo;
}

// Makes room first, then either updates the row with the same md5 key (merge mode) or saves a new
// one. When getCrashWithMD5 finds no single match, the report is saved as a new row.
bool CrashHandler::persistCrashToDB(const std::shared_ptr<NSExpUpload>& report) {
  checkDBSizeAndClean();
  if (mergeMode()) {
    if (auto stored = getCrashWithMD5(report->md5())) {
      if (!stored->attachmentList.empty()) {
        // Keeps the list of crash times of a merged row, which is started at the first repeat.
        // Crashes at 1000, 2000 and 3000 give "1000;2000" and then "1000;2000;3000". This has to
        // run before setTime below, because the first entry is the row's old time.
        if (auto* times = stored->attachmentNamed(kCrashTimesFileName)) {
          times->data = dataOf(textOf(times->data) + ";" + std::to_string(report->time()));
        } else {
          stored->attachmentList.push_back(
              {kCrashAttachmentType, kCrashTimesFileName,
               dataOf(std::to_string(stored->time()) + ";" + std::to_string(report->time()))});
        }
      }
      stored->setCount(stored->count() + 1);
      stored->cashTime = report->cashTime;
      stored->setTime(report->time());
      report->crashType = "200";
      return updateCrash(stored);
    }
  }
  platform::Error error;
  if (!store()->saveObject(*report, &error)) {
    AnaLog::line("ERROR: CRASH_LOG: got an error when save crash " + error.description);
    return false;
  }
  return true;
}

// Keeps the table below kMaxReports before a new row is added. A failed count or lookup is logged
// and nothing is deleted; the save still goes ahead.
void CrashHandler::checkDBSizeAndClean() {
  platform::Error error;
  const int count = store()->getObjectCountOfType(AnaPersistTypeExpUpload, &error);
  if (count < 0) {
    AnaLog::line("ERROR: got err when query cur exp count " + error.description);
    return;
  }
  if (count < kMaxReports) return;
  // Deletes enough to leave kMaxReports - 1 rows, so the new one fits: at exactly the limit one
  // row goes, at two over the limit three go.
  const auto oldest = store()->getObjectsWithCountOfType(AnaPersistTypeExpUpload, count - (kMaxReports - 1), &error);
  if (!oldest) {
    AnaLog::line("ERROR: error when get crashe count " + error.description);
    return;
  }
  if (!store()->deleteObjects(*oldest, &error)) AnaLog::line("ERROR: error when delete overcount crashes " + error.description);
}

// Tells whether getCrashedNeedUpload would have something to choose from. In merge mode that means
// rows with count 0, or rows from before today with a count of 2 or more; otherwise any stored
// report counts. A database error is answered with false.
bool CrashHandler::expExist() {
  platform::Error error;
  if (mergeMode()) {
    cleanInvalidExp();
    const int zero = store()->getObjectcountsByCondition(
        {{"type", int64_t{AnaPersistTypeExpUpload}}, {"count", int64_t{0}}}, &error);
    // The second count is skipped when the first one failed, which keeps the first error's text
    // for the log line.
    const int repeated = zero < 0 ? -1
                                  : store()->getObjectcountsByCondition(
                                        {{"type", int64_t{AnaPersistTypeExpUpload}},
                                         {"time", ANAPersistPropRange{std::nullopt, getTimeOfTodayStart()}},
                                         {"count", ANAPersistPropRange{int64_t{2}, std::nullopt}}},
                                        &error);
    if (zero < 0 || repeated < 0) {
      AnaLog::line("ERROR: got error when getObjectcountsByCondition: getObjectcountsByCondition failed for " +
                   error.description);
      return false;
    }
    return zero > 0 || zero + repeated > 0;
  }
  const int all = store()->getObjectCountOfType(AnaPersistTypeExpUpload, &error);
  if (all < 0) {
    AnaLog::line("ERROR: got error when getObjectcountsByCondition: getObjectcountsByCondition failed for " +
                 error.description);
    return false;
  }
  return all > 0;
}

// A failed lookup returns an empty list, just as no match does; only the log tells them apart.
// errorText must end with a space, since the description is appended directly.
NSExpUploads CrashHandler::query(const AnaPersistCondition& condition, const char* errorText) {
  platform::Error error;
  const auto objects = store()->getObjectsByCondition(condition, &error);
  if (!objects) AnaLog::line(std::string(errorText) + error.description);
  return reportsOf(objects);
}

// Reports with count 0 come first, and repeated ones from before today fill the remaining places.
// With n = 5, three new and four repeated reports give the three new ones plus two repeated.
NSExpUploads CrashHandler::getCrashedNeedUpload(int n) {
  NSExpUploads chosen = getCrashWithZeroCount(n);
  if (static_cast<int>(chosen.size()) >= n) {
    chosen.resize(n);
    return chosen;
  }
  const NSExpUploads repeated = getCrashBeforeTodayWithMoreThanOneCount(n);
  for (const auto& report : repeated) {
    if (static_cast<int>(chosen.size()) >= n) break;
    chosen.push_back(report);
  }
  return chosen;
}

NSExpUploads CrashHandler::getCrashWithZeroCount(int n) {
  return query({{"type", int64_t{AnaPersistTypeExpUpload}},
                {"count", int64_t{0}},
                {kAnaPersistOrderByKey, AnaPersistOrderby{"time", false}},
                {kAnaPersistLimitKey, int64_t{n}}},
               "ERROR: got error when getTodayCrashedWithOneCount: getObjectsByCondition failed for ");
}

// Leaves out rows last seen today, because they can still collect repeats; they become eligible
// once the day is over.
NSExpUploads CrashHandler::getCrashBeforeTodayWithMoreThanOneCount(int n) {
  return query({{"type", int64_t{AnaPersistTypeExpUpload}},
                {"time", ANAPersistPropRange{std::nullopt, getTimeOfTodayStart()}},
                {"count", ANAPersistPropRange{int64_t{2}, std::nullopt}},
                {kAnaPersistOrderByKey, AnaPersistOrderby{"time", false}},
                {kAnaPersistLimitKey, int64_t{n}}},
               "ERROR: got error when getTodayCrashedWithOneCount: getObjectsByCondition failed for ");
}

NSExpUploads CrashHandler::getCrashBeforeTodayWithOneCount() {
  return query({{"type", int64_t{AnaPersistTypeExpUpload}},
                {"time", ANAPersistPropRange{std::nullopt, getTimeOfTodayStart()}},
                {"count", int64_t{1}}},
               "ERROR: got error when getCrashBeforeTodayWithOneCount: getObjectsByCondition failed for ");
}

// Returns a report only when exactly one row has the key. Duplicates are all deleted and null is
// returned, so persistCrashToDB then saves the new report in their place. Key 0 is refused, and
// md5Key never produces it.
std::shared_ptr<NSExpUpload> CrashHandler::getCrashWithMD5(int64_t md5) {
  if (md5 == 0) {
    AnaLog::line("ERROR: md5 must not 0");
    return nullptr;
  }
  const auto found = query({{"type", int64_t{AnaPersistTypeExpUpload}}, {"md5", md5}},
                           "ERROR: got error when getCrashWithMD5: getObjectsByCondition failed for ");
  if (found.empty()) {
    AnaLog::line("WARN: getCrashWithMD5 got 0 speed source record");
    return nullptr;
  }
  if (found.size() == 1) return found.front();
  AnaLog::line("ERROR: getCrashWithMD5 got more than one crash record, now clean all");
  platform::Error error;
  if (!store()->deleteObjects(objectsOf(found), &error)) {
    AnaLog::line("ERROR: getCrashWithMD5 delete crash record failed " + error.description);
  }
  return nullptr;
}

std::shared_ptr<NSExpUpload> CrashHandler::getCrashByTime(int64_t time) {
  if (time == 0) {
    AnaLog::line("ERROR: time must not 0");
    return nullptr;
  }
  const auto found = query({{"type", int64_t{AnaPersistTypeExpUpload}}, {"time", time}},
                           "ERROR: got error when getCrashByTime: getObjectsByCondition failed for ");
  if (found.empty()) {
    AnaLog::line("WARN: getCrashByTime got 0 speed source record");
    return nullptr;
  }
  if (found.size() == 1) return found.front();
  AnaLog::line("ERROR: getCrashByTime got more than one crash record, now clean all and return first");
  platform::Error error;
  if (!store()->deleteObjects(objectsOf(found), &error)) {
    AnaLog::line("ERROR: getCrashByTime delete crash record failed " + error.description);
  }
  return found.front();
}

// Local midnight in milliseconds, the unit report times are compared in. The result moves with the
// device's time zone, so "before today" follows the user's day.
int64_t CrashHandler::getTimeOfTodayStart() {
  const time_t now = std::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets mktime work out whether daylight saving applies at midnight; keeping the current flag
  // would put the result an hour off on days when the clocks change.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local)) * 1000;
}

// Takes the base type and checks it at run time. The cast also yields null for a null pointer, so
// that is rejected before the dereference below.
bool CrashHandler::updateCrash(const std::shared_ptr<AnalyticsPersistObject>& report) {
  if (!std::dynamic_pointer_cast<NSExpUpload>(report)) {
    AnaLog::line("ERROR: error in doUploadPostProcess, arr obj is not NSExpUpload");
    return false;
  }
  platform::Error error;
  if (!store()->updateObject(*report, &error)) {
    AnaLog::line("ERROR: updateCrash update obj faile for " + error.description);
    return false;
  }
  return true;
}

bool CrashHandler::cleanCrashReport(int32_t id) {
  platform::Error error;
  return store()->deleteObjectById(id, &error);
}

// Deletes by type, so objects of other types in the same store stay.
bool CrashHandler::cleanAllCrashReport() {
  platform::Error error;
  return store()->deleteObjectsByType(AnaPersistTypeExpUpload, &error);
}

bool CrashHandler::cleanCrashReports(const NSExpUploads& reports) {
  if (reports.empty()) return true;
  platform::Error error;
  if (!store()->deleteObjects(objectsOf(reports), &error)) {
    AnaLog::line("ERROR: UPLOAD_ERR:reomve uploaded crash reports meet error " + error.description + " ");
    return false;
  }
  return true;
}

bool CrashHandler::reSaveCrashReport(const std::shared_ptr<NSExpUpload>& report) {
  if (!report) return true;
  platform::Error error;
  if (!store()->saveObject(*report, &error)) {
    AnaLog::line("ERROR: resave uploaded crash reports= meet error " + error.description + " ");
    return false;
  }
  return true;
}

bool CrashHandler::reSaveCrashReports(const NSExpUploads& reports) {
  if (reports.empty()) return true;
  platform::Error error;
  if (!store()->saveObjects(objectsOf(reports), &error)) {
    AnaLog::line("ERROR: resave uploaded crash reports meet error " + error.description + " ");
    return false;
  }
  return true;
}

// Merge mode only: drops rows from before today whose count is 1. doUploadPostProcess leaves a
// report of today at 1 after its upload, so this removes those that were not repeated by the end
// of the day.
bool CrashHandler::cleanInvalidExp() {
  if (!mergeMode()) return true;
  const NSExpUploads stale = getCrashBeforeTodayWithOneCount();
  if (stale.empty()) return true;
  platform::Error error;
  if (!store()->deleteObjects(objectsOf(stale), &error)) {
    AnaLog::line("ERROR: cleanInvalidExp err: reomve uploaded crash reports meet error " + error.description + " ");
    return false;
  }
  return true;
}

// Without merge mode uploaded reports are simply deleted. In merge mode rows from before today are
// deleted, while today's stay so that a repeat can still merge into them. A row uploaded today
// goes from 0 to 1 and is no longer picked as new; one repeat makes it 2, and it is uploaded again
// from tomorrow on.
bool CrashHandler::doUploadPostProcess(const NSExpUploads& reports) {
  if (!mergeMode()) return cleanCrashReports(reports);
  bool ok = true;
  const int64_t todayStart = getTimeOfTodayStart();
  for (const auto& report : reports) {
    if (report->time() < todayStart) {
      // The call stands before "&& ok" so that it runs even after an earlier report has failed.
      ok = cleanCrashReport(report->id()) && ok;
    } else if (report->count() == 0) {
      report->setCount(1);
      ok = updateCrash(report) && ok;
    }
  }
  return ok;
}

bool CrashHandler::doUploadFailProcess(const NSExpUploads& reports) {
  if (!mergeMode()) return reSaveCrashReports(reports);
  const int64_t todayStart = getTimeOfTodayStart();
  for (const auto& report : reports) {
    if (report->time() < todayStart) return reSaveCrashReport(report);
  }
  return true;
}

void CrashHandler::persistLastCrashNeedReport(bool value) {
  std::lock_guard lock(mutex_);
  defaults().setBool(kLastCrashReportedKey, value);
  defaults().synchronize();
}

// After a version change the flag is cleared, so a crash of the previous version is not announced
// in the new one.
bool CrashHandler::hasLastCrashNeedReport() {
  std::lock_guard lock(mutex_);
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    defaults().setBool(kLastCrashReportedKey, false);
    defaults().synchronize();
    return false;
  }
  return defaults().boolForKey(kLastCrashReportedKey);
}

// Times of zero or below are ignored and the earlier value stays. The defaults hold a double,
// which represents millisecond times exactly up to 2^53.
void CrashHandler::persistLastCrashTime(int64_t time) {
  std::lock_guard lock(mutex_);
  if (time <= 0) return;
  defaults().setDouble(kLastCrashTimeKey, static_cast<double>(time));
  defaults().synchronize();
}

// Returns 0 when no time is known, including after a version change, which removes the saved one.
int64_t CrashHandler::getLastCrashTime() {
  std::lock_guard lock(mutex_);
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    defaults().removeObject(kLastCrashTimeKey);
    return 0;
  }
  const double stored = defaults().doubleForKey(kLastCrashTimeKey);
  return stored > 0 ? static_cast<int64_t>(stored) : 0;
}

// Loads the counters once; later calls return at the flag. The getters and saveCounter call this
// with mutex_ already held, and it calls resetStatistics, which locks again, so mutex_ must be a
// type the same thread can lock repeatedly.
void CrashHandler::initStatistics() {
  std::lock_guard lock(mutex_);
  if (statisticInited_) return;
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    // A new version starts its counters once; what this run counts afterwards stays.
    resetStatistics();
    crashCount_ = uploadTimes_ = uploadCount_ = uploadSucessTimes_ = 0;
    statisticInited_ = true;
    return;
  }
  auto load = [](const char* key, int& counter) {
    const double value = defaults().doubleForKey(key);
    // Values that are not positive leave the counter at what it already holds.
    if (static_cast<int64_t>(value) > 0) counter = static_cast<int>(value);
  };
  load(kCrashCountKey, crashCount_);
  load(kUploadTimesKey, uploadTimes_);
  load(kUploadCountKey, uploadCount_);
  load(kUploadSuccessTimesKey, uploadSucessTimes_);
  statisticInited_ = true;
}

// Zeroes the saved values only; initStatistics clears the counters in memory itself.
void CrashHandler::resetStatistics() {
  std::lock_guard lock(mutex_);
  for (const char* key : {kCrashCountKey, kUploadTimesKey, kUploadCountKey, kUploadSuccessTimesKey}) {
    defaults().setDouble(key, 0);
  }
  defaults().synchronize();
}

// The caller must hold mutex_, as the four save methods do. Values of zero or below are ignored,
// so a counter cannot be reset this way.
void CrashHandler::saveCounter(const char* key, int value, int& counter) {
  if (value <= 0) return;
  // Must come before the assignment: a later first load would overwrite the new value with the
  // saved one, and after a version change it would zero it.
  if (!statisticInited_) initStatistics();
  counter = value;
  defaults().setDouble(key, value);
  defaults().synchronize();
}

// The counters are read once per run and then kept with every save, so that a run's second
// upload counts on from its first.
int CrashHandler::getCrashCount() {
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  return crashCount_;
}
void CrashHandler::saveCrashCount(int value) {
  std::lock_guard lock(mutex_);
  saveCounter(kCrashCountKey, value, crashCount_);
}
int CrashHandler::getCrashUploadTimes() {
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  return uploadTimes_;
}
void CrashHandler::saveCrashUploadTimes(int value) {
  std::lock_guard lock(mutex_);
  saveCounter(kUploadTimesKey, value, uploadTimes_);
}
int CrashHandler::getCrashUploadCount() {
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  return uploadCount_;
}
void CrashHandler::saveCrashUploadCount(int value) {
  std::lock_guard lock(mutex_);
  saveCounter(kUploadCountKey, value, uploadCount_);
}
int CrashHandler::getCrashUploadSuccessTimes() {
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  return uploadSucessTimes_;
}
void CrashHandler::saveCrashUploadSuccessTimes(int value) {
  std::lock_guard lock(mutex_);
  saveCounter(kUploadSuccessTimesKey, value, uploadSucessTimes_);
}

// Returns a copy, so saveCrashData can work on it without holding the lock; the same goes for
// excludeShortNames.
std::optional<std::string> CrashHandler::attachLog() const {
  std::lock_guard lock(mutex_);
  return attachLog_;
}
void CrashHandler::setAttachLog(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  attachLog_ = std::move(text);
}
std::vector<std::string> CrashHandler::excludeShortNames() const {
  std::lock_guard lock(mutex_);
  return excludeShortNames_;
}
void CrashHandler::setExcludeShortNames(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  excludeShortNames_ = std::move(names);
}
bool CrashHandler::excludeSave() const {
  std::lock_guard lock(mutex_);
  return excludeSave_;
}
void CrashHandler::setExcludeSave(bool value) {
  std::lock_guard lock(mutex_);
  excludeSave_ = value;
}

// Shortens the digest text to the number that rows are looked up by. The result lies between 1 and
// 4294967295, so it stays positive as int64_t; the text "a", for example, gives 3826002220.
int64_t CrashHandler::md5Key(const std::string& digest) {
  // FNV-1a: the same text gives the same key in every run.
  uint32_t hash = 2166136261u;
  for (const unsigned char c : digest) {
    hash ^= c;
    hash *= 16777619u;
  }
  // A hash of 0 becomes 1 because getCrashWithMD5 refuses 0, and such a crash would never merge.
  return static_cast<int64_t>(hash == 0 ? 1 : hash);
}
