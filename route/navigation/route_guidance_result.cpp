/*
 * Turns the answer text into the arrays the guidance engine loads. parse() works in stages: points
 * first, then events and pictures, then accessories, then traffic. The checks that can refuse the
 * answer all run before the segment lists are replaced. Event and picture lists have one entry for
 * each segment, so one index serves both.
 */
#include "route/navigation/route_guidance_result.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/foundation/json.hpp"
#include "route/model/json_route.hpp"
#include "route/nav/wide_string.hpp"

namespace {

int32_t int32Of(const platform::Value& value) {
  const int64_t wide = value.asInt(0);
  if (wide > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (wide < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(wide);
}

int32_t truncatedCoordinate(double value) {
  if (!(value == value)) return 0;  // NaN from a malformed number
  // The limits are tested before the cast, because converting a double outside the range of
  // int32_t is undefined.
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(std::trunc(value));
}

// The accessory kind of a tip's "tips_type"; 0 drops the tip.
int32_t accessoryType(int64_t tipsType) {
  switch (tipsType) {
    case 2: return 3;  // service area
    case 4: return 4;  // camera
    case 5: return 2;  // toll station
    case 6: return 5;  // merging point
    case 7: return 6;  // tunnel
    case 8: return 8;  // free text
    default: return 0;
  }
}

void fillEvent(_RouteGuidanceEventPoint& event, const platform::Value& segment, int32_t index) {
  event.type = 1;
  event.action = int32Of(segment["intersection"]);
  event.grade = int32Of(segment["grade_id"]);
  event.actionLength = int32Of(segment["action_length"]);
  event.enterAction = int32Of(segment["enter_action"]);
  event.formId = int32Of(segment["form_id"]);
  event.prevInterDist = int32Of(segment["prev_inter_dist"]);
  const std::string_view road = segment["roadName"].asStringView();
  copyStringToUTF16Buffer(road.empty() ? std::string_view("无名路") : road, event.roadName);
  event.imageIndex = index;
  // Only the first signpost is used, and nextName stays empty without one, since parse() clears
  // the record beforehand. pointIndex is filled in later by parse(), from the start of the next
  // segment.
  const platform::Value& signposts = segment["sp"];
  if (signposts.isArray() && signposts.size() > 0 && signposts[size_t(0)].isDictionary() &&
      signposts[size_t(0)]["name"].isString()) {
    copyStringToUTF16Buffer(signposts[size_t(0)]["name"].asStringView(), event.nextName);
  }
}

void fillAccessory(_RouteGuidanceAccessoryPoint& accessory, const platform::Value& tip, int32_t grade) {
  accessory = {};
  const int64_t kind = tip["tips_type"].asInt(0);
  accessory.grade = grade;
  accessory.pointIndex = int32Of(tip["coorStart"]);
  copyStringToUTF16Buffer(tip["name"].asStringView(), accessory.name);
  accessory.point = {int32Of(tip["pointx"]), int32Of(tip["pointy"])};
  // The meaning of value depends on the kind: next_sapa_dist for kind 2, speed for kind 4, and 0
  // for the others. A resulting type of 0 tells parse() to reuse the slot.
  if (kind == 2) accessory.value = int32Of(tip["next_sapa_dist"]);
  if (kind == 4) {
    accessory.cameraType = int32Of(tip["type"]);
    accessory.value = int32Of(tip["speed"]);
  }
  accessory.type = accessoryType(kind);
}

}  // namespace

void RouteGuidanceResult::parseNavPoints(std::string_view coors) {
  mapPoints_.clear();
  std::vector<double> numbers;
  // strtod needs a terminating zero, which a string_view does not promise.
  std::string text(coors);
  const char* cursor = text.c_str();
  while (*cursor != '\0') {
    char* end = nullptr;
    const double number = std::strtod(cursor, &end);
    // A field that is no number counts as 0, so that the x and y values after it keep their
    // places.
    numbers.push_back(end == cursor ? 0.0 : number);
    const char* comma = std::strchr(cursor, ',');
    if (comma == nullptr) break;
    cursor = comma + 1;
  }
  double x = 0;
  double y = 0;
  // The text "1000,2000,150,-250,50,50" gives (1000,2000), then 1001.5 and 1997.5 stored as
  // (1001,1997), then (1002,1998). The running sums keep their fractions, so truncation does not
  // add up along the route. A single number left at the end is dropped.
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
    if (i == 0) {
      x = numbers[0];
      y = numbers[1];
    } else {
      x += numbers[i] / 100.0;
      y += numbers[i + 1] / 100.0;
    }
    mapPoints_.push_back({truncatedCoordinate(x), truncatedCoordinate(y)});
  }
}

bool RouteGuidanceResult::parse(std::string_view answer) {
  jsonString_ = std::string(answer);
  platform::Result<platform::Value> parsed = platform::parseJSON(answer);
  if (!parsed.ok()) return false;
  const platform::Value& root = *parsed;
  const platform::Value& info = root["info"];
  if (!root.isDictionary() || !info.isDictionary()) return false;
  if (info["error"].asInt(0) != 0 || info["type"].asInt(0) != kNavigationAnswerType) return false;

  routeId_ = root["routeid"].asString();
  totalDistance_ = int32Of(root["distance"]);
  totalTime_ = int32Of(root["traffictime"].isNull() ? root["time"] : root["traffictime"]);

  parseNavPoints(root["coors"].asStringView());
  if (mapPoints_.size() < 2) return false;
  const platform::Value::Array& segments = root["segmentList"].asArray();
  if (segments.empty()) return false;

  trafficImageArray_.clear();
  eventPoints_.assign(segments.size(), _RouteGuidanceEventPoint{});
  for (size_t i = 0; i < segments.size(); ++i) {
    fillEvent(eventPoints_[i], segments[i], int32_t(i));
    std::vector<std::shared_ptr<TrafficImageInfo>> images;
    for (const platform::Value& picture : segments[i]["br"].asArray()) {
      if (picture.isDictionary()) images.push_back(TrafficImageInfo::initWithDictionary(picture));
    }
    trafficImageArray_.push_back(std::move(images));
  }

  accessoryPoints_.fill(_RouteGuidanceAccessoryPoint{});
  accessoryPointsCount_ = 0;
  // An event lies where the next segment starts, and the last one at the final point: starts of 0,
  // 40 and 90 on a route of 120 points give 40, 90 and 119.
  for (size_t i = 0; i < segments.size(); ++i) {
    eventPoints_[i].pointIndex =
        i + 1 < segments.size() ? int32Of(segments[i + 1]["coorStart"]) : mapPointsCount() - 1;
    for (const platform::Value& tip : segments[i]["tips"].asArray()) {
      // This leaves the tips of one segment only; the outer loop goes on, because the later events
      // still need their pointIndex.
      if (accessoryPointsCount_ >= kMaximumAccessories) break;
      if (!tip.isDictionary()) continue;
      _RouteGuidanceAccessoryPoint& slot = accessoryPoints_[size_t(accessoryPointsCount_)];
      fillAccessory(slot, tip, eventPoints_[i].grade);
      if (slot.type != 0) {
        ++accessoryPointsCount_;
      } else {
        // The count has not moved, so the next tip takes this slot; clearing it keeps a dropped
        // tip out of the array.
        slot = {};
      }
    }
  }

  traffics_.clear();
  for (const platform::Value& item : root["traffic"].asArray()) {
    RouteTraffic traffic;
    traffic.color = int32Of(item["c"]);
    traffic.from = int32Of(item["f"]);
    traffic.to = int32Of(item["t"]);
    traffic.speed = int32Of(item["s"]);
    traffic.distance = int32Of(item["d"]);
    traffics_.push_back({traffic});
  }
  return true;
}

bool RouteGuidanceResult::hasImageInfoAtIndex(int32_t index) const {
  if (index < 0 || size_t(index) >= trafficImageArray_.size()) return true;
  return !trafficImageArray_[size_t(index)].empty();
}

std::shared_ptr<TrafficImageInfo> RouteGuidanceResult::firstImageOf(int32_t index) const {
  // Unlike in hasImageInfoAtIndex, an index outside the list gives nothing here, so callers must
  // test the pointer.
  if (index < 0 || size_t(index) >= trafficImageArray_.size()) return nullptr;
  const auto& images = trafficImageArray_[size_t(index)];
  return images.empty() ? nullptr : images.front();
}

std::shared_ptr<JsonRoute> RouteGuidanceResult::jsonRoute() const {
  // The record is built from the kept text, so a distance changed through setTotalDistance does
  // not show in it.
  platform::Result<platform::Value> parsed = platform::parseJSON(jsonString_);
  if (!parsed.ok() || !parsed->isDictionary()) return nullptr;
  return JsonRoute::initWithContent(std::move(*parsed));
}
