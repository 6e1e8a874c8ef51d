#pragma once
// POISearchParser: reads one answer of the route and place server's place search (and of the
// coupon count) from its JSON text into plain values and place records. The answer is
// {"info": {...}, "detail": {...}}; info "type" says what the detail holds: 6 or 11 a page of
// places, 8 results in other cities, 9 the keyword names a city; other types carry nothing more.
//
// parseSearchResult answers 0 when the answer was read (also when there was nothing to read) and
// -1 when it cannot be used: no JSON, a root or "info" that is no dictionary, a non-zero
// "error", or a container the answer type needs of the wrong kind ("detail", "lines", "pois",
// "result", "cities"). Containers that are only extras ("qchint", "sort_field", "subcatalog",
// "center") are ignored when of the wrong kind. Values read before a failure stay; the caller
// ignores them. Integers may come as numbers or texts, flags as numbers, texts or booleans.
// Nothing is ever thrown.
//
// One parser per answer; main thread only (place records are main-thread objects).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/place/json_poi_info.hpp"
#include "platform/foundation/value.hpp"

class POISearchParser {
 public:
  static constexpr int32_t kTypeNormal = 6;
  static constexpr int32_t kTypeNormalAlternative = 11;
  static constexpr int32_t kTypeInOtherCity = 8;
  static constexpr int32_t kTypeCity = 9;

  POISearchParser() = default;

  // 0 read, -1 unusable.
  int32_t parseSearchResult(std::string_view text);
  int32_t parseNormalSearch(const platform::Value& root, const platform::Value& info);
  int32_t parseCitySearch(const platform::Value& root, const platform::Value& info);
  int32_t parseInOtherCitySearch(const platform::Value& root, const platform::Value& info);

  int32_t resultErrorCode() const { return error_; }
  int32_t resultType() const { return type_; }
  int32_t number() const { return number_; }
  int32_t landmarkIndex() const { return landmarkIndex_; }
  int32_t totalNumber() const { return totalNumber_; }
  int32_t lineTotal() const { return lineTotal_; }
  // The city of a city answer (type 9); nothing otherwise.
  const std::optional<std::string>& city() const { return city_; }
  // The city's (or its district's) centre in server units, as the answer wrote it.
  const std::optional<std::string>& cityPointX() const { return cityPointX_; }
  const std::optional<std::string>& cityPointY() const { return cityPointY_; }
  int32_t cityCode() const { return cityCode_; }
  bool isArea() const { return isArea_; }
  bool hasMarks() const { return hasMarks_; }
  const std::vector<std::shared_ptr<JsonPOIInfo>>& resultTable() const { return resultTable_; }
  // The bus lines of the first page (an array), or null.
  const platform::Value& linesOfFirstPage() const { return linesOfFirstPage_; }
  const std::vector<platform::Value>& resultInOtherCity() const { return resultInOtherCity_; }
  // The correction hints (an array), or null.
  const platform::Value& qcHint() const { return qcHint_; }
  // {category: [sub-category entries]}, or null.
  const platform::Value& subCategory() const { return subCategory_; }
  bool isShowMap() const { return isShowMap_; }
  bool needsRemoveRecommendRankOption() const { return needsRemoveRecommendRankOption_; }
  bool discount_search() const { return discountSearch_; }
  // The sort options (an array of {"stype", "desc"}), or null.
  const platform::Value& sortOptions() const { return sortOptions_; }
  int32_t actualRadius() const { return actualRadius_; }
  const std::optional<std::string>& firstSortRank() const { return firstSortRank_; }
  int32_t foldType() const { return foldType_; }
  int32_t enlargeType() const { return enlargeType_; }
  int32_t foldNum() const { return foldNum_; }
  const std::optional<std::string>& catalog_name() const { return catalogName_; }

 private:
  int32_t error_ = 0;
  int32_t type_ = 0;
  int32_t number_ = 0;
  int32_t landmarkIndex_ = 0;
  int32_t totalNumber_ = 0;
  int32_t lineTotal_ = 0;
  std::optional<std::string> city_;
  std::optional<std::string> cityPointX_;
  std::optional<std::string> cityPointY_;
  int32_t cityCode_ = 0;
  bool isArea_ = false;
  bool hasMarks_ = false;
  std::vector<std::shared_ptr<JsonPOIInfo>> resultTable_;
  platform::Value linesOfFirstPage_;
  std::vector<platform::Value> resultInOtherCity_;
  platform::Value qcHint_;
  platform::Value subCategory_;
  bool isShowMap_ = false;
  bool needsRemoveRecommendRankOption_ = false;
  bool discountSearch_ = false;
  platform::Value sortOptions_;
  int32_t actualRadius_ = 0;
  std::optional<std::string> firstSortRank_;
  int32_t foldType_ = 0;
  int32_t enlargeType_ = 0;
  int32_t foldNum_ = 0;
  std::optional<std::string> catalogName_;
};
