#pragma once
// What a route search asks: the two ends, the cities of ends known by name only, and the options.
// The points are shared with the screens (not copied). Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "core/place/gv_point_info.hpp"

class RouteSearchParameter {
 public:
  bool noExpress() const { return noExpress_; }
  void setNoExpress(bool value) { noExpress_ = value; }
  bool noToll() const { return noToll_; }
  void setNoToll(bool value) { noToll_ = value; }
  const std::string& startCity() const { return startCity_; }
  void setStartCity(std::string city) { startCity_ = std::move(city); }
  const std::shared_ptr<GVPointInfo>& startPoint() const { return startPoint_; }
  void setStartPoint(std::shared_ptr<GVPointInfo> point) { startPoint_ = std::move(point); }
  const std::string& destCity() const { return destCity_; }
  void setDestCity(std::string city) { destCity_ = std::move(city); }
  const std::shared_ptr<GVPointInfo>& destPoint() const { return destPoint_; }
  void setDestPoint(std::shared_ptr<GVPointInfo> point) { destPoint_ = std::move(point); }
  int32_t cond() const { return cond_; }
  void setCond(int32_t cond) { cond_ = cond; }

  // An end is available when it exists and is located (its map point is not {0, 0}).
  bool isStartPointAvailable() const;
  bool isDestPointAvailable() const;
  // Removes every "我的位置: " from both ends' names, in the shared point objects.
  void adjustSearchString();

 private:
  bool noExpress_ = false;
  bool noToll_ = false;
  std::string startCity_;
  std::shared_ptr<GVPointInfo> startPoint_;
  std::string destCity_;
  std::shared_ptr<GVPointInfo> destPoint_;
  int32_t cond_ = 0;
};
