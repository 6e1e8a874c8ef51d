/*
 * Builds the settings rows once, keeps them in members and serves the table straight from those
 * cells. The switches load their stored values in viewDidLoad; from then on each handler writes
 * its default and, where something must react at once, posts a notification or calls the system.
 * Selecting a row is resolved by comparing cell pointers and pushes the matching page through
 * navigationController(), which also works when the screen sits in a tab. The root view reports
 * window changes so that the screen holds first-responder status, and with it the shake that opens
 * the advanced sheet, while it shows.
 */
#include "settings/setting_controller.hpp"

#include "account/screens/user_view_controller.hpp"
#include "core/ui/orientation_policy.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "settings/about_view_controller.hpp"
#include "settings/clear_cache_view_controller.hpp"
#include "settings/data_traffic_view_controller.hpp"
#include "settings/feedback_view_controller.hpp"
#include "settings/recommendation_view_controller.hpp"
#include "settings/setting_keys.hpp"
#include "settings/settings_cells.hpp"
#include "settings/settings_shell_link.hpp"
#include "stats/user_op_data_manager.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_new_content_mark.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_toast_view.hpp"

using namespace platform;

namespace {

// Frames are laid out against this width first; the flexible widths of the root and the table then
// stretch them to the real size.
constexpr double kWidth = 320;

// The root view tells the screen when it comes into a window and leaves it, so that the screen
// hears the shake exactly while it shows, whether pushed or shown in a tab.
class SettingRootView : public View {
 public:
  SettingRootView(const Rect& frame, SettingController* owner) : View(frame), owner_(owner) {}
  // The owner is a raw pointer, so the controller's destructor calls this; a root view that
  // outlives its screen then ignores window changes.
  void forget() { owner_ = nullptr; }
  void didMoveToWindow() override {
    if (!owner_) return;
    if (window()) {
      // Whether the screen was pushed or sits in a tab is checked on each entry into a window, not
      // once at load.
      owner_->showBackButtonWhenPushed();
      owner_->becomeFirstResponder();
    } else {
      owner_->resignFirstResponder();
    }
  }

 private:
  SettingController* owner_;
};

// One button of the advanced sheet: its key and texts.
struct AdvancedSetting {
  std::string_view key;
  // The offer names the change a tap would make, so offerOn is the title while the setting is off;
  // the toast names the state reached.
  const char* offerOn;
  const char* offerOff;
  const char* toastOn;
  const char* toastOff;
};
// The order here is the order of the sheet's buttons, and a click is mapped back by position. The
// click handler's bound of 3 equals the number of entries, so a new entry needs both changed.
constexpr AdvancedSetting kAdvancedSettings[] = {
    {kSupportsLandscapeKey, "开启横屏模式", "关闭横屏模式", "已开启横屏模式", "已关闭横屏模式"},
    {kSimulateNavigationKey, "开启模拟导航", "关闭模拟导航", "已开启模拟导航", "已关闭模拟导航"},
    {kRecordGPSTrackKey, "开启导航时轨迹记录", "关闭导航时轨迹记录", "已开启导航时轨迹记录", "已关闭导航时轨迹记录"},
};

}  // namespace

SettingController::SettingController() {
  // Registered at construction, so updates can arrive before the view exists;
  // updateBadgeVisibility then returns early, while the settings entry's badge is still reported
  // as tapped.
  badgeObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVBadgeChainVisibilityDidUpdateNotification, [this](const Notification&) {
        updateBadgeVisibility();
        settingsTapOnBadge(kBadgeSettingEntry);
      });
}

SettingController::~SettingController() {
  // Other owners may still hold the root view or the sheet after this point, so both links back to
  // the screen are cut before its members go.
  if (isViewLoaded()) {
    if (auto* root = dynamic_cast<SettingRootView*>(view().get())) root->forget();
  }
  if (advancedSheet_) advancedSheet_->setDelegate({});
  resignFirstResponder();
}

std::shared_ptr<TableViewCell> SettingController::makeRow(const std::string& caption) {
  return settingsui::captionedRow(caption);
}

// Places the switch at x = 320 - 20 - 79 = 221, leaving 20 points at the right, and routes its
// value change to the given member function. The cast to Switch holds because the target is
// attached to this control alone. Selection style none keeps the row from highlighting, as only
// the switch reacts.
std::shared_ptr<Switch> SettingController::addSwitch(TableViewCell& cell,
                                                            void (SettingController::*action)(Switch&)) {
  auto control = std::make_shared<Switch>(Rect(kWidth - 20 - 79, 8, 79, 27));
  control->addTarget(this, ControlEventValueChanged, [this, action](Control& sender, const Event*) {
    (this->*action)(static_cast<Switch&>(sender));
  });
  cell.contentView().addSubview(control);
  cell.setSelectionStyle(TableViewCellSelectionStyleNone);
  return control;
}

void SettingController::loadView() {
  auto root = std::make_shared<SettingRootView>(Rect(0, 0, kWidth, 480), this);
  root->setBackgroundColor(settingsui::pageColour());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  setView(root);

  autoLocateCell_ = makeRow("回到地图时自动定位");
  autoLocateSwitch_ = addSwitch(*autoLocateCell_, &SettingController::switchAutoLocate);
  useLeftHandCell_ = makeRow("左手模式");
  useLeftHand_ = addSwitch(*useLeftHandCell_, &SettingController::switchUseLeftHand);
  keepScreenAliveCell_ = makeRow("屏幕常亮");
  keepScreenAliveSwitch_ = addSwitch(*keepScreenAliveCell_, &SettingController::switchKeepScreenAlive);
  mapZoomCell_ = makeRow("显示缩放按钮");
  showMapZoomSwitch_ = addSwitch(*mapZoomCell_, &SettingController::switchShowMapZoom);

  clearCacheOfStreetViewCell_ = makeRow("清理缓存");
  dataCounterCell_ = makeRow("流量统计");
  // The tag is how refresh() finds this label again; the text stays unset until then.
  settingsui::addValueLabel(*dataCounterCell_, kDataTrafficLabelTag, 170);
  feedbackCell_ = makeRow("意见反馈");
  recommendationCell_ = makeRow("精品推荐");
  aboutCell_ = makeRow("关于地图");
  // The "new" mark: a red dot, as the main screen's marks.
  auto badge = GVNewContentMark::markAt(Point{100, 18});
  badge->setTag(kAboutBadgeTag);
  aboutCell_->contentView().addSubview(badge);
  for (const auto& cell : {clearCacheOfStreetViewCell_, dataCounterCell_, feedbackCell_,
                           recommendationCell_, aboutCell_}) {
    cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
  }

  // The table starts below the bar and takes the rest of the root's height, so both edges move
  // together if contentTop() changes.
  const double top = settingsui::contentTop();
  tableView_ = std::make_shared<GVTableView>(Rect(0, top, kWidth, root->bounds().height() - top), TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(std::nullopt);
  tableView_->setRowHeight(44);
  root->addSubview(tableView_);
}

void SettingController::loadTableItems() {
  // This nested list is the single source for section counts, row counts, cells and selection.
  // Moving a row here is enough, because selection compares cells and not index numbers.
  tableItems_ = {{autoLocateCell_, useLeftHandCell_, keepScreenAliveCell_},
                 {clearCacheOfStreetViewCell_, dataCounterCell_},
                 {feedbackCell_, recommendationCell_, aboutCell_}};
  // Must follow the grouping, since a cell's background piece depends on its place in its section.
  for (const auto& section : tableItems_) settingsui::formatCellsBackground(section);
}

void SettingController::viewDidLoad() {
  // The rows have to be in place before the table gets its data source, or it could ask for
  // sections while the list is still empty.
  loadTableItems();
  const auto self = std::static_pointer_cast<SettingController>(shared_from_this());
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  // The phone's grouped tables leave room above the first group that iOS 7 pulls up by 20 points;
  // ours start the first group at the top, so there is nothing to pull up.
  const UserDefaults& defaults = UserDefaults::standard();
  autoLocateSwitch_->setOn(defaults.boolForKey(kSettingAutoTrackingLocation));
  keepScreenAliveSwitch_->setOn(defaults.boolForKey(kSettingKeepScreenAlive));
  useLeftHand_->setOn(defaults.boolForKey(kSettingUseLeftHand));
  // The key stores "hidden" while the switch shows "visible", hence the negation; with the key
  // absent the switch starts on.
  showMapZoomSwitch_->setOn(!defaults.boolForKey(kSettingMapZoomToolHidden));

  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setBackBarButtonItem("我", this, [this](Control&, const Event*) { handleBackButton(); });
  navigationBar_->setTitle("设置");
  refresh();
}

void SettingController::viewWillAppear(bool) { refresh(); }

// In the me tab the screen is no page of a stack: its back button would lead nowhere.
void SettingController::showBackButtonWhenPushed() {
  // The base class's version is called on purpose: this class's override falls back to the root
  // navigation controller, so it could be non-null in a tab and leave the button visible.
  if (navigationBar_ && navigationBar_->leftBarView()) {
    navigationBar_->leftBarView()->setHidden(ViewController::navigationController() == nullptr);
  }
}

void SettingController::viewDidAppear(bool) { becomeFirstResponder(); }

void SettingController::viewWillDisappear(bool) { resignFirstResponder(); }

bool SettingController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

// Lets pushPage and handleBackButton work without knowing how the screen is shown. Code that must
// tell a pushed screen from a tab has to call the base version instead.
NavigationController* SettingController::navigationController() const {
  if (NavigationController* own = ViewController::navigationController()) return own;
  return settingsRootNavigation();
}

// Runs at load and before each appearance, so the month's traffic and the About mark are current
// after returning from a pushed page. Without a loaded view there are no cells to update, so it
// returns at once.
void SettingController::refresh() {
  if (!isViewLoaded()) return;
  if (auto* label = dynamic_cast<Label*>(dataCounterCell_->viewWithTag(kDataTrafficLabelTag))) {
    const auto offline = OfflineMapDataManager::defaultManager();
    label->setText("本月使用流量：" + offline->usedDataTrafficInThisMonth());
  }
  updateBadgeVisibility();
}

void SettingController::updateBadgeVisibility() {
  if (!isViewLoaded()) return;
  if (View* badge = aboutCell_->viewWithTag(kAboutBadgeTag)) {
    badge->setHidden(settingsBadgeHidden(kBadgeAbout));
  }
}

// ---- Switches.

void SettingController::switchAutoLocate(Switch& sender) {
  const bool on = sender.isOn();
  // Usage is counted only when the switch goes on; the stored value follows it both ways. The
  // other switch handlers count the same way.
  if (on) UserOpDataManager::accumulate("I_MR_AL_ON");
  UserDefaults::standard().setBool(kSettingAutoTrackingLocation, on);
}

void SettingController::switchKeepScreenAlive(Switch& sender) {
  const bool on = sender.isOn();
  UserDefaults::standard().setBool(kSettingKeepScreenAlive, on);
  // The stored value alone would change nothing yet; this applies it at once, on meaning that the
  // idle timer may not dim or lock the screen.
  Application::sharedApplication().setIdleTimerDisabled(on);
  if (on) UserOpDataManager::accumulate("I_MR_SCRN_ON");
}

void SettingController::switchUseLeftHand(Switch& sender) {
  const bool on = sender.isOn();
  // Stored before the notification is posted, so an observer that reads the defaults rather than
  // the posted value also sees the new state.
  UserDefaults::standard().setBool(kSettingUseLeftHand, on);
  if (on) UserOpDataManager::accumulate("I_MR_U_L_H");
  NotificationCenter::defaultCenter().post(GVMapUseLeftHandChangeNotification, Value(on));
}

void SettingController::switchShowMapZoom(Switch& sender) {
  const bool on = sender.isOn();
  if (on) UserOpDataManager::accumulate("I_MR_MZ_ON");
  // The two values are opposites: switching on stores hidden = false but posts true, meaning
  // shown. Observers must not treat the posted value as the stored one.
  UserDefaults::standard().setBool(kSettingMapZoomToolHidden, !on);
  NotificationCenter::defaultCenter().post(GVMapZoomToolDidChangeNotification, Value(on));
}

void SettingController::handleBackButton() {
  assertMainThread("SettingController::handleBackButton");
  NavigationController* navigation = navigationController();
  // Pops only when this screen is on top. In a tab the fallback controller's top is normally
  // another controller, and popping it would remove the wrong page.
  if (navigation && navigation->topViewController() == this) navigation->popViewControllerAnimated(true);
}

// ---- The table.

int SettingController::numberOfSectionsInTableView(TableView&) { return static_cast<int>(tableItems_.size()); }

// A section outside the list counts as having no rows, so the index is never used unchecked.
int SettingController::tableViewNumberOfRowsInSection(TableView&, int section) {
  return section >= 0 && section < static_cast<int>(tableItems_.size()) ? static_cast<int>(tableItems_[section].size()) : 0;
}

std::shared_ptr<TableViewCell> SettingController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // at() throws std::out_of_range for a bad path, so paths must come from the counts reported
  // above.
  return tableItems_.at(indexPath.section).at(indexPath.row);
}

void SettingController::pushPage(std::shared_ptr<ViewController> page) {
  // With neither an own nor a root navigation controller the page is simply released and nothing
  // opens.
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(page), true);
}

void SettingController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  assertMainThread("SettingController::tableViewDidSelectRowAtIndexPath");
  tableView.deselectRowAtIndexPath(indexPath, true);
  // Switch rows match none of the branches below, so selecting one only clears its selection.
  const TableViewCell* cell = tableItems_.at(indexPath.section).at(indexPath.row).get();
  if (cell == clearCacheOfStreetViewCell_.get()) {
    UserOpDataManager::accumulate("I_MR_CL_CA");
    pushPage(std::make_shared<ClearCacheViewController>());
  } else if (cell == dataCounterCell_.get()) {
    UserOpDataManager::accumulate("I_MR_DC");
    pushPage(std::make_shared<DataTrafficViewController>());
  } else if (cell == aboutCell_.get()) {
    UserOpDataManager::accumulate("I_MR_ABOUT");
    pushPage(std::make_shared<AboutViewController>());
    // Opening About also reports its badge as tapped; updateBadgeVisibility later reads the hidden
    // state under the same id.
    settingsTapOnBadge(kBadgeAbout);
  } else if (cell == recommendationCell_.get()) {
    UserOpDataManager::accumulate("I_MR_APP_R");
    pushPage(std::make_shared<RecommendationViewController>());
  } else if (cell == feedbackCell_.get()) {
    UserOpDataManager::accumulate("I_MR_FB");
    pushPage(std::make_shared<FeedbackViewController>());
  }
}

// ---- The advanced sheet.

void SettingController::motionEnded(EventSubtype motion, const Event*) {
  if (motion != EventSubtype::MotionShake || !isViewLoaded() || !view()->window()) return;
  // Another screen pushed over this one takes the shake from it.
  NavigationController* navigation = navigationController();
  // The top-of-stack test applies only to a pushed screen. In a tab the base call returns null,
  // and comparing with the root's top controller would wrongly reject the shake.
  if (navigation && ViewController::navigationController() && navigation->topViewController() != this) return;
  // A sheet that still has a superview is on screen, so a second shake doesn't stack another one
  // over it.
  if (advancedSheet_ && advancedSheet_->superview()) return;
  const UserDefaults& defaults = UserDefaults::standard();
  // A fresh sheet is made for each shake because the button titles are fixed from the stored
  // values at this moment.
  advancedSheet_ = std::make_shared<ActionSheet>(
      "高级设置", std::static_pointer_cast<SettingController>(shared_from_this()), std::string("取消"), std::nullopt);
  for (const AdvancedSetting& setting : kAdvancedSettings) {
    advancedSheet_->addButtonWithTitle(defaults.boolForKey(setting.key) ? setting.offerOff : setting.offerOn);
  }
  advancedSheet_->showInView(*view());
}

void SettingController::actionSheetClickedButtonAtIndex(ActionSheet& actionSheet, int buttonIndex) {
  const int first = actionSheet.firstOtherButtonIndex();
  // A negative first index means there are no such buttons, and indices outside the three
  // settings, such as a separate cancel button, change nothing. If first is 1, button 2 maps to
  // entry 1, simulated navigation.
  if (first < 0 || buttonIndex < first || buttonIndex >= first + 3) return;
  const AdvancedSetting& setting = kAdvancedSettings[buttonIndex - first];
  UserDefaults& defaults = UserDefaults::standard();
  // The new value is the opposite of what is stored now, read again at the click and not taken
  // from the button's title.
  const bool on = !defaults.boolForKey(setting.key);
  defaults.setBool(setting.key, on);
  // Landscape also needs the allowed orientations recomputed, after the write so that the new
  // value is the one read; the other two settings are only stored here.
  if (setting.key == kSupportsLandscapeKey) updateOrientationMaskFromSettings();
  if (isViewLoaded()) GVToastView::toastViewWithText(on ? setting.toastOn : setting.toastOff)->showInView(*view(), 1.0);
}
