#pragma once
// The usage statistics manager: counts the user's actions under short keys (counts, on/off
// states, short texts) in one dictionary kept in "mapst.dat", frames the statistics periods
// (launch, foreground stays, accepted uploads), builds the usage line and the user line, sends
// them as the statistics upload (command 258) and owns the configuration channel (command 259
// and the wrapped requests of the other managers).
//
// Counting happens only while the server has switched it on ("KKeyUserActionStatUpLoad") and the
// app is in the foreground. "mapst.dat" is a binary property list written atomically; a damaged
// file reads as none and is never written over by a half-built one.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/foundation/date.hpp"
#include "platform/foundation/value.hpp"
#include "stats/user_op_environment.hpp"

class AdvSplashManager;
class SoftwareVersionManager;
namespace userop {
struct UserActionResponse;
}

class UserOpDataManager final : public GVConnectionItemDelegate,
                                public std::enable_shared_from_this<UserOpDataManager> {
 public:
  // The shared manager, its file in the download directory.
  static std::shared_ptr<UserOpDataManager> sharedInstance();
  // A manager of its own file (tests, tools).
  static std::shared_ptr<UserOpDataManager> create(std::string logPath);
  explicit UserOpDataManager(std::string logPath);

  // ---- Counting. The class form counts 1 on the shared manager, and tells the action observer
  // (the analytics SDK's user actions, set by the app delegate) of every key, counted or not.
  static void accumulate(std::string_view key);
  static void setActionObserver(std::function<void(std::string_view key)> observer);
  void accumulateCount(std::string_view key, int64_t count);
  void accumulateStatus(std::string_view key, bool status);
  void accumulateValue(std::string_view key, std::string_view text, bool isAppend);
  bool isChangable() const { return isChangable_; }
  bool isCanWriteUA() const { return isCanWriteUA_; }

  // ---- The statistics period.
  void setAppLT(platform::Date date) { appLT_ = date; }
  void setAppST(platform::Date date) { appST_ = date; }
  void setAppET(platform::Date date) { appET_ = date; }
  std::optional<platform::Date> appLT() const { return appLT_; }
  std::optional<platform::Date> appST() const { return appST_; }
  std::optional<platform::Date> appET() const { return appET_; }
  void setChannelID(std::string channel) { channelID_ = std::move(channel); }
  void setLastCity(std::string city) { lastCity_ = std::move(city); }
  void setLastLC(std::string position) { lastLC_ = std::move(position); }
  const std::string& channelID() const { return channelID_; }
  const std::string& hardWarePlatform() const { return hardWarePlatform_; }

  // Leaving the foreground: stores the leave facts, writes the file, empties the dictionary and
  // stops counting.
  void saveUaLog();
  // Returning: resumes counting, reloads the file and uploads when a later day has begun.
  void loadUaLog();
  void reset();
  void getAppInitData();
  // Seconds since the last change of the locating state (or since appST); stamps now.
  double updateTimeStampOfLocating();

  // ---- The lines.
  void saveLog();
  void uploadUV();
  const std::string& ualog() const { return ualog_; }
  const std::string& uvlog() const { return uvlog_; }

  // ---- The upload.
  void upload();
  void uploadUA();
  // The packet uploadUA sends, the lines built anew.
  platform::Data userActionPacket();
  int uLogRetryTime() const { return uLogRetryTime_; }

  // ---- The configuration channel.
  void checkConfigUpdate();
  // The packet checkConfigUpdate sends.
  platform::Data configCheckPacket() const;
  void getConfigData(GVConnectionItem& item);
  void parseConfigData(GVConnectionItem* item);

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

  // ---- Neighbours.
  UserOpEnvironment& environment() { return environment_; }
  // The splash and update managers the replies go to; the shared ones unless set.
  void setSplashManager(std::shared_ptr<AdvSplashManager> manager) { splashManager_ = std::move(manager); }
  void setSoftwareVersionManager(std::shared_ptr<SoftwareVersionManager> manager) {
    softwareVersionManager_ = std::move(manager);
  }

  // The dictionary in memory; null when a damaged file left the manager without one.
  const platform::Value* uploadDataSet() const { return uploadDataSet_ ? &*uploadDataSet_ : nullptr; }
  const std::string& logPath() const { return logPath_; }

 private:
  bool canCount() const { return isCanWriteUA_ && isChangable_ && uploadDataSet_; }
  std::optional<platform::Value> readLogFile() const;
  void writeLogFile() const;
  std::string accountText() const;
  std::string currentVersion() const;
  void userActionDidFinish(const GVConnectionItem& item);
  void mergeSplashList(const userop::UserActionResponse& response);
  void configCheckDidFinish(const GVConnectionItem& item);
  std::shared_ptr<AdvSplashManager> splashManager();
  std::shared_ptr<SoftwareVersionManager> softwareVersionManager();

  std::optional<platform::Value> uploadDataSet_;
  std::optional<platform::Date> appST_;
  std::optional<platform::Date> appET_;
  std::optional<platform::Date> appLT_;
  bool isChangable_ = true;
  std::string logPath_;
  std::string channelID_;
  std::string lastCity_;
  std::string lastLC_;
  std::string ualog_;
  std::string uvlog_;
  bool isCanWriteUA_ = false;
  int uLogRetryTime_ = -1;
  std::string hardWarePlatform_;
  std::optional<platform::Date> timestampOfLocating_;

  UserOpEnvironment environment_;
  std::shared_ptr<AdvSplashManager> splashManager_;
  std::shared_ptr<SoftwareVersionManager> softwareVersionManager_;
  GVScopedRequester requester_{this};
};

// The statistics endpoint: the statistics server's base address, no path.
std::string statisticsEndpoint();
// The day of a date as the statistics read it: "yyyyMMdd" in the device's time zone.
std::string statisticsDay(platform::Date date);
// The current hour as a number yyyyMMddHH in the device's time zone.
int64_t statisticsHour(platform::Date date);
