/*
 * Turns a name prefix into a normal and a pressed picture and installs them as a cell's background
 * views. The cell formatters differ only in how they choose the name, whether they stretch the
 * pictures and whether the pressed one is used; they all end in the formatCellBackground overload
 * that takes two images. Group formatting adds an ending for the cell's position to the prefix
 * first. The two lookup methods work separately, climbing the superview chain from a given view.
 */
#include "widgets/gv_table_view.hpp"

#include "core/gv_device.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "widgets/gv_cell_background.hpp"
#include "widgets/gv_color.hpp"

using namespace platform;

namespace {

constexpr int kCellLeftCap = 15;
constexpr int kCellTopCap = 4;

ImageRef normalImage(std::string_view prefix) { return imageNamed(std::string(prefix) + ".png"); }
ImageRef pressedImage(std::string_view prefix) { return imageNamed(std::string(prefix) + "_press.png"); }
// A null image is passed through as null, so a picture that was not found does not get
// dereferenced here.
ImageRef stretched(const ImageRef& image) { return image ? image->stretchableImage(kCellLeftCap, kCellTopCap) : image; }

// Only a null prefix selects the default for the current device; a given prefix, even an empty
// one, is used as it is.
std::string groupPrefix(std::optional<std::string_view> prefix) {
  return prefix ? std::string(*prefix) : GVTableView::defaultGroupPrefix(GVDevice::currentDevice()->isIOS7());
}

// The ending goes before the "_press" suffix: "info_button_list" with "_up" loads
// "info_button_list_up.png" and "info_button_list_up_press.png".
void formatGroupCell(TableViewCell& cell, const std::string& prefix, std::string_view ending) {
  const std::string name = prefix + std::string(ending);
  GVTableView::formatCellBackground(cell, stretched(normalImage(name)), stretched(pressedImage(name)));
}

}  // namespace

std::string GVTableView::defaultGroupPrefix(bool iOS7) { return iOS7 ? "info_button_list7" : "info_button_list"; }

// Four cells give "_up", "_mid", "_mid", "_down"; two give "_up", "_down" with no middle. The
// views point at string literals, so they stay valid after the return.
std::vector<std::string_view> GVTableView::groupEndings(size_t count) {
  if (count == 0) return {};
  if (count == 1) return {"_sol"};
  std::vector<std::string_view> endings(count, "_mid");
  endings.front() = "_up";
  endings.back() = "_down";
  return endings;
}

void GVTableView::formatCellBackground(TableViewCell& cell, ImageRef image, ImageRef highlightedImage) {
  assertMainThread("GVTableView::formatCellBackground");
  cell.textLabel().setBackgroundColor(std::nullopt);
  cell.textLabel().setTextColor(GVColor::blackTextColor());
  cell.textLabel().setHighlightedTextColor(GVColor::blackTextColor());
  // The detail label can be null, so it is styled only when the cell has one.
  if (Label* detail = cell.detailTextLabel()) {
    detail->setBackgroundColor(std::nullopt);
    detail->setTextColor(GVColor::grayTextColor());
    detail->setHighlightedTextColor(GVColor::grayTextColor());
  }
  // Both views are created anew on each call, so formatting a reused cell again replaces its
  // earlier backgrounds.
  cell.setBackgroundView(std::make_shared<GVCellBackground>(std::move(image)));
  cell.setSelectedBackgroundView(std::make_shared<ImageView>(std::move(highlightedImage)));
}

void GVTableView::formatCellBackground(TableViewCell& cell, std::string_view prefix) {
  formatCellBackground(cell, normalImage(prefix), pressedImage(prefix));
}

void GVTableView::formatCellNOSelectBackground(TableViewCell& cell, std::string_view prefix) {
  auto image = normalImage(prefix);
  // The same picture serves both states, so selecting the cell does not change its background.
  formatCellBackground(cell, image, image);
}

void GVTableView::formatStretchableCellBackground(TableViewCell& cell, std::string_view prefix) {
  formatCellBackground(cell, stretched(normalImage(prefix)), stretched(pressedImage(prefix)));
}

void GVTableView::formatStretchableCellNOSelectBackground(TableViewCell& cell, std::string_view prefix) {
  auto image = stretched(normalImage(prefix));
  formatCellBackground(cell, image, image);
}

void GVTableView::formatCell43Background(TableViewCell& cell) { formatCellBackground(cell, "list43"); }
void GVTableView::formatCell43SubBackground(TableViewCell& cell) { formatCellBackground(cell, "list43_sub"); }
void GVTableView::formatCell60Background(TableViewCell& cell) { formatCellBackground(cell, "list60"); }
void GVTableView::formatCell60NOSelectBackground(TableViewCell& cell) { formatCellNOSelectBackground(cell, "list60"); }
void GVTableView::formatCell60SubBackground(TableViewCell& cell) { formatStretchableCellBackground(cell, "list60_sub"); }
void GVTableView::formatCell60SubNOSelectBackground(TableViewCell& cell) {
  formatStretchableCellNOSelectBackground(cell, "list60_sub");
}
void GVTableView::formatCell90Background(TableViewCell& cell) { formatCellBackground(cell, "list90"); }

void GVTableView::formatCellBackgroundUp(TableViewCell& cell, std::optional<std::string_view> prefix) {
  formatGroupCell(cell, groupPrefix(prefix), "_up");
}
void GVTableView::formatCellBackgroundMid(TableViewCell& cell, std::optional<std::string_view> prefix) {
  formatGroupCell(cell, groupPrefix(prefix), "_mid");
}
void GVTableView::formatCellBackgroundDown(TableViewCell& cell, std::optional<std::string_view> prefix) {
  formatGroupCell(cell, groupPrefix(prefix), "_down");
}

void GVTableView::formatCellsBackground(const Cells& cells, std::optional<std::string_view> prefix) {
  // The prefix is resolved once, so all cells of the group share one picture family.
  const std::string group = groupPrefix(prefix);
  const auto endings = groupEndings(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    // A null cell is skipped but still counts as a position: for a first cell, a null and a last
    // cell, the two real ones get "_up" and "_down".
    if (!cells[i]) continue;
    cells[i]->setBackgroundColor(std::nullopt);
    formatGroupCell(*cells[i], group, endings[i]);
  }
}

void GVTableView::formatCellBackground(const std::shared_ptr<TableViewCell>& cell) {
  // A group of one takes the "_sol" ending with the default prefix, and a null cell is skipped by
  // the loop.
  formatCellsBackground(Cells{cell}, std::nullopt);
}

void GVTableView::formatStretchableButton(Button& button) {
  auto normal = imageNamed("info_button_list_sol.png");
  auto pressed = imageNamed("info_button_list_sol_press.png");
  if (normal) button.setBackgroundImage(normal->stretchableImage(15, 8), ControlStateNormal);
  // Each picture is checked by itself, so a missing one leaves the button's background for its
  // states as it was.
  if (pressed) {
    auto image = pressed->stretchableImage(15, 8);
    button.setBackgroundImage(image, ControlStateHighlighted);
    button.setBackgroundImage(image, ControlStateSelected);
  }
}

TableView* GVTableView::getRelatedTableView(const View& view) {
  View* ancestor = view.superview();
  // Level 0 is the direct superview, so the nearest match wins and a table four levels up is not
  // found. The cast also accepts classes derived from TableView, such as GVTableView.
  for (int level = 0; level < 3 && ancestor; ++level, ancestor = ancestor->superview()) {
    if (auto* table = dynamic_cast<TableView*>(ancestor)) return table;
  }
  return nullptr;
}

TableViewCell* GVTableView::getRelatedTableViewCell(const View& view) {
  View* ancestor = view.superview();
  // The same three-level limit applies here; a cell further up gives null.
  for (int level = 0; level < 3 && ancestor; ++level, ancestor = ancestor->superview()) {
    if (auto* cell = dynamic_cast<TableViewCell*>(ancestor)) return cell;
  }
  return nullptr;
}
