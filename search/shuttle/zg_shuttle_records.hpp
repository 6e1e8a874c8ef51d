#pragma once
// The records of the real-time bus service's company shuttles: a company of one city with its
// lines (ZGShuttleCityInfo, not stored), a line with its two directions, stops, course and the
// buses of the last answer (ZGShuttleLineInfo), a stop (ZGShuttleLineStopInfo) and one bus
// position (ZGShuttleLineRealTimeInfo). The line, stop and position records keep their fields
// under fixed archive keys (encodeWithCoder / initWithCoder over a dictionary of those keys).
//
// Main thread only, like the shuttle manager that fills them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/value.hpp"

class ZGShuttleLineStopInfo {
 public:
  std::string stopUID;
  std::string stopName;
  double pointX = 0;
  double pointY = 0;

  platform::Value encodeWithCoder() const;
  // Nothing for a value that is no dictionary.
  static std::shared_ptr<ZGShuttleLineStopInfo> initWithCoder(const platform::Value& coder);
};

class ZGShuttleLineRealTimeInfo {
 public:
  int32_t busID = 0;
  double direction = 0;
  double pointX = 0;  // longitude in degrees
  double pointY = 0;  // latitude in degrees

  platform::Value encodeWithCoder() const;
  static std::shared_ptr<ZGShuttleLineRealTimeInfo> initWithCoder(const platform::Value& coder);
};

class ZGShuttleLineInfo {
 public:
  bool isUseUid = true;
  bool isUseReverseUid = true;
  int32_t cityCode = 0;
  std::string uid;
  std::string reverseUid;
  std::string name;
  std::string from;
  std::string to;
  int32_t poiType = 0;
  double distance = 0;
  // Nil until the first full answer.
  std::optional<std::vector<std::shared_ptr<ZGShuttleLineStopInfo>>> stopList;
  std::vector<std::shared_ptr<ZGShuttleLineRealTimeInfo>> realTimeList;

  // The course: (second number, first number) of every "a,b" item of the text; an item with
  // fewer than two numbers gives (0, 0) for what is missing.
  void parsePointList(std::string_view text);
  const std::vector<std::pair<double, double>>& pointList() const { return pointList_; }
  uint32_t pointNum() const { return uint32_t(pointList_.size()); }

  // Both direction flags are stored as YES, so a restored line polls both again.
  platform::Value encodeWithCoder() const;
  static std::shared_ptr<ZGShuttleLineInfo> initWithCoder(const platform::Value& coder);

 private:
  std::vector<std::pair<double, double>> pointList_;
};

class ZGShuttleCityInfo {
 public:
  int32_t companyID = 0;
  std::string companyName;
  int32_t cityCode = 0;
  std::vector<std::shared_ptr<ZGShuttleLineInfo>> shuttleLineList;
};
