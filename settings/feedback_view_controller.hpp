#pragma once
// FeedbackViewController: the page "意见反馈". The user types an opinion and a contact; "提交"
// sends them, with facts about the device, the application and the user's position, as one line
// (command 228, POSTed to the feedback server's "stat"). A thank-you alert confirms and closes
// the page; a failed send says so and keeps the text.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/gv_connection_item.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/text_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class FeedbackViewController : public platform::ViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::TextFieldDelegate,
                               public platform::TextViewDelegate,
                               public platform::AlertViewDelegate,
                               public GVConnectionItemDelegate {
 public:
  static constexpr int32_t kFeedbackCommand = 228;
  static constexpr size_t kContactLimit = 30;
  static constexpr size_t kCommentLimit = 500;
  static constexpr const char* kThanksTitle = "反馈提交成功";

  // The facts of the record that do not come from the page.
  struct Facts {
    std::string bundleVersion;
    std::string model;
    std::string systemVersion;
    bool cellular = false;
    std::string deviceIdentifier;
    std::optional<std::pair<double, double>> latitudeLongitude;
  };
  // The record line: "VURNMap_Feedback|iPhone_v…|Apple|model|system|net|device||contact|lat,lon|comment|".
  static std::string feedbackLine(const Facts& facts, const std::string& contact, const std::string& comment);
  // Degrees of a point of the map's world of 2^28 units.
  static std::pair<double, double> latitudeLongitudeOfMapPoint(int32_t x, int32_t y);

  // The signed-in messenger account's number, 0 when nobody is signed in; the page starts its
  // contact field with it. Plugged by the launch (the settings do not link the accounts).
  static void setSignedInAccount(std::function<uint64_t()> account);

  ~FeedbackViewController() override;
  void loadView() override;
  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  void handleSendButton();
  void handleBackButton();
  // Reads the fields and the facts; sets isBlankComment.
  std::string buildFeedback();

  platform::TextView* commentView() const { return commentView_.get(); }
  platform::TextField* contactField() const { return contactField_.get(); }
  platform::AlertView* alertView() const { return alertView_.get(); }
  platform::AlertView* failureAlert() const { return failureAlert_.get(); }
  bool isBlankComment() const { return isBlankComment_; }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }

  int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
  int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return false; }
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int) override { return 30; }
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, int section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ScrollView& scrollView) override;

  bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::TextRange range,
                                              const std::string& replacement) override;
  bool textViewShouldChangeTextInRange(platform::TextView& textView, platform::TextRange range,
                                       const std::string& replacement) override;
  void alertViewClickedButtonAtIndex(platform::AlertView& alertView, int buttonIndex) override;
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override;

 private:
  void showFailure();

  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableViewCell> commentCell_, contactCell_;
  std::shared_ptr<platform::TextView> commentView_;
  std::shared_ptr<platform::TextField> contactField_;
  std::shared_ptr<platform::AlertView> alertView_;
  std::shared_ptr<platform::AlertView> failureAlert_;
  bool isBlankComment_ = false;
};
