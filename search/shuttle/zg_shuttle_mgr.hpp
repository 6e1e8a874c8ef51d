#pragma once
// ZGShuttleMgr: where the buses of a company shuttle line are, live. The user picks a company
// (one per city) and one of its lines; from then on the manager asks the real-time bus service
// every 5 s for the buses of both directions and shows them on the map, until the display is
// switched off, a request fails or no bus of either direction runs. The chosen line is kept in
// the file "shuttleLineInfo" (Documents), so the display resumes at the next launch.
//
// What the manager does around itself (the pool, toasts, the map, where the file lies) goes
// through ZGShuttleEnvironment; the standard one uses the shared pool, the top view's toasts and
// the shared map view. Main thread only: requests, answers, the timer and the callback.
#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/zg_map_point.hpp"
#include "platform/foundation/timer.hpp"
#include "platform/foundation/value.hpp"
#include "search/shuttle/zg_shuttle_overlay.hpp"
#include "search/shuttle/zg_shuttle_records.hpp"

// The display switch, kept in the user defaults.
inline constexpr std::string_view kShowRealTimeShuttleKey = "showRealTimeShuttle";

class ZGShuttleToast {
 public:
  virtual ~ZGShuttleToast() = default;
  virtual void hide() = 0;
};

struct ZGShuttleEnvironment {
  std::function<std::string()> commonQueryParameters;  // begins with "&"
  std::function<void(const std::shared_ptr<GVConnectionItem>& item)> addTask;
  std::function<void(const std::shared_ptr<GVConnectionItem>& item)> addConcurrentTask;
  // Shows a toast in the top view that hides after `hideDelaySeconds`.
  std::function<std::shared_ptr<ZGShuttleToast>(std::string_view text, double hideDelaySeconds)> showToast;
  // Adds the layer to the map unless it is on it; false when there is no map yet (asked again
  // whenever the layer is shown).
  std::function<bool(const std::shared_ptr<ZGShuttleOverlay>& overlay)> addOverlay;
  std::function<void(_ZGMapPoint point)> centreMap;
  std::function<std::filesystem::path()> dataFilePath;
  static ZGShuttleEnvironment standard();
};

class ZGShuttleMgr : public GVConnectionItemDelegate, public std::enable_shared_from_this<ZGShuttleMgr> {
 public:
  static constexpr int32_t kCommandCompanies = 100000;
  static constexpr int32_t kCommandLines = 100001;
  static constexpr int32_t kCommandLineInfo = 100002;
  static constexpr double kPollSeconds = 5.0;
  static constexpr double kToastHideSeconds = 0.5;
  static constexpr const char* kSwitchedOnText = "显示班车实时位置已开启!正在接收实时班车数据...";
  static constexpr const char* kSwitchedOffText = "显示班车实时位置已关闭!";
  static constexpr const char* kFailureText = "获取班车信息失败，可能网络不畅或者班车不在运行时段";
  static constexpr const char* kArchiveRootKey = "ZGShuttleLineInfo";
  static constexpr const char* kFileName = "shuttleLineInfo";

  static std::shared_ptr<ZGShuttleMgr> sharedZGShuttleMgr();
  // A manager of its own (tests): creation reads the display switch and adds the layer.
  static std::shared_ptr<ZGShuttleMgr> create(ZGShuttleEnvironment environment);

  // What one screen registers to hear once: a number 0 on success, a platform::Error on failure.
  using Callback = std::function<void(const std::any& result)>;

  void loadShuttleLineInfo();
  void saveShuttleLineInfo();
  std::filesystem::path dataFilePath() const;

  bool showRealTimeShuttle() const { return showRealTimeShuttle_; }
  void setShowRealTimeShuttle(bool show);
  // Registers the one pending callback; the target is not retained (an expired one hears nothing).
  // A null target clears the registration.
  void setEvent(std::weak_ptr<void> target, Callback selector);
  // The common query suffix every request ends with (the application's, plugged in at launch).
  void setCommonQueryParameters(std::function<std::string()> parameters) {
    environment_.commonQueryParameters = std::move(parameters);
  }
  bool hasEvent() const { return static_cast<bool>(selector_); }

  void requestShuttleCity();
  void selectShuttleCityEvent(uint32_t index);
  void requestShuttleList(int32_t cityCode, int32_t companyID);
  uint32_t getShuttleLineTotalNum() const;
  std::shared_ptr<ZGShuttleLineInfo> getShuttleLineInfo(uint32_t index) const;
  void didSelectShuttleLineEvent(uint32_t index);
  void requestShuttleLineInfo(const std::string& uid, int32_t cityCode, bool refreshFlag);

  void setRealTimeShuttleTimerFlag(bool on);
  void updateRealTimeShuttleEvent();
  void forceUpdateRealTimeShuttleEvent();
  void cancelRealTimeShuttleEvent();
  void exitZGShuttle();
  void updateMapUI(bool refresh);

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;
  void responseShuttleCity(std::string_view text);
  void responseShuttleList(std::string_view text);
  void responseShuttleLineInfo(std::string_view text, const std::any& context);

  const std::vector<std::shared_ptr<ZGShuttleCityInfo>>& cityList() const { return cityList_; }
  uint32_t cityIndex() const { return cityIndex_; }
  const std::shared_ptr<ZGShuttleLineInfo>& shuttleLineInfo() const { return shuttleLineInfo_; }
  void setShuttleLineInfo(std::shared_ptr<ZGShuttleLineInfo> line) { shuttleLineInfo_ = std::move(line); }
  const std::shared_ptr<ZGShuttleOverlay>& shuttleOverlay() const { return shuttleOverlay_; }
  bool isForceShuttleOverlayCenter() const { return isForceShuttleOverlayCenter_; }
  bool isPolling() const { return realTimeInfoTimer_ && realTimeInfoTimer_->isValid(); }

  explicit ZGShuttleMgr(ZGShuttleEnvironment environment);

 private:
  void start();
  std::string urlFor(std::string query) const;
  void send(int32_t cmd, std::string query, std::any context, bool concurrent);
  void callBack(const std::any& result);
  void showToast(std::string_view text);
  void hideToast();
  void showOverlay(bool shown);

  ZGShuttleEnvironment environment_;
  std::weak_ptr<void> target_;
  Callback selector_;
  std::shared_ptr<platform::Timer> realTimeInfoTimer_;
  std::shared_ptr<ZGShuttleOverlay> shuttleOverlay_;
  bool showRealTimeShuttle_ = true;
  bool isForceShuttleOverlayCenter_ = false;
  std::vector<std::shared_ptr<ZGShuttleCityInfo>> cityList_;
  uint32_t cityIndex_ = 0;
  std::shared_ptr<ZGShuttleLineInfo> shuttleLineInfo_;
  std::shared_ptr<ZGShuttleToast> shuttleToast_;
  GVScopedRequester requester_{this};
};
