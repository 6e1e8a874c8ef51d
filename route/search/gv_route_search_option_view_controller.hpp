/*
 * Declares a preference page and the single call through which it reports the choices. The caller
 * gives it the present values with setOption and a listener with setDelegate, then shows it. One
 * object serves as data source and delegate of both tables, and tells them apart by address.
 */
#pragma once
// GVRouteSearchOptionViewController: the page of route preferences: one of six bus preferences
// (a choice closes the page), or one of two car preferences and the switches "不走高速" and
// "避开收费路段". It stores nothing: leaving hands the state to the delegate (not retained).
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class GVRouteSearchOptionDelegate {
 public:
  virtual ~GVRouteSearchOptionDelegate() = default;
  // The two flags sit side by side with the same type, so swapping them compiles silently. The
  // search screen takes feeState as "避开收费路段" and freeState as "不走高速".
  virtual void getOption(int option, bool feeState, bool freeState) = 0;
};

class GVRouteSearchOptionViewController : public platform::ViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate {
 public:
  static const std::vector<std::string>& busOptions();
  static const std::vector<std::string>& carOptions();

  GVRouteSearchOptionViewController() : ViewController("GVRouteSearchOption") {}

  // The search screen passes type 1 for bus and 2 for car. The flag order is the same as in
  // getOption: fee first, then free.
  void setOption(int type, int currentSel, bool feeState, bool freeState);
  void setDelegate(const std::shared_ptr<GVRouteSearchOptionDelegate>& delegate) { delegate_ = delegate; }
  int optionType() const { return optionType_; }
  int curOpt() const { return curOpt_; }
  bool freeWayState() const { return freeWayState_; }
  bool feeState() const { return feeState_; }
  platform::TableView* busOptTable() const { return busOptTable_; }
  platform::TableView* carOptTable() const { return carOptTable_; }
  GVNavigationBar* navigationBar() const { return navigationBar_; }

  void viewDidLoad() override;
  void handleBack();

  int numberOfSectionsInTableView(platform::TableView& table) override;
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return 60;
  }
  // Section 0 sits flush with the top; later sections get a gap of 10.
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int section) override {
    return section == 0 ? 0.0 : 10.0;
  }
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, int) override {
    return std::make_shared<platform::View>();
  }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  void setView();
  // Compares addresses, so a table other than busOptTable_ counts as the car table, and so does
  // every table while busOptTable_ is still null.
  bool isBus(const platform::TableView& table) const { return &table == busOptTable_; }

  int optionType_ = 0;
  int curOpt_ = -1;
  bool freeWayState_ = false;
  bool feeState_ = false;
  std::weak_ptr<GVRouteSearchOptionDelegate> delegate_;
  // Plain pointers that own nothing. They start null, so the accessors above can return null.
  GVNavigationBar* navigationBar_ = nullptr;
  platform::TableView* busOptTable_ = nullptr;
  platform::TableView* carOptTable_ = nullptr;
};
