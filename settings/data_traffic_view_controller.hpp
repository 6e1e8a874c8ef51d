/*
 * Declares a table page that is data source and delegate of its own table and delegate of its
 * confirmation sheet. The cells are made once and kept, so a refresh rewrites their labels instead
 * of building rows. The sheet is kept too, because its answer arrives later through
 * actionSheetClickedButtonAtIndex.
 */
#pragma once
// DataTrafficViewController: the page "流量统计". Four rows show the offline-map manager's
// counters (cellular traffic used this month and in total, traffic the offline data saved this
// month and in total); "重置" asks, then sets all four to zero.
//
// Main thread only.
#include <memory>

#include "platform/ui/action_sheet.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class DataTrafficViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::ActionSheetDelegate {
 public:
  // Tag given to the value label when a cell is built; updateCells finds the label again by it.
  static constexpr int kValueLabelTag = 1;

  ~DataTrafficViewController() override;
  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // Call only after loadView, since it dereferences the cells.
  void updateCells();
  void handleBackButton();
  void handleResetButton();

  // These accessors lend pointers the page still owns; they are null until loadView has run.
  platform::TableViewCell* cellWithUsedDataTrafficInThisMonth() const { return cells_[0].get(); }
  platform::TableViewCell* cellWithSavedDataTrafficInThisMonth() const { return cells_[1].get(); }
  platform::TableViewCell* cellWithUsedDataTraffic() const { return cells_[2].get(); }
  platform::TableViewCell* cellWithSavedDataTraffic() const { return cells_[3].get(); }
  // Null until the first tap on the reset button, then the latest sheet, even after it was
  // answered.
  platform::ActionSheet* resetSheet() const { return resetSheet_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }

  // Must match the length of cells_, which the data source indexes by row.
  int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 4; }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return false; }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& actionSheet, int buttonIndex) override;

 private:
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  // Used this month, saved this month, used in total, saved in total.
  std::shared_ptr<platform::TableViewCell> cells_[4];
  std::shared_ptr<platform::ActionSheet> resetSheet_;
};
