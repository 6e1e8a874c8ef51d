/*
 * Takes the extra information text out of a detail answer and later writes it into the card's
 * information cell.
 */
#include "search/normal_poi_detail.hpp"

#include "search/poi_detail_answer.hpp"
#include "search/poi_detail_cells.hpp"

std::shared_ptr<JsonPOIInfo> NormalPOIDetail::parseDetail(std::string_view text) {
  const std::optional<POIDetailAnswer> answer = readPOIDetailAnswer(text);
  if (!answer || (answer->type != kPOIDetailAnswerNormalPlace && answer->type != kPOIDetailAnswerWholePlace)) {
    return nullptr;
  }
  const platform::Value& pinfo = answer->detail()["pinfo"];
  // A rejected answer or a "pinfo" that is not a text leaves the text of an earlier answer in
  // place.
  if (pinfo.isString()) pInfo_ = pinfo.asString();
  return nullptr;
}

bool NormalPOIDetail::configureInfoCell(platform::TableViewCell& cell) {
  if (pInfo_.empty()) return false;
  setCellLabelText(cell, kPOIDetailCellMainTag, pInfo_);
  return true;
}
