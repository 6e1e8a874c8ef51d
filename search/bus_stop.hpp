#pragma once
// The detail source of a bus stop: the lines through the stop (detail "poi" "lines" of a type-19
// answer) as the card's flex section, a header row and one row per line; tapping a line opens it
// focused on this stop. Main thread only.
#include "search/poi_detail.hpp"

class BusStop : public POIDetail {
 public:
  using POIDetail::POIDetail;

  // The array of line dictionaries; null until an answer brought one.
  const platform::Value& lines() const { return lines_; }

  std::shared_ptr<JsonPOIInfo> parseDetail(std::string_view text) override;
  // "[公交站]", with the number of lines when there are any.
  std::string address() const override;

  double heightForFixSection(int row) const override { return row == 0 ? 24 : 60; }
  std::shared_ptr<platform::TableViewCell> cellFor(platform::TableView* tableView, int row) override;
  double heightInFlexSection(int row) const override { return row == 0 ? 24 : 60; }
  int numberOfRowsInFlexSection() const override { return static_cast<int>(lines_.size()) + 1; }
  std::optional<std::string> titleForHeaderInFlexSection() const override;
  // `row` is the index of the line.
  bool didSelectRowInFlexSection(int row, ControllerSlot& nextController) override;
  bool didTapAccessoryInFlexSection(int row, ControllerSlot& nextController) override { return false; }

 private:
  platform::Value lines_;
};
