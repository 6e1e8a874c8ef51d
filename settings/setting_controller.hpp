#pragma once
// SettingController: the settings screen ("设置"). Three groups of rows: the map switches
// (follow the user again on return, left-hand layout, keep the screen on); clear cache and data
// traffic; feedback, featured apps and About. Each switch writes its key at once and tells its
// reader (setting_keys.hpp). A shake while the screen is on top opens the advanced sheet of
// landscape, simulated navigation and GPS track recording.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/switch_control.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class SettingController : public platform::ViewController,
                          public platform::TableViewDataSource,
                          public platform::TableViewDelegate,
                          public platform::ActionSheetDelegate {
 public:
  // Badge ids: the settings entry of the me page, and the About row.
  static constexpr int kBadgeSettingEntry = 1;
  static constexpr int kBadgeAbout = 4;
  // View tags inside the rows: the data-traffic label, the About row's "new" badge.
  static constexpr int kDataTrafficLabelTag = 1;
  static constexpr int kAboutBadgeTag = 12;

  SettingController();
  ~SettingController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  // Its own navigation controller, or the application's root one in a tab.
  platform::NavigationController* navigationController() const override;

  // Shake: the advanced sheet, only while the screen is on top.
  bool canBecomeFirstResponder() const override { return true; }
  void motionEnded(platform::EventSubtype motion, const platform::Event* event) override;

  void switchAutoLocate(platform::Switch& sender);
  void switchKeepScreenAlive(platform::Switch& sender);
  void switchUseLeftHand(platform::Switch& sender);
  void switchShowMapZoom(platform::Switch& sender);
  void handleBackButton();
  void refresh();
  void updateBadgeVisibility();
  void showBackButtonWhenPushed();

  // Rows and switches, for tests.
  platform::TableView* tableView() const { return tableView_.get(); }
  const std::vector<std::vector<std::shared_ptr<platform::TableViewCell>>>& tableItems() const { return tableItems_; }
  platform::TableViewCell* clearCacheCell() const { return clearCacheOfStreetViewCell_.get(); }
  platform::TableViewCell* dataCounterCell() const { return dataCounterCell_.get(); }
  platform::TableViewCell* feedbackCell() const { return feedbackCell_.get(); }
  platform::TableViewCell* recommendationCell() const { return recommendationCell_.get(); }
  platform::TableViewCell* aboutCell() const { return aboutCell_.get(); }
  platform::Switch* autoLocateSwitch() const { return autoLocateSwitch_.get(); }
  platform::Switch* keepScreenAliveSwitch() const { return keepScreenAliveSwitch_.get(); }
  platform::Switch* useLeftHandSwitch() const { return useLeftHand_.get(); }
  platform::Switch* showMapZoomSwitch() const { return showMapZoomSwitch_.get(); }
  platform::ActionSheet* advancedSheet() const { return advancedSheet_.get(); }

  // TableViewDataSource / TableViewDelegate.
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return false; }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  // ActionSheetDelegate.
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& actionSheet, int buttonIndex) override;

 private:
  void loadTableItems();
  std::shared_ptr<platform::TableViewCell> makeRow(const std::string& caption);
  std::shared_ptr<platform::Switch> addSwitch(platform::TableViewCell& cell,
                                                     void (SettingController::*action)(platform::Switch&));
  void pushPage(std::shared_ptr<platform::ViewController> page);

  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::Switch> autoLocateSwitch_, keepScreenAliveSwitch_, useLeftHand_, showMapZoomSwitch_;
  std::shared_ptr<platform::TableViewCell> autoLocateCell_, useLeftHandCell_, keepScreenAliveCell_,
      clearCacheOfStreetViewCell_, dataCounterCell_, feedbackCell_, recommendationCell_, aboutCell_,
      mapZoomCell_;
  std::vector<std::vector<std::shared_ptr<platform::TableViewCell>>> tableItems_;
  std::shared_ptr<platform::ActionSheet> advancedSheet_;
  bool onScreen_ = false;
  platform::ObserverToken badgeObserver_;
};
