#pragma once
// The shared styling of table cells: normal and pressed background images by a name prefix
// ("list43" → "list43.png" and "list43_press.png"), and the group rule that gives a run of cells
// top, middle, bottom or single-cell backgrounds ("info_button_list_up" … "_sol"; the
// "info_button_list7" family on the iOS 7 look). Every cell method clears the labels'
// backgrounds, colours them from GVColor and gives the cell new background views. Also finds
// the table or cell around a view. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/image.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"

class GVTableView : public platform::TableView {
 public:
  using TableView::TableView;
  using Cells = std::vector<std::shared_ptr<platform::TableViewCell>>;

  static void formatCellBackground(platform::TableViewCell& cell, platform::ImageRef image,
                                   platform::ImageRef highlightedImage);
  static void formatCellBackground(platform::TableViewCell& cell, std::string_view imagePrefix);
  static void formatCellNOSelectBackground(platform::TableViewCell& cell, std::string_view imagePrefix);
  static void formatStretchableCellBackground(platform::TableViewCell& cell, std::string_view imagePrefix);
  static void formatStretchableCellNOSelectBackground(platform::TableViewCell& cell, std::string_view imagePrefix);
  static void formatCell43Background(platform::TableViewCell& cell);
  static void formatCell43SubBackground(platform::TableViewCell& cell);
  static void formatCell60Background(platform::TableViewCell& cell);
  static void formatCell60NOSelectBackground(platform::TableViewCell& cell);
  static void formatCell60SubBackground(platform::TableViewCell& cell);
  static void formatCell60SubNOSelectBackground(platform::TableViewCell& cell);
  static void formatCell90Background(platform::TableViewCell& cell);
  // One position of a group; a null prefix takes the default group prefix.
  static void formatCellBackgroundUp(platform::TableViewCell& cell, std::optional<std::string_view> prefix);
  static void formatCellBackgroundMid(platform::TableViewCell& cell, std::optional<std::string_view> prefix);
  static void formatCellBackgroundDown(platform::TableViewCell& cell, std::optional<std::string_view> prefix);
  // The group rule: one cell "_sol"; else "_up", "_mid" for those between, "_down".
  static void formatCellsBackground(const Cells& cells, std::optional<std::string_view> prefix);
  static void formatCellsBackground(const Cells& cells) { formatCellsBackground(cells, std::nullopt); }
  static void formatCellBackground(const std::shared_ptr<platform::TableViewCell>& cell);
  static void formatStretchableButton(platform::Button& button);

  // The table (or cell) among the view's superview and the two above it, else null.
  static platform::TableView* getRelatedTableView(const platform::View& view);
  static platform::TableViewCell* getRelatedTableViewCell(const platform::View& view);

  // "info_button_list7" on the iOS 7 look, else "info_button_list".
  static std::string defaultGroupPrefix(bool iOS7);
  // The endings the group rule gives `count` cells, in order.
  static std::vector<std::string_view> groupEndings(size_t count);
};
