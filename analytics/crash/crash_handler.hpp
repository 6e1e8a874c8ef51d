#pragma once
// The crash store: turns a captured crash into a stored report (persist type 3), merges a
// repeated crash into its stored report in merge mode, keeps at most 20 reports, answers which
// are due for upload, settles them after an upload or puts them back after a failed one, and
// keeps the crash flags and counters in the user defaults.
//
// The next start takes the crash file that the signal handler wrote into the store
// (takeInCrashFile); the file is emptied only once its report is stored, and a file that does not
// parse is moved aside with the reason logged.
//
// Any thread: the flags, memo and counters synchronise on the handler; the store serialises its
// own access.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/ana_persist_condition.hpp"
#include "analytics/crash/crash_report_data.hpp"
#include "analytics/crash/ns_exp_upload.hpp"

class CrashHandler {
 public:
  static constexpr const char* kLastCrashReportedKey = "last_crash_reported";
  static constexpr const char* kLastCrashTimeKey = "last_crash_time";
  static constexpr const char* kCrashCountKey = "ana_crash_count";
  static constexpr const char* kUploadTimesKey = "ana_crash_upload_times";
  static constexpr const char* kUploadCountKey = "ana_crash_upload_count";
  static constexpr const char* kUploadSuccessTimesKey = "ana_crash_upload_success_times";
  static constexpr int kMaxReports = 20;

  static CrashHandler& sharedInstance();
  // Tests: a fresh handler, as a new run would have.
  static void resetForTesting();

  // Merge mode comes from the reporter (set once by it).
  void setMergeModeProvider(std::function<bool()> provider);
  bool mergeMode() const;

  // Reads the crash file of the last run, stores its report and empties the file. Nothing to do
  // (no file, an empty one): true.
  bool takeInCrashFile(const std::string& path);
  // The crash record of this process: the crash the last start took in from the crash file (the
  // handler itself writes only fixed buffers); nothing when there was none.
  std::optional<CrashReportData> expData() const;

  bool saveCrashData(CrashReportData data);
  std::shared_ptr<NSExpUpload> generateExpUploadObj(const CrashReportData& data);
  std::string createMemoData();
  bool persistCrashToDB(const std::shared_ptr<NSExpUpload>& report);
  void checkDBSizeAndClean();
  bool expExist();
  NSExpUploads getCrashedNeedUpload(int n);
  NSExpUploads getCrashWithZeroCount(int n);
  NSExpUploads getCrashBeforeTodayWithMoreThanOneCount(int n);
  NSExpUploads getCrashBeforeTodayWithOneCount();
  std::shared_ptr<NSExpUpload> getCrashWithMD5(int64_t md5);
  std::shared_ptr<NSExpUpload> getCrashByTime(int64_t time);
  static int64_t getTimeOfTodayStart();
  bool updateCrash(const std::shared_ptr<AnalyticsPersistObject>& report);
  bool cleanCrashReport(int32_t id);
  bool cleanAllCrashReport();
  bool cleanCrashReports(const NSExpUploads& reports);
  bool reSaveCrashReport(const std::shared_ptr<NSExpUpload>& report);
  bool reSaveCrashReports(const NSExpUploads& reports);
  bool cleanInvalidExp();
  bool doUploadPostProcess(const NSExpUploads& reports);
  bool doUploadFailProcess(const NSExpUploads& reports);

  void persistLastCrashNeedReport(bool value);
  bool hasLastCrashNeedReport();
  void persistLastCrashTime(int64_t time);
  int64_t getLastCrashTime();

  void initStatistics();
  void resetStatistics();
  int getCrashCount();
  void saveCrashCount(int value);
  int getCrashUploadTimes();
  void saveCrashUploadTimes(int value);
  int getCrashUploadCount();
  void saveCrashUploadCount(int value);
  int getCrashUploadSuccessTimes();
  void saveCrashUploadSuccessTimes(int value);

  std::optional<std::string> attachLog() const;
  void setAttachLog(std::optional<std::string> text);
  std::vector<std::string> excludeShortNames() const;
  void setExcludeShortNames(std::vector<std::string> names);
  bool excludeSave() const;
  void setExcludeSave(bool value);

  // The stable 32-bit hash of a report's digest text that finds a repeated crash.
  static int64_t md5Key(const std::string& digest);

 private:
  NSExpUploads query(const AnaPersistCondition& condition, const char* errorText);
  void saveCounter(const char* key, int value, int& counter);

  mutable std::recursive_mutex mutex_;
  std::optional<CrashReportData> expData_;
  std::function<bool()> mergeMode_;
  std::optional<std::string> attachLog_;
  std::vector<std::string> excludeShortNames_;
  bool excludeSave_ = false;
  bool statisticInited_ = false;
  int crashCount_ = 0;
  int uploadCount_ = 0;
  int uploadTimes_ = 0;
  int uploadSucessTimes_ = 0;
};
