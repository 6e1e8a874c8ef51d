/*
 * Turns the detail answer of one station into list rows for the place card. parseDetail() has to
 * accept an answer first: it fills the lines, the exits and two flags, and the other methods read
 * only these members. The line cells are built on the first call of fixSection() and kept until
 * the next accepted answer, while exit cells are made or reused row by row in cellFor(). In both
 * lists a header comes before the data, so row numbers and data indexes differ by one.
 */
#include "search/subway_stop.hpp"

#include "search/line_cell_creator.hpp"
#include "search/poi_detail_answer.hpp"
#include "search/poi_detail_cells.hpp"

using platform::Value;

namespace {

constexpr const char* kLinesHeaderTitle = "经过该站的线路及时间";
constexpr const char* kExitsHeaderTitle = "地铁出口及附近地标";
constexpr size_t kMostLandmarks = 4;

}  // namespace

std::shared_ptr<JsonPOIInfo> SubwayStop::parseDetail(std::string_view text) {
  const std::optional<POIDetailAnswer> answer = readPOIDetailAnswer(text);
  // The checks come before the first assignment, so a refused answer leaves the station as the
  // last accepted one made it.
  if (!answer || answer->type != kPOIDetailAnswerPlace) return nullptr;
  const Value& exits = answer->detail()["exits"];
  if (!exits.isNull() && !exits.isArray()) return nullptr;
  const Value& place = answer->detail()["poi"];
  exits_ = exits;
  isTransferStation_ = place["trans"].asBool();
  hasLandmarks_ = place["has_lms"].asBool();
  // Anything but an array is stored as a null value, because the rest of the class counts and
  // indexes lines_ without checking its type.
  lines_ = place["lines"].isArray() ? place["lines"] : Value();
  // The kept cells show the previous lines; dropping them makes fixSection() build new ones.
  fixCells_.reset();
  return nullptr;
}

std::string SubwayStop::address() const {
  const size_t count = lines_.size();
  if (count == 0) return "[地铁站]";
  if (count == 1) return "[地铁站]" + lines_[0]["name"].asString();
  return std::string(isTransferStation_ ? "[地铁换乘站]" : "[地铁站]") + " " + std::to_string(count) + "条线路经过";
}

std::optional<std::string> SubwayStop::titleForHeaderInFixSection() const { return kLinesHeaderTitle; }

const POIDetail::Cells* SubwayStop::fixSection() {
  if (lines_.size() == 0) return nullptr;
  if (!fixCells_) {
    Cells cells;
    cells.push_back(poiDetailHeaderCell(nullptr, "SubwayStopLineHeaderViewCellIdentifier", kLinesHeaderTitle));
    for (size_t line = 0; line < lines_.size(); ++line) {
      std::shared_ptr<platform::TableViewCell> cell = LineCellCreator::cellFor(lines_, line, nullptr);
      if (!cell) continue;
      // The tag follows the index in lines_, not the position among the cells, so the third line
      // gets 1002 even when an earlier line gave no cell.
      cell->setTag(static_cast<int>(1000 + line));
      applyListRowBackground(*cell, line, lines_.size());
      cells.push_back(std::move(cell));
    }
    fixCells_ = std::move(cells);
  }
  // Points into the member: the pointer holds only until parseDetail() accepts another answer.
  return &*fixCells_;
}

bool SubwayStop::didSelectRowInFixSection(int row, ControllerSlot&) { return openLineThroughStop(lines_, row); }

int SubwayStop::numberOfRowsInFlexSection() const {
  // One row more than there are exits, for the header: three exits make four rows.
  return hasLandmarks_ ? static_cast<int>(exits_.size()) + 1 : 0;
}

std::optional<std::string> SubwayStop::titleForHeaderInFlexSection() const {
  if (exits_.isNull() || !hasLandmarks_) return std::nullopt;
  return kExitsHeaderTitle;
}

std::shared_ptr<platform::TableViewCell> SubwayStop::cellFor(platform::TableView* tableView, int row) {
  if (row <= 0) {
    return poiDetailHeaderCell(tableView, "SubwayStopHeaderViewCellIdentifier",
                               titleForHeaderInFlexSection().value_or(""));
  }
  std::shared_ptr<platform::TableViewCell> cell =
      tableView ? tableView->dequeueReusableCellWithIdentifier("subwayCell") : nullptr;
  if (!cell) cell = loadPOIDetailCell(kPOIDetailSubwayCellLayout);
  if (!cell) return nullptr;
  // Row 0 is the header, so row 1 shows exits_[0].
  const size_t exit = static_cast<size_t>(row - 1);
  cell->setTag(row + kPOIDetailRowTagOffset);
  const Value& exitInfo = exits_[exit];
  // Both labels are set even when there is no text, since a reused cell still carries the text of
  // its former row.
  setCellLabelText(*cell, kPOIDetailCellMainTag, exitInfo["name"].isString() ? exitInfo["name"].asString() : "");
  setCellLabelText(*cell, kPOIDetailCellSecondTag, stringFromLandmarks(exitInfo["landmarks"]).value_or(""));
  if (platform::View* background = cell->viewWithTag(kPOIDetailCellBackgroundTag)) {
    background->setUserInteractionEnabled(false);
  }
  applyListRowBackground(*cell, exit, exits_.size());
  return cell;
}

std::optional<std::string> SubwayStop::stringFromLandmarks(const Value& landmarks) {
  if (!landmarks.isArray()) return std::nullopt;
  std::string text;
  // The limit counts entries, not names: a nameless entry among the first four uses up a place,
  // and the fifth is not taken instead.
  for (size_t index = 0; index < landmarks.size() && index < kMostLandmarks; ++index) {
    const Value& name = landmarks[index]["name"];
    if (!name.isString() || name.asStringView().empty()) continue;
    // The separator depends on the text so far, not on the index, so skipped entries leave no
    // stray one.
    if (!text.empty()) text += "、";
    text += name.asString();
  }
  if (text.empty()) return std::nullopt;
  return text;
}
