/*
 * Builds the table cells of the place card in code and fills them by tag. The bus and subway cells
 * are registered as named layouts and made through the layout registry, while header cells are
 * created directly and reused through the table view. Since labels and background are found again
 * by their tags, a tag changed in a builder must change in the code that fills the cell as well.
 * Row backgrounds are chosen from the row's position in its list.
 */
#include "search/poi_detail_cells.hpp"

#include "platform/graphics/font.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "search/line_cell_creator.hpp"
#include "widgets/qbk_button.hpp"

using namespace platform;

namespace {

constexpr double kCellWidth = 320;
const Color kHeaderTextColor = Color::rgb255(99, 99, 99);

std::shared_ptr<Label> cellLabel(const Rect& frame, int tag, double fontSize, int lines) {
  auto label = std::make_shared<Label>(frame);
  label->setTag(tag);
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::systemFont(fontSize));
  label->setNumberOfLines(lines);
  return label;
}

// Makes the common base of the rows: a cell without selection highlight and a background button
// inset by 10 on both sides, so 300 wide. The button is added before the labels so that it lies
// beneath them, and its tag lets applyListRowBackground find it.
std::shared_ptr<TableViewCell> rowCell(const std::string& identifier, double height) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
  cell->setFrame(Rect{0, 0, kCellWidth, height});
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  auto background = std::make_shared<Button>(Rect{10, 0, kCellWidth - 20, height});
  background->setTag(kPOIDetailCellBackgroundTag);
  cell->contentView().addSubview(background);
  return cell;
}

std::shared_ptr<View> busCell(Responder*) {
  auto cell = rowCell(LineCellCreator::reuseIdentifier(), 60);
  cell->contentView().addSubview(cellLabel(Rect{20, 8, 280, 22}, kPOIDetailCellMainTag, 15, 1));
  cell->contentView().addSubview(cellLabel(Rect{20, 32, 280, 20}, kPOIDetailCellSecondTag, 13, 1));
  return cell;
}

std::shared_ptr<View> subwayCell(Responder*) {
  auto cell = rowCell("subwayCell", 80);
  cell->contentView().addSubview(cellLabel(Rect{20, 8, 280, 22}, kPOIDetailCellMainTag, 15, 1));
  // Twice as high as the second label of the bus cell because it may wrap to two lines; it ends at
  // 72 in the 80 high cell.
  cell->contentView().addSubview(cellLabel(Rect{20, 32, 280, 40}, kPOIDetailCellSecondTag, 13, 2));
  return cell;
}

}  // namespace

void registerPOIDetailCellLayouts() {
  LayoutRegistry::shared().registerLayout(std::string(kPOIDetailBusCellLayout), busCell);
  LayoutRegistry::shared().registerLayout(std::string(kPOIDetailSubwayCellLayout), subwayCell);
}

std::shared_ptr<TableViewCell> loadPOIDetailCell(std::string_view layoutName) {
  // Layouts are registered on first need, both at once, so no start-up call is required. The
  // result is null when the registry's view is not a table cell.
  if (!LayoutRegistry::shared().hasLayout(layoutName)) registerPOIDetailCellLayouts();
  return std::dynamic_pointer_cast<TableViewCell>(LayoutRegistry::shared().instantiate(layoutName, nullptr));
}

std::shared_ptr<TableViewCell> poiDetailHeaderCell(TableView* tableView, const std::string& identifier,
                                                   const std::string& title) {
  std::shared_ptr<TableViewCell> cell = tableView ? tableView->dequeueReusableCellWithIdentifier(identifier) : nullptr;
  // The label is built only for a new cell, but the title is set every time because a reused cell
  // still carries its previous one.
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
    auto label = cellLabel(Rect{10, 4, 300, 24}, kPOIDetailHeaderLabelTag, 12, 1);
    label->setTextColor(kHeaderTextColor);
    cell->contentView().addSubview(label);
  }
  setCellLabelText(*cell, kPOIDetailHeaderLabelTag, title);
  return cell;
}

// A list of one is tested first, since its index 0 would otherwise count as the top. Of three
// rows, 0 is the top, 1 the middle and 2 the bottom.
ListRowPiece listRowPiece(size_t index, size_t count) {
  if (count == 1) return ListRowPiece::Single;
  if (index == 0) return ListRowPiece::Top;
  if (index + 1 == count) return ListRowPiece::Bottom;
  return ListRowPiece::Middle;
}

void applyListRowBackground(TableViewCell& cell, size_t index, size_t count) {
  auto* button = dynamic_cast<Button*>(cell.viewWithTag(kPOIDetailCellBackgroundTag));
  // A cell without a button under the background tag is left as it is.
  if (!button) return;
  switch (listRowPiece(index, count)) {
    case ListRowPiece::Single: QBKButton::makeSingleVerButtonBk(*button, true); break;
    case ListRowPiece::Top: QBKButton::makeTopButtonBk(*button, true); break;
    case ListRowPiece::Middle: QBKButton::makeMidVerButtonBk(*button, true); break;
    case ListRowPiece::Bottom: QBKButton::makeBottomButtonBk(*button, true); break;
  }
}

// Does nothing when no view has the tag or the view is not a label.
void setCellLabelText(TableViewCell& cell, int tag, const std::string& text) {
  if (auto* label = dynamic_cast<Label*>(cell.viewWithTag(tag))) label->setText(text);
}
