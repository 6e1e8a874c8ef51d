#pragma once
// The SDK's facade: the only surface the app calls. Enabling (work type 0, the networked SDK, or
// 1, without a strategy server), the status, the log level, the user switches of the modules, the
// settings read at the local start-up, the upload confirmer, the database's place and the identity
// values. The calls run on the caller's thread (the app calls them on the main thread).
//
// The event, real-time, speed-test, traffic and work-type-1 uploader calls belong to the modules
// that answer them and come with them (analytics/events, analytics/speed, analytics/traffic,
// analytics/crash).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analytics/net/ana_uploader_protocols.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

class AnalyticsInterface {
 public:
  static bool enableAnalytics(const std::optional<std::string>& userId, const std::optional<std::string>& gatewayIP);
  static bool enableAnalyticsWithoutNetwork(const std::optional<std::string>& userId,
                                            const std::optional<std::string>& gatewayIP);
  static int getSDKStatus();
  static void setLogLevel(int level);

  static bool enableSpeedTrack(bool enabled);
  static bool enableEventRecord(bool enabled);
  static bool enableCrashReport(bool enabled);
  static bool enableModuleFunctionBeforeSeverStrategy(bool enabled);
  static void setSynchServerTimerDelay(int seconds);
  static bool enableNetFlowRecord(bool enabled);
  // Where the common strategy query goes instead of the strategy's URL (uploads keep theirs).
  static bool setAnalyticsServer(const std::optional<std::string>& url);
  static bool registAnaUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer);
  static bool setStrategyForMaxPkgSize(int maxPkgSize, int dbMaxSize);
  static bool setDBPath(const std::optional<std::string>& directory);
  static bool setDBPathAndReBuild(const std::optional<std::string>& directory, platform::Error* error);
  static bool setCleanBeforeMixUpload(bool clean);
  static bool onAppLaunch() { return true; }
  static bool onAppEnterBackGround() { return true; }
  static bool onAppResuemed() { return true; }

  static void setAppKey(const std::optional<std::string>& value);
  static void setGUID(const std::optional<std::string>& value);
  static void setUserId(const std::optional<std::string>& value);
  static void setAppId(const std::optional<std::string>& value);
  static void setGameCPAppId(const std::optional<std::string>& value);
  static void setUserDefinedId(const std::optional<std::string>& value);
  static void setDIMEI(const std::optional<std::string>& value);
  static void setChannelId(const std::optional<std::string>& value);
  static void setContact(const std::optional<std::string>& value);
  static void setBundleId(const std::optional<std::string>& value);
  static void setBundleVersion(const std::optional<std::string>& value);
  static void setGatewayIp(const std::optional<std::string>& value);

  // Events and their real-time upload (defined with the event module, analytics/events).
  static bool onUserAction(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                           const platform::Value& params);
  static bool onDirectUserAction(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                 const platform::Value& params);
  static bool onMergeUserAction(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                const platform::Value& params);
  static bool onMergeRealTimeUserAction(const std::string& name, bool isSucceed, int32_t elapse, int32_t size,
                                        const platform::Value& params);
  static bool onLogin(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool onUploadPicture(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool onWriteBlog(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool onStart(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool onWrite(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool onRefresh(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool onRender(bool isSucceed, int32_t elapse, int32_t size, const platform::Value& params);
  static bool setRealTimeEventUploaMaxCount(int count);
  static bool setRealTimeEventUploadDuration(int minutes);
  static bool setUserRealEventDurationSecond(int seconds);
  static bool setImmeidateUploadStartEvent(bool immediate);
  // Work type 1: the uploaders whose bytes the host posts itself, and its max-size listeners.
  static std::shared_ptr<AnaUploader> getMixDataUploader();
  static std::shared_ptr<AnaUploader> getRealTimeEventDataUploader();
  static bool registMixDataUploadNotifier(std::weak_ptr<AnaUplaodNotifier> notifier);
  static bool registRealTimeEventDataUploadNotifier(std::weak_ptr<AnaUplaodNotifier> notifier);
  // The crash reporter (defined with it, analytics/crash).
  static std::shared_ptr<AnaUploader> getCrashDataUploader();

  // Speed tests of targets given as text, run on the SDK's operation queue: "ip:port", URLs,
  // "host;ip;port;url" (defined with the speed module, analytics/speed). An empty list: false.
  static bool testSpeedIp(const platform::Value& ipList);
  static bool testSpeedDomain(const platform::Value& domainList);
  static bool testSpeedHost(const platform::Value& hostList);
  // Most probe runs per day; a negative value is ignored (-1 until set: no limit).
  static bool setDayMaxSpeedTrackCount(int count);

  // The SDK's own traffic (defined with the traffic recorder, analytics/traffic): this month's
  // and today's bytes sent and received on both networks, clearing the counters, and the day's
  // limit of cellular bytes sent.
  static int32_t getCurrentMonthTotalNetFlow();
  static int32_t getToDayUsedNetFlow();
  static bool cleanNetFlowData();
  static bool setDayMaxUpFlow(int32_t bytes);

  // The mixed uploader's package size that the host set in work type 1 (50 until then); the
  // uploader takes it over when it starts, and hears each later setting through its listener.
  static int hostMaxPkgSize();
  static void setHostMaxPkgSizeListener(std::function<void(int)> listener);

 private:
  // Whether the SDK runs in this work type; logs the refusal when not.
  static bool requireWorkType(int type);
};
