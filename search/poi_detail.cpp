/*
 * Picks the detail source for a place record and holds the behaviour the kinds share. An answer is
 * first read and checked, then its place is copied, given the record's own position and name, and
 * only then written into the record, so a rejected answer leaves the record untouched. The record
 * is shared with its other holders, who see the new content too.
 */
#include "search/poi_detail.hpp"

#include "platform/foundation/notification_center.hpp"
#include "search/bus_line_detail_query.hpp"
#include "search/bus_stop.hpp"
#include "search/normal_poi_detail.hpp"
#include "search/poi_detail_answer.hpp"
#include "search/subway_stop.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using platform::Value;

namespace {

// The record keeps where it was pressed or shared and what it was called; the answer's place
// takes them over before it becomes the record's content.
void keepPositionAndName(const JsonPOIInfo& record, Value& place) {
  // A missing coordinate is skipped so that a null does not overwrite the one in the answer; the
  // name is written in any case.
  if (!record.pointx().isNull()) place.set("pointx", record.pointx());
  if (!record.pointy().isNull()) place.set("pointy", record.pointy());
  place.set("name", record.name());
}

}  // namespace

std::shared_ptr<POIDetail> POIDetail::poiDetailWithPOI(std::shared_ptr<JsonPOIInfo> poi) {
  // Without a uid the poitype is not looked at: even a record of type 1 or 2 gets the base class,
  // whose parseDetail fills in the record.
  if (!poi || poi->uid().empty()) return std::make_shared<POIDetail>(std::move(poi));
  switch (poi->poitype()) {
    case 2: return std::make_shared<SubwayStop>(std::move(poi));
    case 1: return std::make_shared<BusStop>(std::move(poi));
    default: return std::make_shared<NormalPOIDetail>(std::move(poi));
  }
}

std::shared_ptr<JsonPOIInfo> POIDetail::parseDetail(std::string_view text) {
  if (!poiTest_) return nullptr;
  std::optional<POIDetailAnswer> answer = readPOIDetailAnswer(text);
  if (!answer) return nullptr;
  const Value& detail = answer->detail();
  // A copy, because the answer's tree is read-only here and the place is changed before use.
  Value place;
  if (answer->type == kPOIDetailAnswerPlace) {
    if (!detail.isDictionary() || !detail["poi"].isDictionary()) return nullptr;
    place = detail["poi"];
    // The street view data lies beside "poi" in the answer, not inside it, so it is moved into the
    // place to become part of the record's content.
    if (detail.contains("xpinfo")) place.set("xpinfo", detail["xpinfo"]);
  } else if (answer->type == kPOIDetailAnswerWholePlace) {
    if (!detail.isDictionary()) return nullptr;
    place = detail;
  } else {
    return nullptr;
  }
  // Must come before updateWithContent, which would otherwise put the answer's position and name
  // in the record.
  keepPositionAndName(*poiTest_, place);
  poiTest_->updateWithContent(place);
  return poiTest_;
}

std::string POIDetail::address() const { return poiTest_ ? poiTest_->addr() : std::string(); }

bool POIDetail::hasEraseAnnotationsCell() const {
  // A missing record is treated like one without a category, and both answer false.
  const auto& category = poiTest_ ? poiTest_->category() : std::nullopt;
  return category && (*category == kPOICategoryLongPressed || *category == kPOICategorySharedIn);
}

bool POIDetail::isClickablePOI() const {
  const auto& category = poiTest_ ? poiTest_->category() : std::nullopt;
  return category && *category == kPOICategoryClickable;
}

bool POIDetail::openLineThroughStop(const Value& lines, int index) const {
  // The negative test comes first, so the cast to an unsigned type sees only valid values.
  if (index < 0 || static_cast<size_t>(index) >= lines.size()) return false;
  const Value& line = lines[static_cast<size_t>(index)];
  if (!line.isDictionary()) return false;
  // Counting starts only after the index and the line have been checked, so a tap that opens
  // nothing is not counted.
  GVUserActionStatistics::accumulate(kPOIDetailBusLineStatisticsKey);
  BusLineDetailQuery::querySelectedBuslineInfo(line["uid"].asString(), poiTest_ ? poiTest_->name() : std::string());
  platform::NotificationCenter::defaultCenter().post(GVSetMainPOISearchControllerTextNoitification,
                                                     line["name"].asString());
  return true;
}
