#pragma once
// Fills the cell of one bus or subway line through a stop: the line's name and terminals, and its
// service hours, greyed and marked when the line is not running now. A line is a dictionary of
// the detail answer with "uid", "name", "from", "to", "satime" and "eatime" (first and last
// departure as "hour:minute"). Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/value.hpp"
#include "platform/ui/table_view_cell.hpp"

class LineCellCreator {
 public:
  static const std::string& reuseIdentifier();
  // Fills `reuseCell`, or a new "POIDetailBusCell" cell when it is null, with the line at `index`
  // of `lines`; an index past the end leaves the cell as it was.
  static std::shared_ptr<platform::TableViewCell> cellFor(const platform::Value& lines, size_t index,
                                                          std::shared_ptr<platform::TableViewCell> reuseCell);
  // Whether the line runs at the device's current local time.
  static bool isOnService(const platform::Value& line);
  // The same at a given hour (0-23) and minute. A service whose last departure is earlier in the
  // day than its first runs past midnight. Times that are not "hour:minute" count as running.
  static bool isOnServiceAt(const platform::Value& line, int hour, int minute);
  // "satime-eatime", or "" when the line gives no hours ("-" or "0-0").
  static std::string serviceTimeText(const platform::Value& line);
};
