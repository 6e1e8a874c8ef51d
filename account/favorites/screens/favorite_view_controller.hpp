#pragma once
// FavoriteViewController ("收藏夹"): the favourite places and routes, newest first, under a
// segmented control ("地点" / "路线"); edit mode with rename buttons, deletion, a place opened on
// the map (its star selected), and for places a sync bar at the bottom: the last sync time or an
// introduction, "同步" / "取消", the result "共同步%@个地点", and "网络故障，请稍后重试！" on a
// failure. A sync without a signed-in account offers the sign-in choice ("Dunami登录" through the
// messaging app when it is installed, "KX登录"); a messaging-app sign-in shows its progress and
// starts the sync under that account once its map user server session is there. Main thread only.
#include <memory>
#include <string_view>

#include "account/favorites/favorite_data_manager.hpp"
#include "account/favorites/screens/favorite_add_to_controller.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "widgets/gv_action_sheet.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_segmented_control.hpp"
#include "widgets/gv_toast_view.hpp"

// A number: the main screen's tab to switch to (100 means the map). The favourites post it and
// the shell, the line and shuttle screens, street view and settings post or observe it too.
inline constexpr std::string_view GVSwitchTablebarNotification = "GVSwitchTablebarNotification";

class FavoriteViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public FavoriteSynchronizeDelegate,
                               public FavoriteAddToDelegate,
                               public DunamiSDKManagerDelegate,
                               public GVActionSheetDelegate {
 public:
  static constexpr double kRowHeight = 61;
  static constexpr double kSyncBarHeight = 50;
  static constexpr const char* kGetRouteFromFavoriteKey = "GetRouteFromFavorite";
  enum Status { Normal, Syncing, Canceling, Success };

  // Whether the messenger account is signed in (the login manager's display name is not "未登录").
  using SignedIn = std::function<bool()>;
  static void setSignedInProbe(SignedIn probe);
  // Opens a favourite route on the map (the route screens), or nothing in a build without them.
  using RouteOpener = std::function<void(const std::shared_ptr<JsonRoute>& route)>;
  static void setRouteOpener(RouteOpener opener);

  explicit FavoriteViewController(std::shared_ptr<FavoriteDataManager> manager = nullptr,
                                  std::shared_ptr<DunamiSDKManager> dunami = nullptr);
  ~FavoriteViewController() override;

  void setNeedsDismiss(bool dismiss) { needsDismiss_ = dismiss; }
  bool needsDismiss() const { return needsDismiss_; }
  int category() const { return category_; }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  void handleSegmentChanged(int index);
  void handleEditButton();
  void handleSyncButton();
  void handleLoginEvent();
  void openRowOnMap(int row);
  void renameRow(int row);
  void deleteRow(int row);

  // Table.
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return kRowHeight;
  }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  bool respondsToCommitEditingStyle() const override { return true; }
  void tableViewCommitEditingStyle(platform::TableView& table, platform::TableViewCellEditingStyle style,
                                   const platform::IndexPath& path) override;

  // The sync's progress.
  void favoriteSynchronizeDidBegin() override;
  void favoriteSynchronizeDidFinished(const platform::Value& result) override;
  void favoriteSynchronizeDidFailWithError(const platform::Error& error) override;
  void favoriteSynchronizeDidCancel() override;
  void favoriteAddToFinished(FavoriteAddToController& controller) override;
  void gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) override;
  void notifyPeloryLoginState(DunamiSDKManager& manager, int state) override;

  // For tests and the session.
  Status status() const { return status_; }
  platform::TableView* favoriteTableView() const { return favoriteTableView_.get(); }
  platform::Button* buttonSync() const { return buttonSync_.get(); }
  platform::Label* labelSyncResult() const { return labelSyncResult_.get(); }
  platform::Label* labelLastSyncTime() const { return labelLastSyncTime_.get(); }
  platform::View* statusView() const { return statusView_.get(); }
  platform::View* noneResultView() const { return noneResultView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_; }
  GVSegmentedControl* segmentedControl() const { return segments_; }
  const std::shared_ptr<GVActionSheet>& signInSheet() const { return signInSheet_; }
  const std::string& lastToast() const { return lastToast_; }
  const std::shared_ptr<GVToastView>& peloryLoadingToastView() const { return peloryLoadingToastView_; }

 private:
  int rowCount() const;
  void showNormalStatus();
  void showStatus(Status status);
  void goBack();
  void toast(const std::string& text, double seconds);
  platform::Button* editButton() const;

  void canclePeloryLoading();

  std::shared_ptr<FavoriteDataManager> manager_;
  std::shared_ptr<DunamiSDKManager> dunami_;
  std::shared_ptr<GVToastView> peloryLoadingToastView_;
  int category_ = 0;
  bool isEditing_ = false;
  bool needsDismiss_ = false;
  Status status_ = Normal;
  GVNavigationBar* navigationBar_ = nullptr;
  GVSegmentedControl* segments_ = nullptr;
  std::shared_ptr<platform::TableView> favoriteTableView_;
  std::shared_ptr<platform::View> statusView_;
  std::shared_ptr<platform::Button> buttonSync_;
  std::shared_ptr<platform::Label> labelSyncResult_;
  std::shared_ptr<platform::Label> labelLastSyncTime_;
  std::shared_ptr<platform::ActivityIndicatorView> waitingView_;
  std::shared_ptr<platform::View> noneResultView_;
  std::shared_ptr<GVActionSheet> signInSheet_;
  std::string lastToast_;
};
