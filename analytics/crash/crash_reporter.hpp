#pragma once
// The crash SDK's facade: installs and uninstalls crash capture, takes the last run's crash file
// into the store, answers whether the last run ended in a crash, takes the app's settings for
// crash reports, and builds and sends the crash upload (command 206) through the request queue.
//
// Reports stay in the store until the server acknowledges them (clean-before-upload is off by
// default): a crash or a kill during an upload loses none.
//
// Any thread: the upload calls and the last-close question synchronise on the reporter.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/crash/ns_exp_upload.hpp"
#include "analytics/net/ana_uploader_protocols.hpp"
#include "analytics/net/ns_request_package.hpp"

// Told how a crash upload ended.
class CrashUploadResultDelegete {
 public:
  virtual ~CrashUploadResultDelegete() = default;
  virtual void onUploadCrashSuccess() {}
  virtual void onUploadCrashFail(const std::string& reason) {}
};

class CrashReporter : public AnaUploader {
 public:
  static constexpr const char* kUploadHandlerKey = "AnaCrashUploadHandlerKey";
  static constexpr int kUploadCommand = 206;
  static constexpr int kUploadByteLimit = 30720;
  static constexpr const char* kCrashFileName = ".analytics.crash";

  static CrashReporter& sharedInstance();
  // Tests: forget the run's answers and pending data, as a new run would.
  static void resetForTesting();

  // Where the crash file lives: beside the record store.
  static std::string crashFilePath();

  // Takes the last run's crash file into the store (once per run), then installs capture.
  void install(const std::optional<std::string>& userAgent);
  void install(const std::optional<std::string>& userAgent, bool uploadAtomatic);
  void uninstall();
  bool isInstalled() const;
  // Reads the crash file of the last run into the store, once per run.
  bool takeInLastCrash();
  // Rebuilds the texts of the crash log's header from the identity model and the SDK state.
  void refreshCrashContext();

  bool isLastCloseByCrash();
  void setUserId(const std::optional<std::string>& text);
  void setGUID(const std::optional<std::string>& text);
  bool setExcludeShortName(const std::vector<std::string>& names, bool saveAndUpload);
  void setAttachLog(const std::optional<std::string>& text);
  void setExpMergeUpload(bool merge);
  bool isExpMergeUpload() const;
  void setCleanBeforeUpload(bool clean);
  bool isCleanBeforeUpload() const;
  void setEnableSymbolicateInProcess(bool enabled);
  bool isEnableSymbolicateInProcess() const;
  bool checkCrash();
  // The host's user-handler flag: stored for the host; nothing in the SDK reads it.
  void setUserMachHandler(bool on);
  bool userMachHandler() const;
  // Fields of the process's crash record (CrashHandler::expData): the image names on the crash
  // stack, the uncaught exception ("name: reason") and the crash stack; empty without a crash.
  std::vector<std::string> getCrashStackShortNames() const;
  std::optional<std::string> getCurrentException() const;
  std::optional<std::string> getCrashStack() const;

  // Queues one upload on the SDK's operation queue.
  bool uploadCrashes(std::shared_ptr<CrashUploadResultDelegete> delegate);
  bool doUpload() override;
  std::shared_ptr<NSRequestPackage> getUploadPkg(int byteLimit, bool cleanData);
  NSExpUploads getCrashToUpload();
  std::optional<platform::Data> getUploadData(bool cleanData, platform::Error* error) override;
  bool uploadFinishWithResult(bool succeeded, platform::Error* error) override;
  bool cleanCrashRecord();
  bool cleanCrashRecords(const NSExpUploads& reports);

  // Prints the calling thread's backtrace to standard error (not for signal handlers).
  void printCrashStack();

  std::shared_ptr<CrashUploadResultDelegete> delegate() const;
  // The module's upload URL (nothing: the common strategy's).
  void setUploadUrlProvider(std::function<std::optional<std::string>()> provider);
  // Tests: whether the network counts as Wi-Fi (10 reports per upload, else 3).
  void setWifiProviderForTesting(std::function<bool()> provider);

 private:
  CrashReporter();

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<CrashUploadResultDelegete> delegate_;
  bool mergeExp_ = true;
  bool cleanBeforeUpload_ = false;
  bool symbolicateInProcess_ = false;
  bool userMachHandler_ = true;
  bool lastCloseAsked_ = false;
  bool lastCloseAnswer_ = false;
  bool lastCrashTakenIn_ = false;
  std::shared_ptr<NSRequestPackage> pendingRequest_;
  std::optional<platform::Data> pendingData_;
  std::function<std::optional<std::string>()> uploadUrl_;
  std::function<bool()> wifi_;
};
