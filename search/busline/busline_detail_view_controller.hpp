#pragma once
// BuslineDetailViewController ("线路详情"): the selected bus or metro line with its stations:
// name, from-to text, length and fare, first and last departures, and one numbered row per
// station, the focused one coloured. A station row focuses that stop on the map; the map button
// shows the whole line; the reverse button swaps to the opposite direction. The screen follows the
// selected line while it lives. Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/notification_center.hpp"
#include "platform/graphics/color.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/busline/busls_data_manager.hpp"
#include "widgets/gv_navigation_bar.hpp"

class BuslineDetailViewController;

// Builds the views of "BuslineDetailViewLayout" and fills the screen's outlets (null owner: the
// views alone).
std::shared_ptr<platform::View> buslineDetailViewLayout(BuslineDetailViewController* owner);

class BuslineDetailViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate {
 public:
  static constexpr const char* kLayout = "BuslineDetailViewLayout";
  // The station row's layout; its views are found by tag.
  static constexpr const char* kCellLayout = "BuslineDetailViewCell";
  static constexpr const char* kTitle = "线路详情";
  // The name of the focused station and of the others.
  static constexpr platform::Color kFocusColor = platform::Color::rgb255(24, 108, 178);
  static constexpr platform::Color kTextColor = platform::Color::rgb255(50, 52, 54);
  static constexpr const char* kCellIdentifier = "BusStationCell";
  static constexpr const char* kNoTime = "--:--";
  static constexpr double kRowHeight = 60;
  static constexpr int kNumberTag = 1, kNameTag = 2, kBadgeTag = 3;

  explicit BuslineDetailViewController(std::shared_ptr<BuslsDataManager> manager = nullptr);

  const std::string& uid() const { return uid_; }
  void setUid(std::string uid) { uid_ = std::move(uid); }

  void viewDidLoad() override;
  // Turns as the application allows.
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  void refreshInfoView();
  static void updateStyleOfCell(platform::TableViewCell& cell, bool focus);
  void handleMapButton();
  void handleReverseButton();
  void handleBackButton();

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  platform::Label* nameLabel() const { return nameLabel_.get(); }
  platform::Label* fromToLabel() const { return fromToLabel_.get(); }
  platform::Label* timeLabel() const { return timeLabel_.get(); }
  platform::Label* startTime() const { return startTime_.get(); }
  platform::Label* endTime() const { return endTime_.get(); }
  platform::Button* reverseLineButton() const { return reverseLineButton_.get(); }
  platform::Button* mapButton() const { return mapButton_.get(); }
  platform::TableView* lineStopTableView() const { return lineStopTableView_.get(); }

 private:
  friend std::shared_ptr<platform::View> buslineDetailViewLayout(BuslineDetailViewController* owner);
  void returnToMap();

  std::shared_ptr<BuslsDataManager> manager_;
  std::string uid_;
  std::shared_ptr<platform::Label> nameLabel_, fromToLabel_, timeLabel_, startTime_, endTime_;
  std::shared_ptr<platform::Button> reverseLineButton_, mapButton_;
  std::shared_ptr<platform::TableView> lineStopTableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  platform::ObserverToken lineObserver_;
};
