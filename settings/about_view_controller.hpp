#pragma once
// AboutViewController: the page "关于地图". The running version, the state of the update check
// (check, update to a newer version, or already current) and four rows: rate in the store,
// recommend to friends, check for or install an update, and the terms of service.
//
// Recommending opens a sheet of what this device can do: a text message, a mail with the
// promotion picture, or the microblog composer (offered while no messaging-app account is signed in).
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/foundation/notification_center.hpp"
#include "platform/messaging/mail_composer_view_controller.hpp"
#include "platform/ui/action_sheet.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"

class GVDevice;

class AboutViewController : public platform::ViewController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public platform::ActionSheetDelegate,
                            public platform::MailComposeViewControllerDelegate {
 public:
  static constexpr int kBadgeAbout = 4;
  static constexpr const char* kSMSEntry = "短信推荐";
  static constexpr const char* kMailEntry = "邮件推荐";
  static constexpr const char* kMicroBlogEntry = "推荐到Corvath微博";
  static constexpr const char* kPromotionText =
      "Corvath地图，全新改版！新增全国室内景功能，指尖一扫看世界；新增全国海量团购数据，好东西有时恰恰不贵！";
  static constexpr const char* kMailSubject = "推荐Corvath地图";

  AboutViewController();
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation orientation, double durationSeconds) override;
  // Landscape has no room for the update button and the new version's texts: they fade out.
  void layoutForInterfaceOrientation(platform::InterfaceOrientation orientation);

  void updateView();
  void handleUpdateButton();
  void handleBackButton();

  platform::Label* currentVersionLabel() const { return currentVersionLabel_.get(); }
  platform::Label* nextVersionLabel() const { return nextVersionLabel_.get(); }
  platform::Button* nextVersionButton() const { return nextVersionButton_.get(); }
  platform::Label* introductionLabel() const { return introductionLabel_.get(); }
  platform::Label* featureLabel() const { return featureLabel_.get(); }
  platform::TableView* tableView() const { return tableView_.get(); }
  platform::View* popIndicator() const { return popIndicator_.get(); }
  platform::AlertView* failureAlert() const { return failureAlert_.get(); }
  // Where rating takes the user: the store page from iOS 7 on (setting "AppStoreURL"), the
  // store's review page before it (setting "AppStoreReviewURL").
  static std::string ratingPageURL(const GVDevice& device);

  int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 4; }
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath& indexPath) override;
  bool tableViewCanEditRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override { return false; }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

  // ---- Recommending.
  void showRecommendSheet();
  platform::ActionSheet* recommendSheet() const { return recommendSheet_.get(); }
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& actionSheet, int buttonIndex) override;
  void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& controller,
                                                platform::MailComposeResult result,
                                                const std::optional<platform::Error>& error) override;
  // The promotion text followed by the application's short download link (setting "AppDownloadShortLink").
  static std::string promotionWithLink();

 private:
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::Label> currentVersionLabel_, nextVersionLabel_, introductionLabel_, featureLabel_;
  std::shared_ptr<platform::Button> nextVersionButton_;
  std::shared_ptr<platform::View> popIndicator_;
  std::shared_ptr<platform::TableViewCell> cellRate_, cellShare_, cellUpdate_, cellTermsAndConditions_;
  std::shared_ptr<platform::AlertView> failureAlert_;
  std::shared_ptr<platform::ActionSheet> recommendSheet_;
  std::shared_ptr<platform::MailComposeViewController> mailComposer_;
  std::vector<platform::ObserverToken> observers_;
};
