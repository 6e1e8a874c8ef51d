#pragma once
// The cells of the stops' rows on a place card: the layouts "POIDetailBusCell" (a bus or subway
// line: name and terminals in the view tagged 1, service hours in 2, the list background button
// in 3) and "POIDetailSubwayCell" (an exit: name in 1, landmarks in 2, background button in 3),
// the plain header row, and the list backgrounds of a grouped block. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"

inline constexpr std::string_view kPOIDetailBusCellLayout = "POIDetailBusCell";
inline constexpr std::string_view kPOIDetailSubwayCellLayout = "POIDetailSubwayCell";
inline constexpr int kPOIDetailCellMainTag = 1;
inline constexpr int kPOIDetailCellSecondTag = 2;
inline constexpr int kPOIDetailCellBackgroundTag = 3;
inline constexpr int kPOIDetailHeaderLabelTag = 101;
// Row r of a stop's section is tagged r + 999, so the card finds the line or exit as tag − 1000.
inline constexpr int kPOIDetailRowTagOffset = 999;

// Registers both layouts (again, replacing earlier builders).
void registerPOIDetailCellLayouts();
// A new cell of the layout, registering the layouts first when the application has not.
std::shared_ptr<platform::TableViewCell> loadPOIDetailCell(std::string_view layoutName);

// A reused or new plain header cell under `identifier` whose label (tag 101) shows `title`.
std::shared_ptr<platform::TableViewCell> poiDetailHeaderCell(platform::TableView* tableView,
                                                             const std::string& identifier, const std::string& title);

// Which piece of a grouped block a row's background is.
enum class ListRowPiece { Single, Top, Middle, Bottom };
ListRowPiece listRowPiece(size_t index, size_t count);
// Gives the cell's background button (tag 3) the piece of row `index` of `count`, with its
// pressed look.
void applyListRowBackground(platform::TableViewCell& cell, size_t index, size_t count);

// Shows the text in the cell's label with the tag; nothing when there is no such label.
void setCellLabelText(platform::TableViewCell& cell, int tag, const std::string& text);
