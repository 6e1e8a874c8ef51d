#pragma once
// LocationShareViewController: the list of location-share sessions. From here the user invites a
// contact of the address book ("找到TA": the person picker, then an invitation SMS in the
// composer), and opens, re-invites, stops or deletes sessions. A sharing session's row enters the
// share map; the others unfold to their two buttons ("重新邀请"/"断开共享", or "再次邀请"/"删除共享"
// for a closed one). Replies of the server arrive as GVLocationShareSourceChanged and become the
// alerts "位置共享" / "我知道了".
//
// Presented by the main screen or the me page inside a navigation controller with a hidden bar.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "account/locshare/location_share_data_manager.hpp"
#include "platform/contacts/people_picker_view_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/messaging/sms_composer_view_controller.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_toast_view.hpp"

// Set once the user closed the information banner.
inline constexpr std::string_view KKeyLocationShareBanner24Canceled = "KKeyLocationShareBanner24Canceled";

class LocationShareViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::PeoplePickerNavigationControllerDelegate,
                                    public platform::MessageComposeViewControllerDelegate,
                                    public platform::ActionSheetDelegate {
 public:
  static constexpr double kRowHeight = 44;
  // The row's status picture and its fold arrow.
  static constexpr double kStatusIconSize = 20;
  static constexpr double kArrowSize = 16;
  static constexpr double kUnfoldedRowHeight = 88;
  static constexpr double kBannerHeight = 32;
  static constexpr double kFindButtonHeight = 52;

  explicit LocationShareViewController(std::shared_ptr<LocationShareDataManager> manager = nullptr);
  ~LocationShareViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override;

  // ---- What the rows show: the friend's name in the text of the status, and the buttons.
  static std::string rowText(int status, const std::string& name);
  static std::pair<std::string, std::string> rowButtonTitles(int status);
  int nFocusIndex() const { return nFocusIndex_; }

  // ---- Actions.
  void handleFindFriendButton();
  void selectRow(int row);
  void clickInvite(int row);
  void clickStopOrDeleteShare(int row);
  void closeBanner();
  void back();
  void enterLocationShareVC();
  // The contact the picker handed over: checks it and sends the create request.
  void contactChosen(const platform::AddressBookPerson& person);
  void sendCreateShare(const std::string& name, const std::string& phone);

  platform::TableView* tableView() const { return tableView_.get(); }
  platform::Button* findFriendButton() const { return findFriendButton_.get(); }
  platform::View* bannerView() const { return labelView24Info_.get(); }
  platform::PeoplePickerViewController* peoplePicker() const { return peoplePicker_.get(); }
  platform::SMSComposerViewController* composer() const { return composer_.get(); }
  platform::ActionSheet* numberSheet() const { return numberSheet_.get(); }
  const std::shared_ptr<platform::AlertView>& lastAlert() const { return alert_; }
  GVToastView* toastView() const { return toastView_.get(); }
  const LocationShareSession& sessionOfSms() const { return sessionOfSms_; }

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void peoplePickerNavigationControllerDidCancel(platform::PeoplePickerViewController& picker) override;
  bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(platform::PeoplePickerViewController& picker,
                                                                         const platform::AddressBookPerson& person) override;
  void messageComposeViewControllerDidFinishWithResult(platform::SMSComposerViewController& controller,
                                                       platform::MessageComposeResult result) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;

 private:
  void observe();
  void tearDown();
  void reload();
  // What the rows show (each row's text and which row is unfolded), as of now.
  std::string rowsShown() const;
  void closePicker();
  void showWaitingToast(std::string text = "请稍候...");
  void hideToast();
  void showToast(const std::string& text, double seconds);
  void alert(const std::string& message);
  void composeSMS(const LocationShareSession& session);
  void handleSendSMS(const LocationShareSession& session);
  // The waiting toast of an invitation (4 s the first time in the process, 2 s afterwards), and
  // the composer 0.2 s later.
  void showInvitationToastThenCompose(const LocationShareSession& session);
  void handleSourceChanged(const platform::Value& report);
  void cancelPendingInvitation();
  platform::View& hostView();
  bool isSharing(const LocationShareSession& session) const;

  std::shared_ptr<LocationShareDataManager> manager_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::Button> findFriendButton_;
  std::shared_ptr<platform::View> labelView24Info_;
  std::shared_ptr<platform::PeoplePickerViewController> peoplePicker_;
  std::shared_ptr<platform::SMSComposerViewController> composer_;
  std::shared_ptr<platform::ActionSheet> numberSheet_;
  std::shared_ptr<platform::AlertView> alert_;
  std::shared_ptr<GVToastView> toastView_;
  std::string sheetName_;
  LocationShareSession sessionOfSms_;
  bool composerPending_ = false;
  int nFocusIndex_ = -1;
  std::string rowsLoaded_;  // rowsShown() at the last reload
  bool tornDown_ = false;
  std::vector<platform::ObserverToken> observers_;
  std::vector<platform::PerformHandle> delayed_;
};
