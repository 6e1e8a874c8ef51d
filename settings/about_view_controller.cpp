/*
 * Builds the about page and keeps it in step with the state held by SoftwareVersionManager. That
 * state is the single source: updateView reads it again after a notification, on loading and on
 * each appearance, and sets the button, update row, mark and feature texts from it. The button and
 * the update row share one handler, which starts a check or opens the store. Recommending goes
 * from a sheet to a text message, a mail or the microblog composer, chosen by the title of the
 * tapped button.
 */
#include "settings/about_view_controller.hpp"

#include "core/gv_device.hpp"
#include "core/ui/gv_compatibility.hpp"
#include "core/ui/orientation_policy.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "settings/legal_view_controller.hpp"
#include "settings/settings_cells.hpp"
#include "settings/settings_shell_link.hpp"
#include "share/composer/kx_micro_blog_view_controller.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/gv_sms.hpp"
#include "stats/software_version_manager.hpp"
#include "stats/stats_keys.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_new_content_mark.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

namespace {

const Color kCurrentGrey = Color::rgb255(150, 152, 154);

std::shared_ptr<Label> plainLabel(const Rect& frame, double size, const Color& colour) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(colour);
  label->setBackgroundColor(std::nullopt);
  return label;
}

// An empty address and a refused open end alike: a log line, and nothing shown on the page.
void openStorePage(const std::string& url) {
  if (url.empty() || !Application::sharedApplication().openURL(url)) {
    log(LogLevel::Info, "AboutViewController", "the application's store page cannot be opened here");
  }
}

void openAppStorePage() { openStorePage(Settings::shared().string("AppStoreURL")); }

}  // namespace

// Observing starts with construction, before the view exists, so a handler may run while the
// labels and buttons are still null; updateView returns early in that case. The tokens are kept in
// observers_ because the handlers capture a bare `this`.
AboutViewController::AboutViewController() {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(GVSoftwareVersionStateDidUpdateNotification, [this](const Notification&) {
    updateView();
    // Unlike updateView, this runs even when the view has not been loaded.
    if (SoftwareVersionManager::defaultManager()->state() == SoftwareVersionManager::StateNewVersion) {
      settingsTapOnBadge(kBadgeAbout);
    }
  }));
  observers_.push_back(center.addMainThreadObserver(GVSoftwareVersionStateDidFailUpdateNotification, [this](const Notification&) {
    const bool unreachable = OfflineMapDataManager::defaultManager()->isNotReachable();
    // The alert has no delegate, since its only button just acknowledges the message. A further
    // failure replaces the alert held here.
    failureAlert_ = std::make_shared<AlertView>("", unreachable ? "您的网络不可用，请检查网络设置!" : "网络故障，请稍后重试！",
                                                std::weak_ptr<AlertViewDelegate>(), std::string("我知道了"));
    failureAlert_->show();
  }));
}

// Creates all labels, rows and the button that viewDidLoad and updateView use without null checks.
// Positions are laid out for a page 320 wide and offset by `top`; only the table stretches with
// the page.
void AboutViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(settingsui::pageColour());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(root);
  const double top = settingsui::contentTop();
  currentVersionLabel_ = plainLabel(Rect(20, top + 16, 280, 24), 18, GVColor::blackTextColor());
  currentVersionLabel_->setTextAlignment(TextAlignment::Center);
  root->addSubview(currentVersionLabel_);
  introductionLabel_ = plainLabel(Rect(20, top + 44, 280, 20), 14, GVColor::darkTextColor());
  root->addSubview(introductionLabel_);
  featureLabel_ = plainLabel(Rect(20, top + 66, 280, 60), 13, GVColor::grayTextColor());
  featureLabel_->setNumberOfLines(0);
  root->addSubview(featureLabel_);

  cellRate_ = settingsui::captionedRow("去评分");
  cellShare_ = settingsui::captionedRow("推荐给好友");
  // The caption stays empty because nextVersionLabel_, added to the row below, carries a text that
  // changes with the update state.
  cellUpdate_ = settingsui::captionedRow("");
  nextVersionLabel_ = plainLabel(Rect(15, 12, 200, 20), 16, GVColor::blackTextColor());
  cellUpdate_->contentView().addSubview(nextVersionLabel_);
  // This is the leftmost place of the mark; updateView moves it only to the right.
  popIndicator_ = GVNewContentMark::markAt(Point{120, 18});
  cellUpdate_->contentView().addSubview(popIndicator_);
  // The update button heads the page with the new version's features (landscape fades them
  // together); the row below names the update in its own text. Its title starts clear of the
  // download mark at the left of its background.
  nextVersionButton_ = std::make_shared<Button>(Rect(80, top + 130, 160, 32));
  nextVersionButton_->setTitleEdgeInsets(EdgeInsets{0, 24, 0, 0});
  nextVersionButton_->titleLabel().setFont(Font::boldSystemFont(13));
  nextVersionButton_->setTitleColor(GVColor::blackTextColor(), ControlStateNormal);
  // The left cap of 30 keeps the part of the picture with the download mark from being stretched.
  // Without the picture the button still works, only without a background.
  if (const auto normal = imageNamedIfPresent("list_button_update.png")) {
    nextVersionButton_->setBackgroundImage(normal->stretchableImage(30, 0), ControlStateNormal);
    // The disabled button keeps the same background, so only its title turns grey when the version
    // is current.
    nextVersionButton_->setBackgroundImage(normal->stretchableImage(30, 0), ControlStateDisabled);
  }
  if (const auto pressed = imageNamedIfPresent("list_button_update_press.png")) {
    nextVersionButton_->setBackgroundImage(pressed->stretchableImage(30, 0), ControlStateHighlighted);
  }
  root->addSubview(nextVersionButton_);
  cellTermsAndConditions_ = settingsui::captionedRow("服务条款");
  // The button ends at top + 162, so the table starts 8 points below it.
  tableView_ = std::make_shared<GVTableView>(Rect(0, top + 170, 320, root->bounds().height() - top - 170),
                                             TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(std::nullopt);
  root->addSubview(tableView_);
}

// Needs the controller to be owned by a shared_ptr, because shared_from_this supplies the table's
// data source and delegate. The table gets weak references, so it does not keep the controller
// alive.
void AboutViewController::viewDidLoad() {
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("设置", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setTitle("关于地图");
  settingsui::formatCellsBackground({cellRate_, cellShare_, cellUpdate_, cellTermsAndConditions_});
  nextVersionButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { handleUpdateButton(); });
  // Must come before updateView, which places the mark only while it is hidden.
  popIndicator_->setHidden(true);
  currentVersionLabel_->setText("Corvath地图 V" + SoftwareVersionManager::currentVersion());
  const auto self = std::static_pointer_cast<AboutViewController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  updateView();
}

// Both the update state and the orientation may have changed while another page was in front, so
// both are applied again.
void AboutViewController::viewWillAppear(bool) {
  updateView();
  layoutForInterfaceOrientation(Application::sharedApplication().statusBarOrientation());
}

void AboutViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double) {
  layoutForInterfaceOrientation(orientation);
}

// Uses alpha and leaves the hidden flags to updateView. The two can therefore run in any order: a
// text hidden for the current state stays hidden when the page returns to portrait.
void AboutViewController::layoutForInterfaceOrientation(InterfaceOrientation orientation) {
  if (!isViewLoaded()) return;
  const double alpha = isLandscape(orientation) ? 0 : 1;
  nextVersionButton_->setAlpha(alpha);
  introductionLabel_->setAlpha(alpha);
  featureLabel_->setAlpha(alpha);
}

bool AboutViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// Can be called at any time on the main thread; before the view is loaded it does nothing, and
// viewDidLoad calls it again. States without a case of their own leave the page as it is.
void AboutViewController::updateView() {
  if (!isViewLoaded()) return;
  const auto manager = SoftwareVersionManager::defaultManager();
  switch (manager->state()) {
    case SoftwareVersionManager::StateCurrent:
      nextVersionButton_->setEnabled(false);
      nextVersionButton_->setTitle(std::string("已经是最新版本"), ControlStateDisabled);
      nextVersionButton_->setTitleColor(kCurrentGrey, ControlStateDisabled);
      nextVersionLabel_->setText("已经是最新版本");
      nextVersionLabel_->setTextColor(kCurrentGrey);
      // Closes the second way to start an update, as the button above is disabled too.
      cellUpdate_->setUserInteractionEnabled(false);
      popIndicator_->setHidden(true);
      introductionLabel_->setHidden(true);
      featureLabel_->setHidden(true);
      break;
    case SoftwareVersionManager::StateNewVersion: {
      // A version string of fewer than two characters leaves the texts of the button and the row
      // as they were.
      if (manager->nextVersion().size() > 1) {
        nextVersionButton_->setTitle("更新到 V" + manager->nextVersion(), ControlStateNormal);
        nextVersionLabel_->setText("更新到 V" + manager->nextVersion());
      }
      introductionLabel_->setText(manager->nextVersionFeatureHeadline());
      introductionLabel_->setHidden(false);
      // The mark is placed only on its way from hidden to shown; repeated calls in this state
      // leave it where it is.
      if (popIndicator_->isHidden()) {
        // The mark follows the update text, unless that ends left of where it stands.
        const Rect mark = popIndicator_->frame();
        // The measured text width is needed because the label's frame is a fixed 200 wide. With
        // the label at x 15, a text 130 wide puts the mark at 15 + 130 + 6 = 151.
        const double afterText = nextVersionLabel_->frame().x() +
                                 sizeOfText(nextVersionLabel_->text(), *nextVersionLabel_->font()).width + 6;
        if (afterText > mark.x()) popIndicator_->setFrame(Rect(afterText, mark.y(), mark.width(), mark.height()));
        popIndicator_->setHidden(false);
      }
      std::string features;
      // Line breaks go between the features, with none after the last; featureLabel_ has no limit
      // on its number of lines.
      for (const auto& feature : manager->nextVersionFeatures()) features += (features.empty() ? "" : "\n") + feature;
      featureLabel_->setText(features);
      featureLabel_->setHidden(false);
      break;
    }
    // Nothing is known about a newer version yet, so the button and the row offer the check, and
    // the mark and feature texts are hidden.
    case SoftwareVersionManager::StateUnknown:
      nextVersionButton_->setTitle(std::string("检查更新"), ControlStateNormal);
      nextVersionButton_->setTitle(std::string("检查更新"), ControlStateHighlighted);
      nextVersionLabel_->setText("检查更新");
      popIndicator_->setHidden(true);
      introductionLabel_->setHidden(true);
      featureLabel_->setHidden(true);
      break;
    default: break;
  }
}

// Serves both the button and the update row. In the unknown state it asks for a check, and the
// observers set up in the constructor bring the outcome to the page; in other states it goes to
// the store.
void AboutViewController::handleUpdateButton() {
  UserOpDataManager::accumulate("I_MR_ABT_UP");
  const auto manager = SoftwareVersionManager::defaultManager();
  if (manager->state() == SoftwareVersionManager::StateUnknown) {
    manager->checkUpdate();
  } else {
    openAppStorePage();
  }
}

void AboutViewController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// The rows are built once in loadView and handed out again, so changes that updateView makes to
// the update row show without reloading the table.
std::shared_ptr<TableViewCell> AboutViewController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  switch (indexPath.row) {
    case 0: return cellRate_;
    case 1: return cellShare_;
    case 2: return cellUpdate_;
    case 3: return cellTermsAndConditions_;
    default: return std::make_shared<TableViewCell>(TableViewCellStyleDefault);
  }
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  // Deselecting first keeps the row from staying highlighted behind the page or sheet that the tap
  // opens.
  tableView.deselectRowAtIndexPath(indexPath, false);
  switch (indexPath.row) {
    case 0:
      UserOpDataManager::accumulate("I_MR_CMT");
      openStorePage(ratingPageURL(*GVDevice::currentDevice()));
      break;
    case 1:
      UserOpDataManager::accumulate("I_MR_REC_CLL");
      showRecommendSheet();
      break;
    case 2:
      // When the version is current there is nothing to check or install, and handleUpdateButton
      // would open the store.
      if (SoftwareVersionManager::defaultManager()->state() != SoftwareVersionManager::StateCurrent) handleUpdateButton();
      break;
    case 3:
      if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(std::make_shared<LegalViewController>(), true);
      }
      break;
    default: break;
  }
}

std::string AboutViewController::ratingPageURL(const GVDevice& device) {
  return Settings::shared().string(device.isIOS7() ? "AppStoreURL" : "AppStoreReviewURL");
}

// ---- Recommending.

std::string AboutViewController::promotionWithLink() {
  return std::string(kPromotionText) + " " + Settings::shared().string("AppDownloadShortLink");
}

// Offers only what works at this moment, so the number and positions of the entries vary between
// calls. The sheet is built afresh each time and may hold nothing but the cancel button.
void AboutViewController::showRecommendSheet() {
  std::vector<std::string> entries;
  if (GVSMS::canSendText()) entries.emplace_back(kSMSEntry);
  if (MailComposeViewController::canSendMail()) entries.emplace_back(kMailEntry);
  if (!DunamiSDKManager::defaultManager().isPeloryLogined()) entries.emplace_back(kMicroBlogEntry);
  // The delegate interface is a separate base class of this controller, so a dynamic cast is
  // needed to reach it from the ViewController pointer.
  recommendSheet_ = std::make_shared<ActionSheet>(std::string(), std::weak_ptr<ActionSheetDelegate>(
                                                                     std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this())),
                                                  std::string("取消"), std::nullopt, std::move(entries));
  if (const auto page = view()) recommendSheet_->showInView(*page);
}

void AboutViewController::actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
  // A negative index or the cancel button means that no entry was chosen.
  if (buttonIndex < 0 || buttonIndex == actionSheet.cancelButtonIndex()) return;
  // The title identifies the entry, as its index depends on which entries were available.
  const std::string entry = actionSheet.buttonTitleAtIndex(buttonIndex);
  // May be null: the mail then goes out without an attachment, and the microblog composer is given
  // no picture.
  const std::shared_ptr<const Image> picture = imageNamedIfPresent("rec_to_yw.jpg");
  if (entry == kSMSEntry) {
    UserOpDataManager::accumulate("I_MR_REC_SMS");
    GVSMS::sharedInstance()->shareBySMS(promotionWithLink(), this);
  } else if (entry == kMailEntry) {
    UserOpDataManager::accumulate("I_MR_REC_EML");
    // Held in a member until mailComposeControllerDidFinishWithResult lets it go.
    mailComposer_ = std::make_shared<MailComposeViewController>();
    mailComposer_->setSubject(kMailSubject);
    mailComposer_->setMessageBody(promotionWithLink(), false);
    if (picture) {
      // If the picture cannot be encoded, the mail still opens with its text.
      if (auto jpeg = picture->jpegData(1.0)) mailComposer_->addAttachmentData(std::move(*jpeg), "image/jpeg", "picture.jpg");
    }
    mailComposer_->setMailComposeDelegate(
        std::dynamic_pointer_cast<MailComposeViewControllerDelegate>(shared_from_this()));
    presentViewController(mailComposer_, true);
  } else if (entry == kMicroBlogEntry) {
    UserOpDataManager::accumulate("I_MR_REC_YWO");
    // "@" names the product's own microblog account.
    std::string text = kPromotionText;
    // After the insertion the name starts at `at` + 1, so searching from `at` + 2 cannot find it
    // again. For the name at 0, "@" goes to 0, the name moves to 1 and the search resumes at 2;
    // resuming at 1 would loop forever.
    for (size_t at = text.find("Corvath地图"); at != std::string::npos; at = text.find("Corvath地图", at + 2)) {
      text.insert(at, "@");
    }
    auto composer = std::make_shared<KXMicroBlogViewController>();
    composer->setContent(text, picture);
    // The link is handed over apart from the text here, while the text message and the mail carry
    // it inside promotionWithLink.
    composer->setUrl(Settings::shared().string("AppDownloadShortLink"));
    composer->setTitle(kMicroBlogEntry);
    presentViewController(KXMicroBlogViewController::wrapped(composer), true);
  }
}

void AboutViewController::mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                                   MailComposeResult result, const std::optional<Error>&) {
  // Other results, such as cancelling, leave the toast null and the page silent.
  const char* toast = result == MailComposeResultSaved    ? "草稿已存"
                      : result == MailComposeResultSent   ? "邮件已发送"
                      : result == MailComposeResultFailed ? "邮件发送失败"
                                                          : nullptr;
  if (toast) {
    if (const auto page = view()) GVToastView::toastViewWithText(toast)->showInView(*page, 1.0);
  }
  // The composer went up from the screen that presents modally for the page (its navigation).
  if (ViewController* presenter = controller.presentingViewController()) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*presenter, true);
  } else {
    dismissViewControllerAnimated(true);
  }
  // Comes last because `controller` may be the very object this member keeps alive.
  mailComposer_.reset();
}
