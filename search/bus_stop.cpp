/*
 * Keeps the lines array from a stop's detail answer and derives the address text, the header and
 * the table rows from it. parseDetail fills lines_, and the other methods only read it.
 */
#include "search/bus_stop.hpp"

#include "search/line_cell_creator.hpp"
#include "search/poi_detail_answer.hpp"
#include "search/poi_detail_cells.hpp"

namespace {

constexpr const char* kLinesHeaderTitle = "经过该站的线路及时间";

}  // namespace

std::shared_ptr<JsonPOIInfo> BusStop::parseDetail(std::string_view text) {
  const std::optional<POIDetailAnswer> answer = readPOIDetailAnswer(text);
  if (!answer || answer->type != kPOIDetailAnswerPlace) return nullptr;
  const platform::Value& lines = answer->detail()["poi"]["lines"];
  // An answer without an array leaves the earlier lines in place. The method returns null even on
  // success; the result is in lines_.
  if (lines.isArray()) lines_ = lines;
  return nullptr;
}

std::string BusStop::address() const {
  if (lines_.size() == 0) return "[公交站]";
  return "[公交站] " + std::to_string(lines_.size()) + "条线路经过";
}

// Null and empty differ: an answer with an empty array still gets the title, while no answer gives
// none.
std::optional<std::string> BusStop::titleForHeaderInFlexSection() const {
  if (lines_.isNull()) return std::nullopt;
  return kLinesHeaderTitle;
}

std::shared_ptr<platform::TableViewCell> BusStop::cellFor(platform::TableView* tableView, int row) {
  if (row <= 0) {
    return poiDetailHeaderCell(tableView, "BusHeaderViewCellIdentifier", titleForHeaderInFlexSection().value_or(""));
  }
  std::shared_ptr<platform::TableViewCell> cell =
      tableView ? tableView->dequeueReusableCellWithIdentifier(LineCellCreator::reuseIdentifier()) : nullptr;
  if (!cell) cell = loadPOIDetailCell(kPOIDetailBusCellLayout);
  if (!cell) return nullptr;
  const size_t line = static_cast<size_t>(row - 1);
  LineCellCreator::cellFor(lines_, line, cell);
  applyListRowBackground(*cell, line, lines_.size());
  cell->setTag(row + kPOIDetailRowTagOffset);
  return cell;
}

bool BusStop::didSelectRowInFlexSection(int row, ControllerSlot&) {
  return openLineThroughStop(lines_, row);
}
