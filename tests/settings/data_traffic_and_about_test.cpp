// The data traffic page (the four counters, the reset counted whether or not it is confirmed,
// cancel changing nothing) and the about page (the version and the update row by the update
// check's state; a failed check's alert; the recommend sheet and its mail).
#include <gtest/gtest.h>

#include "core/gv_device.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image.hpp"
#include "platform/graphics/text.hpp"
#include "platform/messaging/mail_composer_view_controller.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "settings/about_view_controller.hpp"
#include "settings/data_traffic_view_controller.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "tests/settings/settings_test_support.hpp"

using namespace platform;

namespace {

std::string valueOf(TableViewCell* cell) {
  auto* label = dynamic_cast<Label*>(cell->viewWithTag(DataTrafficViewController::kValueLabelTag));
  return label ? label->text() : "(no label)";
}

using DataTrafficTest = SettingsTest;

TEST_F(DataTrafficTest, ShowsTheCountersAndResetsThemOnlyWhenConfirmed) {
  const auto offline = OfflineMapDataManager::defaultManager();
  offline->setIs3GNetwork(true);
  offline->addUsedDataTraffic(3 * 1024 * 1024);
  offline->addSavedDataTraffic(2048);
  offline->setIs3GNetwork(false);
  auto page = std::make_shared<DataTrafficViewController>();
  push(page);
  EXPECT_EQ(valueOf(page->cellWithUsedDataTrafficInThisMonth()), "3M");
  EXPECT_EQ(valueOf(page->cellWithSavedDataTrafficInThisMonth()), "2K");
  EXPECT_EQ(valueOf(page->cellWithUsedDataTraffic()), "3M");
  EXPECT_EQ(valueOf(page->cellWithSavedDataTraffic()), "2K");

  page->handleResetButton();
  ActionSheet* sheet = page->resetSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "重置流量统计数据");
  page->actionSheetClickedButtonAtIndex(*sheet, sheet->cancelButtonIndex());
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  EXPECT_EQ(valueOf(page->cellWithUsedDataTraffic()), "3M") << "cancel changes nothing";
  EXPECT_EQ(countOf("I_MR_DC_C"), 1) << "counted when pressed, confirmed or not";

  page->handleResetButton();
  sheet = page->resetSheet();
  page->actionSheetClickedButtonAtIndex(*sheet, sheet->destructiveButtonIndex());
  sheet->dismissWithClickedButtonIndex(sheet->destructiveButtonIndex(), false);
  for (TableViewCell* cell : {page->cellWithUsedDataTrafficInThisMonth(), page->cellWithSavedDataTrafficInThisMonth(),
                              page->cellWithUsedDataTraffic(), page->cellWithSavedDataTraffic()}) {
    EXPECT_EQ(valueOf(cell), "0B");
  }
  EXPECT_EQ(offline->usedDataTraffic(), "0B");
  EXPECT_EQ(countOf("I_MR_DC_C"), 2);
}

using AboutTest = SettingsTest;

TEST_F(AboutTest, TheUpdateRowFollowsTheCheckState) {
  auto page = std::make_shared<AboutViewController>();
  push(page);
  EXPECT_EQ(page->currentVersionLabel()->text(), "Corvath地图 V" + SoftwareVersionManager::currentVersion());
  ASSERT_EQ(SoftwareVersionManager::defaultManager()->state(), SoftwareVersionManager::StateUnknown);
  EXPECT_EQ(page->nextVersionLabel()->text(), "检查更新");
  EXPECT_TRUE(page->nextVersionButton()->isEnabled());
  for (unsigned state : {ControlStateNormal, ControlStateDisabled, ControlStateHighlighted}) {
    EXPECT_NE(page->nextVersionButton()->backgroundImageForState(state), nullptr) << "state " << state;
  }
  EXPECT_TRUE(page->introductionLabel()->isHidden());
  // The update row names the update once, in its own text: the button heads the page, above the
  // table, its title starting clear of the download mark on its background.
  EXPECT_EQ(page->nextVersionButton()->superview(), page->view().get());
  EXPECT_LE(page->nextVersionButton()->frame().maxY(), page->tableView()->frame().y());
  EXPECT_GE(page->nextVersionButton()->titleEdgeInsets().left, 22);

  // The check answers "current".
  SoftwareVersionManager::defaultManager()->setConfigData(std::nullopt, 0);
  NotificationCenter::defaultCenter().post(GVSoftwareVersionStateDidUpdateNotification);
  ASSERT_EQ(SoftwareVersionManager::defaultManager()->state(), SoftwareVersionManager::StateCurrent);
  EXPECT_EQ(page->nextVersionLabel()->text(), "已经是最新版本");
  EXPECT_FALSE(page->nextVersionButton()->isEnabled());
  EXPECT_EQ(page->nextVersionButton()->titleForState(ControlStateDisabled), std::optional<std::string>("已经是最新版本"));
  EXPECT_TRUE(page->featureLabel()->isHidden());

  NotificationCenter::defaultCenter().post(GVSoftwareVersionStateDidFailUpdateNotification);
  ASSERT_NE(page->failureAlert(), nullptr);
  EXPECT_EQ(page->failureAlert()->message(), "网络故障，请稍后重试！");
  page->failureAlert()->dismissWithClickedButtonIndex(0, false);
}

// An update is available: the "new" mark sits 6 points after the update text when that lies
// right of where it was; in landscape the update button and both feature texts fade out, the
// mark stays, and they come back in portrait.
TEST_F(AboutTest, TheNewMarkFollowsTheUpdateTextAndLandscapeHidesTheUpdateTexts) {
  auto versions = SoftwareVersionManager::defaultManager();
  versions->updateSoftWareVersionData(std::string(
      R"({"upgrade": 1, "version": "10.20.300-长期支持测试版", "abt_feature": "新功能", "feature": ["室内景", "团购"]})"));
  ASSERT_EQ(versions->state(), SoftwareVersionManager::StateNewVersion);
  Application::sharedApplication().setStatusBarOrientation(InterfaceOrientationLandscapeLeft);
  auto page = std::make_shared<AboutViewController>();
  push(page);
  Application::sharedApplication().setStatusBarOrientation(InterfaceOrientationPortrait);

  Label* text = page->nextVersionLabel();
  EXPECT_EQ(text->text(), "更新到 V10.20.300-长期支持测试版");
  EXPECT_EQ(page->featureLabel()->text(), "室内景\n团购");
  View* mark = page->popIndicator();
  ASSERT_FALSE(mark->isHidden());
  const double textRight = text->frame().x() + sizeOfText(text->text(), *text->font()).width;
  ASSERT_GT(textRight + 6, 120) << "the text reaches past where the mark starts";
  EXPECT_DOUBLE_EQ(mark->frame().x(), textRight + 6);

  struct Faded {
    double button, introduction, features, mark;
    bool operator==(const Faded&) const = default;
  };
  auto faded = [&] {
    return Faded{page->nextVersionButton()->alpha(), page->introductionLabel()->alpha(), page->featureLabel()->alpha(),
                 mark->alpha()};
  };
  EXPECT_TRUE((faded() == Faded{0, 0, 0, 1})) << "appeared in landscape";
  page->willAnimateRotationToInterfaceOrientation(InterfaceOrientationPortrait, 0);
  EXPECT_TRUE((faded() == Faded{1, 1, 1, 1})) << "turned to portrait";
  page->willAnimateRotationToInterfaceOrientation(InterfaceOrientationLandscapeRight, 0);
  EXPECT_TRUE((faded() == Faded{0, 0, 0, 1})) << "turned to landscape";

  // A second answer does not move the mark again: it is shown already.
  versions->updateSoftWareVersionData(std::string(R"({"upgrade": 1, "version": "11"})"));
  NotificationCenter::defaultCenter().post(GVSoftwareVersionStateDidUpdateNotification);
  EXPECT_DOUBLE_EQ(mark->frame().x(), textRight + 6);
}

// Rating opens the store page from iOS 7 on and the store's review page before it.
TEST_F(AboutTest, RatingOpensTheStorePageOrTheReviewPageBySystemVersion) {
  for (const char* version : {"7.0", "6.1"}) {
    const GVDevice device("iPhone", version, UserDefaults::standard());
    const std::string expected = Settings::shared().string(device.isIOS7() ? "AppStoreURL" : "AppStoreReviewURL");
    EXPECT_TRUE(expected.starts_with("itms-apps://")) << version;
    EXPECT_EQ(AboutViewController::ratingPageURL(device), expected) << version;
  }
  EXPECT_NE(Settings::shared().string("AppStoreURL"), Settings::shared().string("AppStoreReviewURL"));

  std::vector<std::string> opened;
  URLSchemeRegistry::shared().registerScheme("itms-apps", [&opened](const std::string& url) {
    opened.emplace_back(url);
    return true;
  });
  auto page = std::make_shared<AboutViewController>();
  push(page);
  TableView table(Rect(0, 0, 320, 400), TableViewStyle::Plain);
  page->tableViewDidSelectRowAtIndexPath(table, IndexPath{0, 0});
  URLSchemeRegistry::shared().unregisterScheme("itms-apps");
  EXPECT_EQ(opened, std::vector<std::string>{AboutViewController::ratingPageURL(*GVDevice::currentDevice())});
  EXPECT_EQ(countOf("I_MR_CMT"), 1);
}

// The recommend sheet offers what this device can do (here: a writable outbox for text messages
// and mail, and no messaging-app account, so the microblog too); the mail entry opens the composer
// with the promotion and the download link.
TEST_F(AboutTest, RecommendingOffersTheSheetAndTheMailCarriesThePromotion) {
  auto page = std::make_shared<AboutViewController>();
  push(page);
  TableView* table = nullptr;
  for (const auto& subview : page->view()->subviews()) {
    if (auto* found = dynamic_cast<TableView*>(subview.get())) table = found;
  }
  ASSERT_NE(table, nullptr);
  page->tableViewDidSelectRowAtIndexPath(*table, IndexPath{0, 1});
  settle();
  EXPECT_EQ(countOf("I_MR_REC_CLL"), 1);
  ActionSheet* sheet = page->recommendSheet();
  ASSERT_NE(sheet, nullptr);
  std::vector<std::string> entries;
  for (int i = 0; i < sheet->numberOfButtons(); ++i) {
    if (i != sheet->cancelButtonIndex()) entries.push_back(sheet->buttonTitleAtIndex(i));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"短信推荐", "邮件推荐", "推荐到Corvath微博"}));
  EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");

  int mail = -1;
  for (int i = 0; i < sheet->numberOfButtons(); ++i) {
    if (sheet->buttonTitleAtIndex(i) == "邮件推荐") mail = i;
  }
  page->actionSheetClickedButtonAtIndex(*sheet, mail);
  settle();
  EXPECT_EQ(countOf("I_MR_REC_EML"), 1);
  // Presented by the page's navigation controller, as modal screens are.
  auto presented = [&] {
    return page->presentedViewController() ? page->presentedViewController() : navigation_->presentedViewController();
  };
  auto* composer = dynamic_cast<MailComposeViewController*>(presented());
  ASSERT_NE(composer, nullptr);
  // The promotion picture goes along as a JPEG (its file read by the image decoder).
  const MailMessage message = composer->message();
  ASSERT_EQ(message.attachments.size(), 1u);
  EXPECT_EQ(message.attachments[0].mimeType, "image/jpeg");
  EXPECT_EQ(message.attachments[0].fileName, "picture.jpg");
  const auto decoded = Image::fromData(message.attachments[0].data);
  ASSERT_NE(decoded, nullptr);
  EXPECT_GT(decoded->size().width, 0);
  EXPECT_EQ(AboutViewController::promotionWithLink().rfind(AboutViewController::kPromotionText, 0), 0u);
  EXPECT_NE(AboutViewController::promotionWithLink().find(" http"), std::string::npos) << "the download link follows";
}

}  // namespace
