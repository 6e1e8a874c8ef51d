#pragma once
// UserViewController ("我"): the me page of the main screen's tab bar. It shows who is signed in
// (head picture and "name(uin)", or the messaging-app account's picture and nick name, or the
// sign-in prompt), offers sign-in ("Dunami登录" through the messaging app when it is installed,
// "KX登录") and sign-out of both accounts ("退出登录") in an action sheet, follows a messaging-app
// sign-in with a progress toast, and leads to the favourites, the offline maps and the settings.
// A staff account (employee tag 1) gets a section for the company shuttle: the chosen line (the
// companies screen behind it) and, once a line is chosen, the switch of its live display; the
// shuttle feature plugs in how (setShuttleHooks). Location sharing ("位置共享") opens through its opener. The screens of the rows come from their features through builders set at launch; a
// row without one logs that its screen is missing. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "account/login/kx_login_delegate.hpp"
#include "account/login/kx_login_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/switch_control.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "widgets/gv_action_sheet.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

// No object: the badge chains' marks may have changed; the me page, the discover page, settings
// and the main screen's tabs redraw their "new" marks.
inline constexpr std::string_view GVBadgeChainVisibilityDidUpdateNotification =
    "GVBadgeChainVisibilityDidUpdateNotification";
// No object: the shuttle choice or its display changed (the shuttle screens post it).
inline constexpr std::string_view KUpdateZGShuttleNotification = "KUpdateZGShuttleNotification";

class UserViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public KXLoginDelegate,
                           public DunamiSDKManagerDelegate,
                           public GVActionSheetDelegate {
 public:
  enum class Row { Account, Favorites, LocationShare, OfflineMaps, Settings, Shuttle, ShuttleRealTime };
  using ScreenBuilder = std::function<std::shared_ptr<platform::ViewController>()>;
  static void setScreenBuilder(Row row, ScreenBuilder builder);
  // The location-share row: the main screen presents the session list (the feature plugs it in).
  static void setLocationShareOpener(std::function<void()> opener);
  // The page's own navigation controller, or else the application's root one (a tab screen has none).
  using RootNavigation = std::function<platform::NavigationController*()>;
  static void setRootNavigation(RootNavigation provider);
  // What the shuttle section asks of the shuttle feature.
  struct ShuttleHooks {
    std::function<std::string()> chosenLineName;  // empty: none chosen
    std::function<bool()> showRealTime;
    std::function<void(bool on)> setShowRealTime;  // the switch: the display, then the line saved
    // Asks for the companies; `done` hears whether they arrived.
    std::function<void(std::function<void(bool arrived)> done)> requestCompanies;
    std::function<std::shared_ptr<platform::ViewController>()> companyScreen;
    std::function<void()> exit;    // a staff account signed out
    std::function<void()> resume;  // a staff account signed in while a line is chosen
  };
  static void setShuttleHooks(ShuttleHooks hooks);
  // The new-item marks of the account, offline-maps and settings rows (each the row's subview with
  // tag 9) follow the app shell's badge chains through these; a row's tap opens its badge.
  struct BadgeHooks {
    std::function<bool(int badgeId)> hidden;
    std::function<void(int badgeId)> tap;
  };
  static void setBadgeHooks(BadgeHooks hooks);
  static constexpr int kAccountBadge = 12, kOfflineMapsBadge = 2, kSettingsBadge = 1, kBadgeTag = 9;
  // The row's mark; null for a row without one or before the page loaded.
  platform::View* badgeOfRow(Row row) const;
  // The staff section shows (a staff account signed in and the hooks plugged in).
  bool showsShuttleSection() const;
  platform::Label* shuttleNameLabel() const { return zgshuttleNameLable_.get(); }
  platform::Switch* showRealTimeShuttleSwitch() const { return zgshowRealTimeShuttleSwitch_.get(); }
  void switchShowRealTimeZGShuttle();
  void shuttleCityCallBack(bool arrived);
  platform::NavigationController* hostNavigation() const;

  explicit UserViewController(std::shared_ptr<KXLoginManager> manager = nullptr,
                              std::shared_ptr<DunamiSDKManager> dunami = nullptr);
  ~UserViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void updateUI();
  void handleLoginEvent();
  void doKXLogin();
  void selectRow(Row row);

  int numberOfSectionsInTableView(platform::TableView& table) override;
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                         const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  void KXLoginDidCancel() override {}
  void KXLoginDidFinish() override;
  void gvActionSheetClickedButtonAtIndex(GVActionSheet& sheet, int32_t buttonIndex) override;
  void notifyPeloryLoginState(DunamiSDKManager& manager, int state) override;
  // Hides and drops the messaging-app sign-in's progress toast.
  void canclePeloryLoading();
  const std::shared_ptr<GVToastView>& peloryLoadingToastView() const { return peloryLoadingToastView_; }

  platform::TableView* tableView() const { return tableView_.get(); }
  platform::Label* fullNameLabel() const { return fullNameLabel_.get(); }
  platform::Label* loginLabelUp() const { return loginLabelUp_.get(); }
  platform::ImageView* faceImageView() const { return faceImageView_.get(); }
  const std::shared_ptr<GVActionSheet>& actionSheet() const { return actionSheet_; }
  static Row rowAt(const platform::IndexPath& path);
  // The row at a path when the shuttle section (section 1) shows.
  Row rowAtPath(const platform::IndexPath& path) const;

 private:
  static RootNavigation& rootNavigation();
  bool someoneSignedIn() const;
  void push(Row row, const char* what);
  // user_view_badges.cpp
  void addBadge(Row row, platform::TableViewCell& cell);
  void updateBadges();
  void tapOnBadge(Row row);

  void loginPelory();

  std::shared_ptr<KXLoginManager> manager_;
  std::shared_ptr<DunamiSDKManager> dunami_;
  std::shared_ptr<GVToastView> peloryLoadingToastView_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::ImageView> facePlaceholderView_, faceImageView_;
  std::shared_ptr<platform::Label> fullNameLabel_, loginLabelUp_, loginLabelDown_;
  std::shared_ptr<GVActionSheet> actionSheet_;
  GVNavigationBar* navigationBar_ = nullptr;
  std::shared_ptr<platform::Label> zgshuttleNameLable_;
  std::shared_ptr<platform::Switch> zgshowRealTimeShuttleSwitch_;
  platform::ObserverToken shuttleChanged_;
  platform::ObserverToken loginFinished_;
  platform::ObserverToken badgesChanged_;
  std::map<Row, std::shared_ptr<platform::View>> badges_;
};
