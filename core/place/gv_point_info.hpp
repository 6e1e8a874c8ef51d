#pragma once
// GVPointInfo: the light point record of a place or a route end: name, address, uid and map
// point. A map point of {0, 0} means the position is not known yet (the user's own position
// before the screens fill it in). Shared between screens as a shared_ptr; main thread only.
#include <memory>
#include <optional>
#include <string>

#include "core/zg_map_point.hpp"
#include "platform/foundation/value.hpp"

class GVPointInfo {
 public:
  static constexpr const char* kCurrentLocationName = "我的位置";

  GVPointInfo() = default;
  GVPointInfo(std::string name, _ZGMapPoint mapPoint) : name_(std::move(name)), mapPoint_(mapPoint) {}
  virtual ~GVPointInfo() = default;

  static std::shared_ptr<GVPointInfo> initWithName(std::string name, _ZGMapPoint mapPoint);
  // The placeholder for the user's position: "我的位置" at {0, 0}.
  static std::shared_ptr<GVPointInfo> currentLocation();

  // uid may be absent (nil), which differs from the empty text.
  const std::optional<std::string>& uid() const { return uid_; }
  void setUid(std::optional<std::string> uid) { uid_ = std::move(uid); }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& addr() const { return addr_; }
  void setAddr(std::string addr) { addr_ = std::move(addr); }
  _ZGMapPoint mapPoint() const { return mapPoint_; }
  void setMapPoint(_ZGMapPoint point) { mapPoint_ = point; }
  // A dictionary made on first read.
  platform::Value& userInfo();
  void setUserInfo(platform::Value userInfo) { userInfo_ = std::move(userInfo); }
  // Stores into userInfo, making it when needed.
  void setUserObject(std::string key, platform::Value object) { userInfo().set(std::move(key), std::move(object)); }
  // Reads without making userInfo: null when there is none.
  const platform::Value& userObjectForKey(std::string_view key) const { return userInfo_[key]; }

 private:
  std::optional<std::string> uid_;
  std::string name_;
  std::string addr_;
  _ZGMapPoint mapPoint_;
  platform::Value userInfo_;
};
