/*
 * Fills a table cell with a transit line's name, terminals and service hours, and decides whether
 * the line is running. cellFor writes the texts and asks isOnService for the colour and the
 * closing note. That reads the device clock and passes hour and minute to isOnServiceAt, which
 * compares them with the parsed first and last departures.
 */
#include "search/line_cell_creator.hpp"

#include <optional>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/ui/label.hpp"
#include "search/poi_detail_cells.hpp"

using platform::Value;

namespace {

const platform::Color kOnServiceColor = platform::Color::white(0.4);
const platform::Color kOffServiceColor = platform::Color::white(0.6);

// A text field of the answer as the cell shows it: numbers in decimal, anything else empty.
std::string textOf(const Value& value) {
  return value.isString() || value.isInteger() || value.isReal() ? value.asString() : std::string();
}

struct ClockTime {
  int hour = 0, minute = 0;
};

// "h:m" split at the colon; nothing unless it gives exactly two parts.
std::optional<ClockTime> clockTimeOf(const Value& value) {
  if (!value.isString()) return std::nullopt;
  const std::string_view text = value.asStringView();
  const size_t colon = text.find(':');
  // Text without a colon, or with a second one as in "6:30:00", is not taken as a time.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  return ClockTime{static_cast<int>(Value(text.substr(0, colon)).asInt()),
                   static_cast<int>(Value(text.substr(colon + 1)).asInt())};
}

}  // namespace

const std::string& LineCellCreator::reuseIdentifier() {
  static const std::string identifier = "busCell";
  return identifier;
}

std::string LineCellCreator::serviceTimeText(const Value& line) {
  const std::string text = textOf(line["satime"]) + "-" + textOf(line["eatime"]);
  // Only a wholly empty pair is dropped; a line with just a last departure still shows as
  // "-22:00".
  return text == "-" || text == "0-0" ? std::string() : text;
}

std::shared_ptr<platform::TableViewCell> LineCellCreator::cellFor(const Value& lines, size_t index,
                                                                  std::shared_ptr<platform::TableViewCell> reuseCell) {
  std::shared_ptr<platform::TableViewCell> cell = reuseCell ? std::move(reuseCell) : loadPOIDetailCell(kPOIDetailBusCellLayout);
  // The cell is returned untouched, so a reused one keeps its previous texts.
  if (!cell || index >= lines.size()) return cell;
  const Value& line = lines[index];
  setCellLabelText(*cell, kPOIDetailCellMainTag,
                   textOf(line["name"]) + "\t " + textOf(line["from"]) + "-" + textOf(line["to"]));
  auto* time = dynamic_cast<platform::Label*>(cell->viewWithTag(kPOIDetailCellSecondTag));
  if (!time) return cell;
  const std::string hours = serviceTimeText(line);
  if (hours.empty()) {
    // A reused cell may still hold another line's hours, so the label has to be cleared.
    time->setText("");
  } else if (isOnService(line)) {
    time->setTextColor(kOnServiceColor);
    time->setText(hours);
  } else {
    time->setTextColor(kOffServiceColor);
    time->setText(hours + " （已过运营时间）");
  }
  return cell;
}

bool LineCellCreator::isOnService(const Value& line) {
  const platform::Date now = platform::Clock::current()->date();
  const int hour = static_cast<int>(Value(platform::formatDate(now, "H")).asInt());
  const int minute = static_cast<int>(Value(platform::formatDate(now, "m")).asInt());
  return isOnServiceAt(line, hour, minute);
}

bool LineCellCreator::isOnServiceAt(const Value& line, int hour, int minute) {
  const std::optional<ClockTime> start = clockTimeOf(line["satime"]);
  const std::optional<ClockTime> end = clockTimeOf(line["eatime"]);
  // With either time unreadable the line counts as running, so cellFor adds no closing note.
  if (!start || !end) return true;
  int endHour = end->hour;
  // Past midnight, hours continue beyond 24. For 22:00 to 1:30 the end hour becomes 25; at 0:40
  // the hour becomes 24, which lies between 22 and 25, and at 1:20 it becomes 25, where 20 <= 30
  // still counts as running.
  if (endHour < start->hour) {
    endHour += 24;
    if (hour < start->hour) hour += 24;
  }
  // Strictly between the two hours the minutes do not matter; they decide only in the first and
  // last hour.
  if (start->hour < hour && hour < endHour) return true;
  if (hour == endHour) return minute <= end->minute;
  if (hour == start->hour) return minute >= start->minute;
  return false;
}
