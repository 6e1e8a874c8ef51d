/*
 * Small builders that give the settings pages one look: callers make a captioned row, may add a
 * value label to it, and format the backgrounds once the rows are grouped. Nothing is kept between
 * calls.
 */
#include "settings/settings_cells.hpp"

#include "platform/graphics/font.hpp"
#include "platform/ui/label.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace settingsui {

Color pageColour() { return Color::rgb255(235, 235, 241); }

std::shared_ptr<TableViewCell> captionedRow(const std::string& caption) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault);
  cell->textLabel().setText(caption);
  cell->textLabel().setFont(Font::systemFont(16));
  cell->textLabel().setTextColor(GVColor::blackTextColor());
  cell->textLabel().setBackgroundColor(std::nullopt);
  return cell;
}

Label& addValueLabel(TableViewCell& cell, int tag, double width) {
  // Laid out in a 300-point row with a 20-point right margin: the default width of 160 gives x =
  // 120 and a right edge at 280. A wider label grows to the left, towards the caption.
  auto label = std::make_shared<Label>(Rect(300 - 20 - width, 12, width, 20));
  label->setTag(tag);
  label->setFont(Font::systemFont(14));
  label->setTextColor(GVColor::grayTextColor());
  label->setBackgroundColor(std::nullopt);
  label->setTextAlignment(TextAlignment::Right);
  cell.contentView().addSubview(label);
  // The reference stays valid only while the cell's content view keeps the label.
  return *label;
}

void formatCellsBackground(const std::vector<std::shared_ptr<TableViewCell>>& cells) {
  // Position alone picks the piece: three rows get up, mid and down, and an empty group does
  // nothing.
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i == 0) {
      GVTableView::formatCellBackgroundUp(*cells[i], std::nullopt);
    } else if (i + 1 == cells.size()) {
      GVTableView::formatCellBackgroundDown(*cells[i], std::nullopt);
    } else {
      GVTableView::formatCellBackgroundMid(*cells[i], std::nullopt);
    }
  }
}

double contentTop() { return GVNavigationBar::kHeight + statusBarOffset(); }

}  // namespace settingsui
