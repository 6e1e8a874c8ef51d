/*
 * Turns the JSON text of one answer into the parser's fields. The envelope is checked and its
 * common fields are read first; then the answer type picks one of three readers, each of which
 * checks its own containers. A reader fills fields as it goes and stops at the first container it
 * cannot use, so the return value has to be looked at before the fields. There is no general reset
 * at the start, and places are appended to the table.
 */
#include "search/poi_search_parser.hpp"

#include "core/gv_json_serialization.hpp"

namespace {

constexpr int32_t kRead = 0;
constexpr int32_t kUnusable = -1;

// Integers of the answer are read by their integer value, 32 bits wide as the client keeps them.
int32_t intValue(const platform::Value& value) { return static_cast<int32_t>(value.asInt()); }

// A text value as the answer gave it; numbers are taken as their decimal text.
std::optional<std::string> textValue(const platform::Value& value) {
  if (value.isString() || value.isInteger() || value.isReal()) return value.asString();
  return std::nullopt;
}

}  // namespace

int32_t POISearchParser::parseSearchResult(std::string_view text) {
  const std::optional<platform::Value> root = GVJSONSerialization::objectWithString(text);
  // Cleared ahead of the first early return, so a text that cannot be read leaves no marks set.
  hasMarks_ = false;
  if (!root || !root->isDictionary()) return kUnusable;
  const platform::Value& info = (*root)["info"];
  if (!info.isDictionary()) return kUnusable;
  type_ = intValue(info["type"]);
  error_ = intValue(info["error"]);
  // A flag stored as one byte: only the low byte of the number counts.
  hasMarks_ = (info["marks"].asInt() & 0xFF) != 0;
  lineTotal_ = intValue(info["linetotal"]);
  isShowMap_ = info["isshowmap"].asBool();
  discountSearch_ = info["discount_search"].asBool();
  // Tested after the common fields are stored, so the type, error code and line total can still be
  // read from an answer refused here.
  if (error_ != 0) return kUnusable;
  // From here on the city has a value only if the reader for type 9 finds one.
  city_.reset();
  switch (type_) {
    case kTypeNormal:
    case kTypeNormalAlternative:
      return parseNormalSearch(*root, info);
    case kTypeInOtherCity:
      return parseInOtherCitySearch(*root, info);
    case kTypeCity:
      return parseCitySearch(*root, info);
    default:
      return kRead;
  }
}

int32_t POISearchParser::parseNormalSearch(const platform::Value& root, const platform::Value& info) {
  const platform::Value& detail = root["detail"];
  if (!detail.isDictionary()) return kUnusable;
  // Handled before the place count, so an answer with bus lines but no places still delivers its
  // lines.
  if (lineTotal_ >= 1) {
    if (!detail["lines"].isArray()) return kUnusable;
    linesOfFirstPage_ = detail["lines"];
  }
  if (detail["qchint"].isArray()) qcHint_ = detail["qchint"];
  number_ = intValue(info["rnum"]);
  // An empty page ends here: the totals, sub-categories, sort options and centre stay untouched,
  // and a missing "pois" array does no harm.
  if (number_ == 0) return kRead;
  landmarkIndex_ = intValue(info["landmark"]);
  totalNumber_ = intValue(info["total"]);
  foldType_ = intValue(info["foldtype"]);
  foldNum_ = intValue(info["foldnum"]);

  const platform::Value& pois = detail["pois"];
  if (!pois.isArray()) return kUnusable;
  for (const platform::Value& entry : pois.asArray()) {
    // A dropped entry makes the table shorter than the announced count in number_, so loop over
    // the table's own size.
    if (!entry.isDictionary()) continue;
    platform::Value content = entry;
    resultTable_.push_back(JsonPOIInfo::initWithContent(content));
  }

  const platform::Value& subCatalog = detail["subcatalog"];
  // Two shapes end up as one: a plain text "X" becomes {"X": []}, a category without
  // sub-categories.
  if (subCatalog.isDictionary()) {
    subCategory_ = subCatalog;
  } else if (subCatalog.isString()) {
    subCategory_ = platform::Value::dictionary({{subCatalog.asString(), platform::Value::array()}});
  }
  catalogName_ = textValue(detail["catalog_name"]);
  if (detail["sort_field"].isArray()) sortOptions_ = detail["sort_field"];
  firstSortRank_ = textValue(detail["first_rank"]);
  needsRemoveRecommendRankOption_ = detail["del_dfrank"].asBool();
  const platform::Value& center = detail["center"];
  if (center.isDictionary()) {
    actualRadius_ = intValue(center["radius"]);
    enlargeType_ = intValue(center["extend_type"]);
  }
  return kRead;
}

int32_t POISearchParser::parseCitySearch(const platform::Value& root, const platform::Value&) {
  const platform::Value& detail = root["detail"];
  if (!detail.isDictionary() || !detail["city"].isDictionary()) return kUnusable;
  const platform::Value& city = detail["city"];
  city_ = textValue(city["cname"]);
  cityPointX_ = textValue(city["pointx"]);
  cityPointY_ = textValue(city["pointy"]);
  cityCode_ = intValue(city["ccode"]);
  isArea_ = false;
  if (!detail.contains("area")) return kRead;
  const platform::Value& area = detail["area"];
  if (!area.isDictionary()) return kUnusable;
  // The area's point replaces the city's completely; a coordinate the area lacks ends up empty,
  // not as the city's.
  cityPointX_ = textValue(area["pointx"]);
  cityPointY_ = textValue(area["pointy"]);
  // An area with the city's own code is the city itself: codes 10 and 10 give false, 10 and 12
  // give true.
  isArea_ = intValue(area["ccode"]) != cityCode_;
  return kRead;
}

int32_t POISearchParser::parseInOtherCitySearch(const platform::Value& root, const platform::Value&) {
  const platform::Value& detail = root["detail"];
  if (!detail.isDictionary() || !detail["result"].isArray()) return kUnusable;
  // Collected aside and moved in at the end, so a malformed group leaves the stored list as it
  // was.
  std::vector<platform::Value> list;
  for (const platform::Value& group : detail["result"].asArray()) {
    if (!group.isDictionary() || !group["cities"].isArray()) return kUnusable;
    const platform::Value& cities = group["cities"];
    // Flattens the groups to one level: A without cities and B with b1 and b2 give A, b1, b2.
    if (cities.size() == 0) {
      list.push_back(group);
    } else {
      for (const platform::Value& city : cities.asArray()) list.push_back(city);
    }
  }
  resultInOtherCity_ = std::move(list);
  return kRead;
}
