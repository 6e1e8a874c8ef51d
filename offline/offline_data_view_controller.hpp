#pragma once
// OfflineDataViewController: the offline city list ("下载"). Two pages under one bar: all
// cities by province (collapsible sections, a search box, the map's current city on top), and the
// download manager (cities installed, downloading or paused). Its buttons and sheets download,
// pause, resume, cancel, update and delete city packages through OfflineMapDataManager, whose
// view delegate it is while it exists, so progress shows live.
//
// Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "offline/city_data.hpp"
#include "offline/offline_notifications.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_segmented_control.hpp"

class OfflineMapDataManager;
class OfflineSectionHeaderController;
class OfflineDataViewController;

std::shared_ptr<platform::View> offlineDataViewLayout(OfflineDataViewController* owner);

class OfflineDataViewController : public platform::ViewController,
                                  public OfflineDownloadDelegate,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::ActionSheetDelegate,
                                  public platform::AlertViewDelegate,
                                  public platform::TextFieldDelegate {
 public:
  // Tags of the row's views.
  static constexpr int kNameTag = 10, kSizeTag = 11, kProgressTag = 13, kButtonTag = 14, kPercentTag = 15,
                       kIndicatorTag = 16;
  static constexpr int kErrorAlertTag = 9;
  // The layout (and reuse identifier) of the rows.
  static constexpr std::string_view kCellLayout = "OfflineDataCell";
  static constexpr double kRowHeight = 60;
  // The layout of the screen's own views (offlineDataViewLayout fills the outlets).
  static constexpr std::string_view kViewLayout = "OfflineDataViewLayout";
  static constexpr double kWidth = 320, kSearchHeight = 44, kCurrentCityBlockHeight = 100;

  // What the neighbours provide: the map's current city name, opening a city on the map (the map
  // tab, the city's centre), a statistics status.
  struct Environment {
    std::function<std::optional<std::string>()> currentCityName;
    std::function<void(const std::string& name)> openCityOnMap;
    std::function<void(std::string_view key, bool status)> accumulateStatus;
  };
  static void setEnvironment(Environment environment);

  OfflineDataViewController();
  explicit OfflineDataViewController(std::shared_ptr<OfflineMapDataManager> manager);
  ~OfflineDataViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void handleBackButton();
  void clickSegment(int index);
  void loadFromManager();
  void clickDownload(platform::Button& button);
  void searchBarTextDidChange(const std::string& text);
  void handleTapSectionHeader(int section);
  void updateCityCell(const std::shared_ptr<CityData>& city);
  // Deletes the download manager's row (the delete gesture's action).
  void deleteRow(int row);

  static std::string formatCityDataSize(const CityData* city);
  // Whether a record matches the search text (name as typed, or spelling without tones or the
  // short spelling, against the text in lower case without spaces).
  static bool cityMatches(const CityData& city, const std::string& text);

  // For tests and the session.
  const std::vector<std::shared_ptr<CityData>>& downloadedCityList() const { return downloadedCityList_; }
  const std::optional<std::vector<std::shared_ptr<CityData>>>& filteredCityList() const { return filteredCityList_; }
  platform::TableView* cityListView() const { return cityListView_.get(); }
  platform::TableView* downloadedListView() const { return downloadedListView_.get(); }
  platform::TableView* cityListHeaderView() const { return cityListHeaderView_.get(); }
  platform::TextField* searchBar() const { return searchBar_.get(); }
  GVSegmentedControl* segmentedControl() const { return segmented_.get(); }
  platform::ActionSheet* currentActionSheet() const { return currentActionSheet_.get(); }
  platform::AlertView* errorAlert() const { return errorMessageAlertView_.get(); }
  int expandedSection() const { return expandedSection_; }
  const std::shared_ptr<CityData>& currentCity() const { return currentCity_; }
  // The visible cell of a record in a table, or null.
  platform::TableViewCell* visibleCellOf(platform::TableView& table, const CityData& city) const;
  // Shows the record's action sheet, as selecting its row does.
  void showActionSheetFor(const std::shared_ptr<CityData>& city);

  // OfflineDownloadDelegate (the manager's reports).
  void refreshUI(const std::shared_ptr<CityData>& city) override;
  void onWarningNetSpeedIsSlowly() override;
  void onStartReceive(const std::shared_ptr<CityData>& city) override;
  void onReceiveData(const std::shared_ptr<CityData>& city, platform::ByteView data) override;
  void onFinishedReceive(const OfflineFinishedSender& sender, int32_t totalLength) override;
  void onReceiveError(const std::shared_ptr<CityData>& city, const std::optional<platform::Error>& error) override;

  // Tables.
  int numberOfSectionsInTableView(platform::TableView& tableView) override;
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return kRowHeight;
  }
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& tableView, int section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  bool respondsToCommitEditingStyle() const override { return true; }
  void tableViewCommitEditingStyle(platform::TableView& tableView, platform::TableViewCellEditingStyle style,
                                   const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& actionSheet, int buttonIndex) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
  bool textFieldShouldBeginEditing(platform::TextField& field) override;

 private:
  // Builds the views of "OfflineDataViewLayout" and fills the outlets (offline_list_layouts.cpp).
  friend std::shared_ptr<platform::View> offlineDataViewLayout(OfflineDataViewController* owner);
  std::shared_ptr<CityData> recordAt(platform::TableView& tableView, const platform::IndexPath& indexPath) const;
  void configCell(platform::TableViewCell& cell, const CityData& city);
  std::shared_ptr<platform::TableViewCell> makeCell();
  void reloadTables();
  void afterAction(const std::shared_ptr<CityData>& city);
  void showCurrentCityBlock(bool shown);
  void openCityOnMap(const std::shared_ptr<CityData>& city);
  void deleteActiveCity();

  std::shared_ptr<OfflineMapDataManager> manager_;
  std::shared_ptr<platform::View> searchBarContainer_;
  std::shared_ptr<platform::TextField> searchBar_;
  std::shared_ptr<platform::TableView> cityListHeaderView_;
  std::shared_ptr<platform::TableView> cityListView_;
  std::shared_ptr<platform::TableView> downloadedListView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<GVSegmentedControl> segmented_;
  std::vector<std::shared_ptr<CityData>> downloadedCityList_;
  std::optional<std::vector<std::shared_ptr<CityData>>> filteredCityList_;
  std::shared_ptr<CityData> currentCity_;
  std::shared_ptr<CityData> activeCity_;
  int expandedSection_ = 0;
  bool alertViewIsShowed_ = false;
  std::shared_ptr<platform::AlertView> errorMessageAlertView_;
  std::shared_ptr<platform::ActionSheet> currentActionSheet_;
  platform::ObserverToken searchObserver_;
  // The province headers on screen, by section.
  std::map<int, std::shared_ptr<OfflineSectionHeaderController>> sectionHeaders_;
};
