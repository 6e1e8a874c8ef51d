#pragma once
// TaxiSettings2ViewController ("个人设置"): the verified phone number with a button to change it
// through the phone verification page, and the finished orders of the local history, each with
// a button that calls its driver, and one that clears the whole history (also on the server,
// CMD_DEL_HISTORY_INFO, connection 252, whose answer is not used). The history is asked from the
// server once per run (CMD_GET_HISTORY_INFO, 251, 20 records) and replaces the local one only
// when the server sends records.
//
// The taxi screen keeps the page and pushes it again later. Main thread only.
#include <memory>
#include <string>

#include "core/gv_connection_item.hpp"
#include "core/gv_scoped_requester.hpp"
#include "platform/ui/activity_indicator_view.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/view_controller.hpp"
#include "taxi/forms/gv_taxi_login_delegate.hpp"
#include "taxi/protocol/gv_taxi_items.hpp"

class GVNavigationBar;
class TaxiLoginViewController;

class TaxiSettings2ViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::AlertViewDelegate,
                                    public GVConnectionItemDelegate,
                                    public GVTaxiLoginDelegate {
 public:
  static constexpr int kGetHistoryCommand = 251;
  static constexpr int kDeleteHistoryCommand = 252;
  static constexpr int kHistoryRecordsAsked = 20;
  static constexpr const char* kNoRecordsText = "暂无历史记录";
  static constexpr const char* kFetchingText = "正在获取历史记录";
  static constexpr double kOrderRowHeight = 104;
  static constexpr double kClearRowHeight = 52;

  TaxiSettings2ViewController();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation orientation, double seconds) override;

  // Asks the server once per run (KKeyTaxiSettingsIsHistoryRecRequested).
  void reqHistoryRecFromServer();

  void handleBackButton();
  void handleChangePhoneNumButton();
  void handleClearHistoryRecord();
  void handleCallDriverButton(int row);
  void phoneNumberVerified(const std::string& phoneNumber) override;

  void loadHistoryRecords();
  void updateHistoryRecords();
  void requestHistoryRecords();
  void sendDelHistoryRecRequest();
  void handleGetHistoryRecords(platform::ByteView reply);
  void layoutViewForOrientation(int orientation);

  // Table.
  int tableViewNumberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                          const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& tableView,
                                                         const platform::IndexPath& indexPath) override;
  std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView& tableView,
                                                                       const platform::IndexPath& indexPath) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;

  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override;

  // For the taxi screen and tests.
  platform::TextField* textFieldPhoneNum() const { return phoneField_.get(); }
  platform::Button* changePhoneNumButton() const { return changeButton_.get(); }
  platform::TableView* historyTableView() const { return tableView_.get(); }
  platform::ActivityIndicatorView* indicatorView() const { return indicator_.get(); }
  platform::AlertView* shownAlert() const { return alert_.get(); }
  TaxiLoginViewController* loginViewController() const { return loginViewController_.get(); }
  int iCount() const { return iCount_; }
  const std::string& strHistoryRecNotify() const { return strHistoryRecNotify_; }
  // The text of an order row's place label, and its date label (device time zone).
  static std::string placeText(const GVTaxiHistoryItem& item);
  static std::string dateText(const GVTaxiHistoryItem& item);

 private:
  int shownRecords() const;
  std::shared_ptr<platform::TableViewCell> orderCell(int row, double width);
  std::shared_ptr<platform::TableViewCell> clearCell(double width);
  std::shared_ptr<platform::TableViewCell> emptyCell(double width);
  void send(int command, std::optional<platform::Data> body);
  void reloadTable();

  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TextField> phoneField_;
  std::shared_ptr<platform::Button> changeButton_;
  std::shared_ptr<platform::Label> historyTitle_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::ActivityIndicatorView> indicator_;
  std::shared_ptr<platform::AlertView> alert_;
  std::shared_ptr<TaxiLoginViewController> loginViewController_;
  int iCount_ = 0;
  std::string strHistoryRecNotify_;
  GVScopedRequester requester_{this};
};
