/*
 * Fills a table cell from the action at the row's index and runs that action when the row is
 * tapped. Cells are taken from the table's reuse pool, so title, colour and accessory are set
 * again for each valid row. Both methods check the index against the list before reading it.
 */
#include "app/launcher/demo/demo_action_list.hpp"

#include "platform/ui/table_view_cell.hpp"

using namespace platform;

namespace {
constexpr const char* kCellIdentifier = "DemoActionCell";
}

std::shared_ptr<TableViewCell> DemoActionList::tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                             const IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(actions_.size())) return cell;
  const Action& action = actions_[static_cast<size_t>(indexPath.row)];
  cell->textLabel().setText(action.title);
  cell->textLabel().setTextColor(Color::rgb255(0, 122, 255));
  cell->setAccessoryType(action.opensScreen ? TableViewCellAccessoryDisclosureIndicator : TableViewCellAccessoryNone);
  return cell;
}

void DemoActionList::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(actions_.size())) return;
  // A copy: the action may change the list.
  const auto run = actions_[static_cast<size_t>(indexPath.row)].run;
  // An action added without a function still gets its row; a tap then only clears the selection.
  if (run) run();
}
