#pragma once
// The detail source of a subway station: the lines through it as the card's fix section (made
// once and kept), and its exits with the landmarks near each as the flex section, shown only when
// the answer says the exits have landmarks. Tapping a line opens it focused on this station.
// Main thread only.
#include "search/poi_detail.hpp"

class SubwayStop : public POIDetail {
 public:
  using POIDetail::POIDetail;

  // Arrays of line and exit dictionaries; null until an answer brought them.
  const platform::Value& lines() const { return lines_; }
  const platform::Value& exits() const { return exits_; }
  bool isTransferStation() const { return isTransferStation_; }
  bool hasLandmarks() const { return hasLandmarks_; }

  std::shared_ptr<JsonPOIInfo> parseDetail(std::string_view text) override;
  // "[地铁站]", followed by the line with one line, or "[地铁站]"/"[地铁换乘站]" with the number of
  // lines with more.
  std::string address() const override;

  const Cells* fixSection() override;
  double heightForFixSection(int row) const override { return row == 0 ? 24 : 60; }
  std::optional<std::string> titleForHeaderInFixSection() const override;
  // `row` is the index of the line.
  bool didSelectRowInFixSection(int row, ControllerSlot& nextController) override;

  std::shared_ptr<platform::TableViewCell> cellFor(platform::TableView* tableView, int row) override;
  double heightInFlexSection(int row) const override { return row == 0 ? 24 : 80; }
  int numberOfRowsInFlexSection() const override;
  std::optional<std::string> titleForHeaderInFlexSection() const override;

  // The names of the first four landmarks joined by "、"; nothing when the argument is no array or
  // gives no name.
  static std::optional<std::string> stringFromLandmarks(const platform::Value& landmarks);

 private:
  platform::Value exits_;
  platform::Value lines_;
  std::optional<Cells> fixCells_;
  bool isTransferStation_ = false;
  bool hasLandmarks_ = false;
};
