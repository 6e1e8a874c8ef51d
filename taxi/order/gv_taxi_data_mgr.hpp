#pragma once
// GVTaxiDataMgr: the one taxi order the user is making or following, and the flags through which
// the taxi screens, the map's my-location marker and the main screen agree on where the user is.
// Nothing of it is stored: the order lives as long as the process. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/place/gv_point_info.hpp"
#include "platform/foundation/value.hpp"
#include "taxi/order/gv_taxi_man_info.hpp"
#include "taxi/order/gv_voice_mgr.hpp"

// The object of GVShowTaxiNotification as a dictionary: {"showtaxi", "startpoint", "endpoint"}
// (the route screen's ends of a route to order a taxi along).
struct GVShowTaxiRequest {
  bool showtaxi = false;
  std::shared_ptr<GVPointInfo> startpoint;
  std::shared_ptr<GVPointInfo> endpoint;

  // {"showtaxi": NO}: the taxi screens are left and the main screen goes back to its previous mode.
  static std::shared_ptr<GVShowTaxiRequest> leaving() { return std::make_shared<GVShowTaxiRequest>(); }
};

class GVTaxiDataMgr {
 public:
  static inline const char* const kMyLocationName = "我的位置";
  enum OrderType { OrderTypeNone = 0, OrderTypeText = 1, OrderTypeVoice = 2 };

  static GVTaxiDataMgr& sharedTaxiDataMgr();
  GVTaxiDataMgr();

  // Documents joined with `name`; nothing when there is no Documents folder.
  static std::optional<std::string> fileFullPath(const std::string& name);

  // Ends an order. The module flag, the phone, the place name, the voice path and the voice
  // manager stay.
  void reset();

  bool isInTaxiModule() const { return isInTaxiModule_; }
  void setIsInTaxiModule(bool v) { isInTaxiModule_ = v; }
  bool isTaximanResponseOutTaxiModule() const { return isTaximanResponseOutTaxiModule_; }
  void setIsTaximanResponseOutTaxiModule(bool v) { isTaximanResponseOutTaxiModule_ = v; }
  bool isPushMapViewController() const { return isPushMapViewController_; }
  void setIsPushMapViewController(bool v) { isPushMapViewController_ = v; }
  // The route screen's {"showtaxi", "startpoint", "endpoint"}; null when opened from the map.
  const std::shared_ptr<GVShowTaxiRequest>& context() const { return context_; }
  void setContext(std::shared_ptr<GVShowTaxiRequest> v) { context_ = std::move(v); }
  const std::shared_ptr<GVVoiceMgr>& voiceMgr() const { return voiceMgr_; }
  int taxiOrderType() const { return taxiOrderType_; }
  void setTaxiOrderType(int v) { taxiOrderType_ = v; }
  const std::shared_ptr<GVPointInfo>& start() const { return start_; }
  void setStart(std::shared_ptr<GVPointInfo> v) { start_ = std::move(v); }
  const std::shared_ptr<GVPointInfo>& end() const { return end_; }
  void setEnd(std::shared_ptr<GVPointInfo> v) { end_ = std::move(v); }
  const std::optional<std::string>& phoneNum() const { return phoneNum_; }
  void setPhoneNum(std::optional<std::string> v) { phoneNum_ = std::move(v); }
  int price() const { return price_; }
  void setPrice(int v) { price_ = v; }
  // The voice manager's recording unless a path was set.
  std::string voiceFileFullPath() const {
    return voiceFileFullPath_.empty() ? voiceMgr_->voiceFileFullPath() : voiceFileFullPath_;
  }
  void setVoiceFileFullPath(std::string v) { voiceFileFullPath_ = std::move(v); }
  // The recording as AMR-NB, converted at each read; nothing when there is no recording.
  std::optional<std::vector<uint8_t>> voiceFileData() const;
  // Made empty on first read; the same record after reset.
  const std::shared_ptr<GVTaxiManInfo>& taxiManInfo();
  const std::string& myLocationName() const { return myLocationName_; }
  void setMyLocationName(std::string v) { myLocationName_ = std::move(v); }
  const std::optional<std::string>& taxiOrderID() const { return taxiOrderID_; }
  void setTaxiOrderID(std::optional<std::string> v) { taxiOrderID_ = std::move(v); }
  bool hasOrder() const { return taxiOrderID_ && !taxiOrderID_->empty(); }
  int infoTaximanNum() const { return infoTaximanNum_; }
  void setInfoTaximanNum(int v) { infoTaximanNum_ = v; }
  int infoTaximanMaxNum() const { return infoTaximanMaxNum_; }
  void setInfoTaximanMaxNum(int v) { infoTaximanMaxNum_ = v; }

 private:
  bool isInTaxiModule_ = false;
  bool isTaximanResponseOutTaxiModule_ = false;
  bool isPushMapViewController_ = false;
  std::shared_ptr<GVShowTaxiRequest> context_;
  std::shared_ptr<GVVoiceMgr> voiceMgr_;
  int taxiOrderType_ = OrderTypeNone;
  std::shared_ptr<GVPointInfo> start_;
  std::shared_ptr<GVPointInfo> end_;
  std::optional<std::string> phoneNum_;
  int price_ = 0;
  std::string voiceFileFullPath_;
  std::shared_ptr<GVTaxiManInfo> taxiManInfo_;
  std::string myLocationName_ = kMyLocationName;
  std::optional<std::string> taxiOrderID_;
  int infoTaximanNum_ = 0;
  int infoTaximanMaxNum_ = 0;
};
