#pragma once
// What the settings pages share: the page colour, a captioned row, a group of rows drawn with
// the grouped backgrounds, and the top of a page's content below its bar.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/color.hpp"
#include "platform/ui/table_view_cell.hpp"

namespace settingsui {

platform::Color pageColour();
// A row with a caption on its left.
std::shared_ptr<platform::TableViewCell> captionedRow(const std::string& caption);
// A value label (right-aligned, grey) with `tag` on the right of a row; returns it.
platform::Label& addValueLabel(platform::TableViewCell& cell, int tag, double width = 160);
// The rows of one group with the grouped backgrounds: top, middle and bottom pieces.
void formatCellsBackground(const std::vector<std::shared_ptr<platform::TableViewCell>>& cells);
// Where a page's content starts: below the status bar (before iOS 7) and the 48-point bar.
double contentTop();

}  // namespace settingsui
