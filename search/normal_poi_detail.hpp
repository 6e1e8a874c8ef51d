#pragma once
// The detail source of an ordinary place: it keeps the extra information text of the detail
// answer (types 7 and 77) for the card's information cell. Main thread only.
#include "search/poi_detail.hpp"

class NormalPOIDetail : public POIDetail {
 public:
  using POIDetail::POIDetail;

  const std::string& pInfo() const { return pInfo_; }

  // Keeps detail "pinfo" when it is a text; always answers null (the record is not changed).
  std::shared_ptr<JsonPOIInfo> parseDetail(std::string_view text) override;
  // Shows the extra information in the cell's label tagged 1, when there is some.
  bool configureInfoCell(platform::TableViewCell& cell) override;

 private:
  std::string pInfo_;
};
