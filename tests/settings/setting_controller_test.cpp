// The settings screen: each switch writes its key and tells its reader, counting only when
// turned on; the rows open their pages with their counts; a shake opens the advanced sheet only
// while the screen is on top, and its buttons toggle their keys with immediate effect; the shell
// plugged in at launch decides the about mark and lends its navigation.
#include <gtest/gtest.h>

#include <algorithm>

#include "account/screens/user_view_controller.hpp"
#include "app/shell/base_view_controller.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/switch_control.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "route/navigation/route_navigation_data_manager.hpp"
#include "settings/about_view_controller.hpp"
#include "settings/clear_cache_view_controller.hpp"
#include "settings/data_traffic_view_controller.hpp"
#include "settings/feedback_view_controller.hpp"
#include "settings/setting_controller.hpp"
#include "settings/setting_keys.hpp"
#include "settings/settings_shell_link.hpp"
#include "tests/settings/settings_test_support.hpp"

using namespace platform;

namespace {

// Drives a live SettingController inside the fixture's window and navigation stack, then reads
// what it leaves behind: user defaults, statistics counts, notifications, the idle timer, the
// orientation mask and the page on top. Most tests push a fresh screen, act on it through its
// accessors and delegate methods, and call settle() before looking at anything that a push, pop or
// shake brings about. Counts are compared with a value read just before the action, so earlier
// steps don't disturb them. Defaults, the shell link and the application are shared by the whole
// process; the fixture resets the defaults, and a test that plugs in a shell must unplug it.
class SettingControllerTest : public SettingsTest {
 protected:
  std::shared_ptr<SettingController> pushSettings() {
    auto settings = std::make_shared<SettingController>();
    push(settings);
    return settings;
  }
  // Sets the position first and sends the event second, so a handler that reads the switch finds
  // the new value. One event goes out per call, which the checks for exactly one more count rely
  // on.
  static void flip(Switch& control, bool on) {
    control.setOn(on);
    control.sendActionsForControlEvents(ControlEventValueChanged);
  }
};

TEST_F(SettingControllerTest, SwitchesShowTheirKeysAtFirstLaunch) {
  // Written before the push so the key is there when the screen loads; the fixture has just reset
  // the defaults, so the other keys are absent.
  UserDefaults::standard().setBool(kSettingUseLeftHand, true);  // the launch writes it when absent
  auto settings = pushSettings();
  EXPECT_FALSE(settings->autoLocateSwitch()->isOn());
  EXPECT_TRUE(settings->useLeftHandSwitch()->isOn());
  EXPECT_FALSE(settings->keepScreenAliveSwitch()->isOn());
  // The key records that the buttons are hidden, so the switch shows its negation: an absent key
  // reads as false, and the switch stands on.
  EXPECT_TRUE(settings->showMapZoomSwitch()->isOn()) << "the zoom buttons show while the key is absent";
}

TEST_F(SettingControllerTest, EachSwitchWritesItsKeyTellsItsReaderAndCountsOnlyWhenTurnedOn) {
  struct Case {
    const char* what;
    // A pointer to the accessor rather than to the switch, so the table can be built before any
    // screen exists.
    Switch* (SettingController::*control)() const;
    std::string_view key;
    // True where the key holds the opposite of the switch: turning the zoom buttons on must store
    // false, turning them off true. The other rows store the position as it is.
    bool storesNegation;
    const char* counted;
    std::string_view notification;  // empty: none
  };
  const Case cases[] = {
      {"auto-locate", &SettingController::autoLocateSwitch, kSettingAutoTrackingLocation, false, "I_MR_AL_ON", {}},
      {"keep screen on", &SettingController::keepScreenAliveSwitch, kSettingKeepScreenAlive, false, "I_MR_SCRN_ON", {}},
      {"left hand", &SettingController::useLeftHandSwitch, kSettingUseLeftHand, false, "I_MR_U_L_H",
       GVMapUseLeftHandChangeNotification},
      {"zoom buttons", &SettingController::showMapZoomSwitch, kSettingMapZoomToolHidden, true, "I_MR_MZ_ON",
       GVMapZoomToolDidChangeNotification},
  };
  auto settings = pushSettings();
  for (const Case& c : cases) {
    // Declared ahead of the observer, whose callback writes to it by reference: locals are
    // destroyed in reverse order, so the list outlives the token.
    std::vector<bool> told;
    ObserverToken observer;
    if (!c.notification.empty()) {
      observer = NotificationCenter::defaultCenter().addObserver(c.notification, [&](const Notification& n) {
        // The object must hold a platform Value; any other type makes any_cast throw and fails the
        // test.
        told.push_back(std::any_cast<Value>(n.object).asBool());
      });
    }
    Switch& control = *(settings.get()->*c.control)();
    const int64_t before = countOf(c.counted);
    flip(control, true);
    EXPECT_EQ(UserDefaults::standard().boolForKey(c.key), !c.storesNegation) << c.what;
    EXPECT_EQ(countOf(c.counted), before + 1) << c.what;
    flip(control, false);
    EXPECT_EQ(UserDefaults::standard().boolForKey(c.key), c.storesNegation) << c.what;
    EXPECT_EQ(countOf(c.counted), before + 1) << c.what << ": turning off counts nothing";
    if (!c.notification.empty()) {
      // Both notifications carry the switch's position, not the stored flag: the zoom row also
      // expects true then false, although its key went false then true.
      EXPECT_EQ(told, (std::vector<bool>{true, false})) << c.what;
    }
  }
  // Keeping the screen on reaches the idle timer at once, both ways.
  flip(*settings->keepScreenAliveSwitch(), true);
  EXPECT_TRUE(Application::sharedApplication().isIdleTimerDisabled());
  flip(*settings->keepScreenAliveSwitch(), false);
  EXPECT_FALSE(Application::sharedApplication().isIdleTimerDisabled());
}

// Three sections: the switches (auto-locate, left hand, screen on); clear cache and data traffic;
// feedback, recommended apps and About. The offline city list is the me page's.
TEST_F(SettingControllerTest, TheTableHoldsItsThreeSectionsInOrder) {
  auto settings = pushSettings();
  const auto& items = settings->tableItems();
  ASSERT_EQ(items.size(), 3u);
  // A switch belongs to a row when it sits directly in the cell's content view; a null switch
  // counts as not held.
  auto holds = [](const std::shared_ptr<TableViewCell>& cell, const Switch* control) {
    return control && control->superview() == &cell->contentView();
  };
  // Fatal on a wrong size, because the lines below index up to the third cell.
  ASSERT_EQ(items[0].size(), 3u);
  EXPECT_TRUE(holds(items[0][0], settings->autoLocateSwitch()));
  EXPECT_TRUE(holds(items[0][1], settings->useLeftHandSwitch()));
  EXPECT_TRUE(holds(items[0][2], settings->keepScreenAliveSwitch()));
  const std::vector<TableViewCell*> second{settings->clearCacheCell(), settings->dataCounterCell()};
  const std::vector<TableViewCell*> third{settings->feedbackCell(), settings->recommendationCell(), settings->aboutCell()};
  // Reduces a section to raw pointers, so one comparison checks the identity, order and number of
  // its cells.
  auto cells = [](const std::vector<std::shared_ptr<TableViewCell>>& section) {
    std::vector<TableViewCell*> out;
    for (const auto& cell : section) out.push_back(cell.get());
    return out;
  };
  EXPECT_EQ(cells(items[1]), second);
  EXPECT_EQ(cells(items[2]), third);
}

TEST_F(SettingControllerTest, RowsOpenTheirPagesWithTheirCounts) {
  struct Case {
    TableViewCell* (SettingController::*row)() const;
    const char* counted;
    // The lambdas capture nothing and so convert to plain function pointers; the dynamic_cast
    // yields null for a page of another type.
    bool (*isPage)(ViewController*);
  };
  const Case cases[] = {
      {&SettingController::clearCacheCell, "I_MR_CL_CA",
       [](ViewController* v) { return dynamic_cast<ClearCacheViewController*>(v) != nullptr; }},
      {&SettingController::dataCounterCell, "I_MR_DC",
       [](ViewController* v) { return dynamic_cast<DataTrafficViewController*>(v) != nullptr; }},
      {&SettingController::feedbackCell, "I_MR_FB",
       [](ViewController* v) { return dynamic_cast<FeedbackViewController*>(v) != nullptr; }},
      {&SettingController::aboutCell, "I_MR_ABOUT",
       [](ViewController* v) { return dynamic_cast<AboutViewController*>(v) != nullptr; }},
  };
  auto settings = pushSettings();
  for (const Case& c : cases) {
    const TableViewCell* row = (settings.get()->*c.row)();
    // The position is looked up from the cell instead of written down, so moving a row breaks only
    // the test of the table's order. The about cell, third in the third section, gives {2, 2}; a
    // cell that isn't in the table leaves the path empty.
    std::optional<IndexPath> path;
    for (int s = 0; s < static_cast<int>(settings->tableItems().size()); ++s) {
      for (int r = 0; r < static_cast<int>(settings->tableItems()[s].size()); ++r) {
        if (settings->tableItems()[s][r].get() == row) path = IndexPath{s, r};
      }
    }
    ASSERT_TRUE(path) << c.counted;
    const int64_t before = countOf(c.counted);
    settings->tableViewDidSelectRowAtIndexPath(*settings->tableView(), *path);
    settle();
    EXPECT_TRUE(c.isPage(navigation_->topViewController())) << c.counted;
    EXPECT_EQ(countOf(c.counted), before + 1) << c.counted;
    // Back to the settings screen, so that the next row's page is pushed from there.
    navigation_->popViewControllerAnimated(false);
    settle();
  }
}

// Shown in a tab (in no navigation controller), the page asks the shell plugged in at launch for
// the about row's mark and the navigation to push on, and tells it of the levels opened; with no
// shell plugged in, no mark shows and there is nothing to push on.
TEST_F(SettingControllerTest, TheShellLinkDecidesTheAboutMarkHearsOpenedLevelsAndLendsItsNavigation) {
  std::vector<int> tapped;
  // A failed ASSERT returns from the test body, so the unplugging sits in a destructor. The
  // shell's functions refer to the list above and to the fixture; declared after the list, this
  // object is destroyed before it and takes those functions out while what they refer to still
  // exists.
  struct Unplug {
    ~Unplug() { setSettingsShellLink({}); }  // also after a failed assertion
  } unplug;
  SettingsShellLink shell;
  // Hides each mark but the about one, so a visible mark shows that the page asked with the right
  // id.
  shell.hiddenForBadge = [](int badgeId) { return badgeId != SettingController::kBadgeAbout; };
  shell.tapOnBadge = [&tapped](int badgeId) { tapped.push_back(badgeId); };
  shell.rootNavigation = [this] { return navigation_.get(); };
  setSettingsShellLink(shell);
  auto settings = std::make_shared<SettingController>();
  // The view goes straight into the window and the controller onto no stack, so any navigation it
  // reports must come from the shell.
  window_->addSubview(settings->view());
  settle();
  NotificationCenter::defaultCenter().post(GVBadgeChainVisibilityDidUpdateNotification);
  View* mark = settings->aboutCell()->viewWithTag(SettingController::kAboutBadgeTag);
  ASSERT_TRUE(mark);
  EXPECT_FALSE(mark->isHidden()) << "the shell shows the about mark";
  EXPECT_EQ(tapped, std::vector<int>{SettingController::kBadgeSettingEntry}) << "the open page cuts its own level";
  EXPECT_EQ(settings->navigationController(), navigation_.get());
  const auto& rows = settings->tableItems().back();
  // The row number is the distance from the start of the last section: 2 for the third cell.
  const auto about = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.get() == settings->aboutCell(); });
  ASSERT_NE(about, rows.end());
  settings->tableViewDidSelectRowAtIndexPath(
      *settings->tableView(), IndexPath{static_cast<int>(settings->tableItems().size()) - 1, static_cast<int>(about - rows.begin())});
  settle();
  EXPECT_TRUE(dynamic_cast<AboutViewController*>(navigation_->topViewController())) << "pushed on the shell's navigation";
  EXPECT_EQ(tapped.back(), SettingController::kBadgeAbout);

  // Unplugged while the page is still open: the same mark and the same controller must follow the
  // change, which they couldn't if the page kept what the first shell answered.
  setSettingsShellLink({});
  NotificationCenter::defaultCenter().post(GVBadgeChainVisibilityDidUpdateNotification);
  EXPECT_TRUE(mark->isHidden());
  EXPECT_EQ(settings->navigationController(), nullptr);
  // Added to the fixture's window by hand, the view is also taken out by hand before the local
  // controller goes away.
  settings->view()->removeFromSuperview();
}

TEST_F(SettingControllerTest, DataTrafficRowShowsThisMonthsCellularTraffic) {
  auto settings = pushSettings();
  const View* label = settings->dataCounterCell()->viewWithTag(SettingController::kDataTrafficLabelTag);
  // Covers both a missing view and one of another type, since dynamic_cast gives null for either;
  // the static_cast below depends on it.
  ASSERT_NE(dynamic_cast<const Label*>(label), nullptr);
  EXPECT_EQ(static_cast<const Label*>(label)->text(), "本月使用流量：0B");
}

TEST_F(SettingControllerTest, ShakeOpensTheAdvancedSheetOnlyOnTopAndItsButtonsToggleTheirKeys) {
  auto settings = pushSettings();
  // The mask belongs to the application and may remain from an earlier test; this derives it again
  // from the freshly reset defaults.
  updateOrientationMaskFromSettings();
  ASSERT_EQ(applicationOrientationMask(), kOrientationMaskPortrait);

  // Another page over the settings screen takes the shake from it.
  navigation_->pushViewController(std::make_shared<ViewController>(), false);
  settle();
  Application::sharedApplication().sendMotionShake();
  settle();
  EXPECT_EQ(settings->advancedSheet(), nullptr);
  navigation_->popViewControllerAnimated(false);
  settle();

  struct Case {
    // Counted from the sheet's first other button, so the cancel button's place doesn't matter.
    int index;
    std::string_view key;
    const char* offerOn;
    const char* offerOff;
  };
  const Case cases[] = {{0, kSupportsLandscapeKey, "开启横屏模式", "关闭横屏模式"},
                        {1, kSimulateNavigationKey, "开启模拟导航", "关闭模拟导航"},
                        {2, kRecordGPSTrackKey, "开启导航时轨迹记录", "关闭导航时轨迹记录"}};
  for (const Case& c : cases) {
    // The value the key must have after the press. Keys start false, so the first sheet offers to
    // turn the mode on and the press stores true; the second offers to turn it off and stores
    // false, leaving each key as it began.
    for (bool on : {true, false}) {
      Application::sharedApplication().sendMotionShake();
      settle();
      // Fetched again after every shake, as the previous sheet has been dismissed.
      ActionSheet* sheet = settings->advancedSheet();
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex() + c.index), on ? c.offerOn : c.offerOff);
      settings->actionSheetClickedButtonAtIndex(*sheet, sheet->firstOtherButtonIndex() + c.index);
      // Dismissed without animation, so the sheet is out of the way before the next shake.
      sheet->dismissWithClickedButtonIndex(sheet->firstOtherButtonIndex() + c.index, false);
      settle();
      EXPECT_EQ(UserDefaults::standard().boolForKey(c.key), on) << c.offerOn;
      if (c.key == kSupportsLandscapeKey) {
        EXPECT_EQ(applicationOrientationMask(), on ? kOrientationMaskPortraitAndLandscape : kOrientationMaskPortrait)
            << "the next rotation follows at once";
      }
    }
  }
  // Cancel changes nothing.
  Application::sharedApplication().sendMotionShake();
  settle();
  ActionSheet* sheet = settings->advancedSheet();
  ASSERT_NE(sheet, nullptr);
  settings->actionSheetClickedButtonAtIndex(*sheet, sheet->cancelButtonIndex());
  // The loop left these keys false, so a toggle by the cancel button would show up as true.
  EXPECT_FALSE(UserDefaults::standard().boolForKey(kSupportsLandscapeKey));
  EXPECT_FALSE(UserDefaults::standard().boolForKey(kSimulateNavigationKey));
}

}  // namespace
