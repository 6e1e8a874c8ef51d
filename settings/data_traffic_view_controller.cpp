/*
 * Shows traffic counters in a fixed table and clears them after a confirmation. loadView builds
 * the cells and the table, and viewDidLoad then fills the cells, connects the table and adds the
 * bar, so it relies on what loadView created. The numbers stay with OfflineMapDataManager;
 * updateCells copies its texts into the labels. A reset runs from the bar button to the sheet, and
 * from the sheet's answer to the manager and back to the labels.
 */
#include "settings/data_traffic_view_controller.hpp"

#include "core/ui/orientation_policy.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "settings/settings_cells.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

// The sheet is shared and may outlive the page, so its delegate is cleared before the page goes.
DataTrafficViewController::~DataTrafficViewController() {
  if (resetSheet_) resetSheet_->setDelegate({});
}

void DataTrafficViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(settingsui::pageColour());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(root);
  // The order is shared with the values in updateCells and with the cell accessors in the header;
  // a change here must be made in those places too.
  const char* captions[] = {"本月使用流量", "本月节省流量", "累计使用流量", "累计节省流量"};
  for (int i = 0; i < 4; ++i) {
    cells_[i] = settingsui::captionedRow(captions[i]);
    settingsui::addValueLabel(*cells_[i], kValueLabelTag);
  }
  const double top = settingsui::contentTop();
  tableView_ = std::make_shared<GVTableView>(Rect(0, top, 320, root->bounds().height() - top), TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(std::nullopt);
  root->addSubview(tableView_);
}

void DataTrafficViewController::viewDidLoad() {
  updateCells();
  settingsui::formatCellsBackground({cells_[0], cells_[1], cells_[2], cells_[3]});
  // shared_from_this needs a page owned by a shared_ptr. The page owns the table, so the table
  // gets weak pointers back; strong ones would keep both alive.
  const auto self = std::static_pointer_cast<DataTrafficViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("设置", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setRightBarButtonItem("重置", this, [this](Control&, const Event*) { handleResetButton(); });
  navigationBar_->setTitle("流量统计");
  // The phone's grouped tables leave room above the first group that iOS 7 pulls up by 20 points;
  // ours start the first group at the top, so there is nothing to pull up.
}

bool DataTrafficViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// Needs the cells from loadView. A cell without a Label under the tag is skipped.
void DataTrafficViewController::updateCells() {
  const auto offline = OfflineMapDataManager::defaultManager();
  const std::string values[] = {offline->usedDataTrafficInThisMonth(), offline->savedDataTrafficInThisMonth(),
                                offline->usedDataTraffic(), offline->savedDataTraffic()};
  for (int i = 0; i < 4; ++i) {
    if (auto* label = dynamic_cast<Label*>(cells_[i]->viewWithTag(kValueLabelTag))) label->setText(values[i]);
  }
}

std::shared_ptr<TableViewCell> DataTrafficViewController::tableViewCellForRowAtIndexPath(TableView&,
                                                                                         const IndexPath& indexPath) {
  // The clamp keeps the index inside the array: row 7 gives the last cell, row -1 the first.
  return cells_[std::clamp(indexPath.row, 0, 3)];
}

void DataTrafficViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
}

void DataTrafficViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Changes no counter itself; the reset waits for the sheet's answer.
void DataTrafficViewController::handleResetButton() {
  UserOpDataManager::accumulate("I_MR_DC_C");
  resetSheet_ = std::make_shared<ActionSheet>(
      "", std::static_pointer_cast<DataTrafficViewController>(shared_from_this()), std::string("取消"),
      std::string("重置流量统计数据"));
  resetSheet_->showInView(*view());
}

void DataTrafficViewController::actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
  // Any button but the destructive one, cancel included, leaves the counters alone.
  if (buttonIndex != actionSheet.destructiveButtonIndex()) return;
  // The reset comes first because updateCells reads the texts back from the manager.
  OfflineMapDataManager::defaultManager()->resetDataTraffic();
  updateCells();
  tableView_->reloadData();
}
