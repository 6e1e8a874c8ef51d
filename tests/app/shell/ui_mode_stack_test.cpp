/*
 * Drives a UIModeStack through mode changes and returns, and checks the effects it asks of its
 * screen, the states it saves and the mode it records in the user defaults. The screen is a
 * recorder: effects land in a log as text, and take() hands the log over and empties it, so a test
 * calls take() just before the change it wants to see alone. Tests set the recorder's fields to
 * steer what the stack reads. The Navigation fixture adds a window, a frame controller and a
 * statistics file for guidance.
 */
#include "app/shell/ui_mode_stack.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/app/shell/recording_ui_mode_screen.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using Log = std::vector<std::string>;

// These two posts close a real change of mode, after its entry effects. They are missing when the
// current mode is set again, and a return adds its own effects behind them.
const Log kAfterEveryChange = {"post GVHandleBaseViewUIUpdateNotification",
                               "post GVShowPopSettingButtonInMainNotification"};

Log concat(std::initializer_list<Log> parts) {
  Log all;
  for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The stack only carries the place card's annotation; an address standing for one suffices.
std::shared_ptr<GVAnnotation> standInAnnotation() {
  auto keeper = std::make_shared<int>(0);
  // The aliasing constructor shares ownership of the int while pointing at its address as a
  // GVAnnotation. The last owner therefore frees an int, and no GVAnnotation destructor runs. The
  // pointer may be copied and compared but must not be dereferenced.
  return std::shared_ptr<GVAnnotation>(keeper, reinterpret_cast<GVAnnotation*>(keeper.get()));
}

class UIModes : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The standard defaults outlive a single test, so a mode recorded earlier would still be
    // there. The reset is repeated in TearDown so that later tests find none of this one's
    // settings.
    platform::UserDefaults::resetStandardForTesting();
  }
  void TearDown() override {
    UiTest::TearDown();
    platform::UserDefaults::resetStandardForTesting();
  }
  std::vector<int> stackedModes() const {
    std::vector<int> modes;
    for (const auto& pack : stack.uiModeStack()) modes.push_back(pack.uiMode);
    return modes;
  }
  int64_t recordedMode() const { return platform::UserDefaults::standard().integerForKey(kBaseViewUIModeKey); }

  testsupport::TemporarySandbox sandbox;
  RecordingUIModeScreen screen;
  UIModeStack stack{screen};
};

// Each mode's entry effects, then its exit effects, as the table of the modes gives them.
TEST_F(UIModes, EachModeEntersAndLeavesWithItsEffects) {
  struct Case {
    int mode;
    Log entry;
    Log exit;
  };
  const Case cases[] = {
      {BaseViewUIModeMain,
       {"toolbar shown", "park search bar", "pop settings hidden", "search overlays shown", "taxi overlay hidden",
        "header 53", "label taps on", "show tab area"},
       {"toolbar hidden", "hide search bar", "search overlays hidden", "callouts cleared", "hide tab area"}},
      {BaseViewUIModeRouteResult,
       {"toolbar shown", "route title bar and card in place", "reverse point hidden", "route overlay shown",
        "header 53", "post GVRouteOverlayNotification YES", "label taps off", "route card shown"},
       {"toolbar hidden", "route title bar removed", "navigation button hidden", "route overlay hidden",
        "reverse point shown", "post GVRouteOverlayNotification", "post GVHideRouteMiniDetailNotification"}},
      {BaseViewUIModeLocationShare,
       {"toolbar hidden", "share button shown", "share map in place", "pop settings hidden", "header 89",
        "label taps off"},
       {"toolbar hidden", "share button hidden", "share map removed"}},
      {BaseViewUIModeNavigation,
       {"toolbar hidden", "callouts cleared", "current road to guidance", "guidance view in", "guidance shown",
        "pop settings hidden", "tracking 2", "map mode 3", "satellite off", "centre down", "traffic button y 110",
        "traffic button shown", "traffic button updated", "header 53", "label taps off"},
       {"navigation menu dismissed", "navigation cancelled", "toolbar hidden", "guidance view out", "guidance hidden",
        "tracking 0", "flatten map", "map mode 1", "centre up", "traffic button y 60", "traffic button hidden",
        "step list removed"}},
      {BaseViewUIModePointPicker,
       {"picker in place", "stop tracking", "label taps off", "following off", "reverse point hidden"},
       {"reverse point shown", "picker removed", "following on"}},
      {BaseViewUIModeRoutePreview,
       {"route pager in place", "route overlay shown", "quit preview shown", "toolbar shown"},
       {"quit preview hidden", "route pager removed"}},
      {BaseViewUIModeSearchAround,
       {"around bar in place", "card below around bar", "pop settings hidden", "search overlays shown",
        "toolbar shown", "header 53", "label taps on"},
       {"around bar removed", "card over the map", "toolbar hidden", "search overlays hidden", "callouts cleared"}},
      {BaseViewUIModeTaxi,
       {"toolbar shown", "label taps off", "taxi type 1", "taxi service check", "taxi overlay shown",
        "traffic button y 60", "traffic button shown", "traffic button updated"},
       {"taxi type 0", "taxi overlay hidden", "label taps on", "traffic button hidden",
        "post GVHandleSetZoomViewAlphaNotification 1"}},
  };
  for (const Case& c : cases) {
    // A new stack has entered none of these modes yet, so the log shows entry effects with no exit
    // effects of a former mode in front of them.
    UIModeStack fresh(screen);
    screen.take();
    fresh.setUiMode(c.mode, false);
    EXPECT_EQ(screen.take(), concat({{"cancel pending work"}, c.entry, kAfterEveryChange})) << "entering " << c.mode;
    EXPECT_EQ(recordedMode(), c.mode);
    // Called directly, clearUiMode gives the exit effects alone, without the cancelling of pending
    // work and without the two closing posts.
    fresh.clearUiMode(c.mode);
    EXPECT_EQ(screen.take(), c.exit) << "leaving " << c.mode;
  }
}

// Returns go back through the saved states; entering mode 1 keeps only the state it left.
TEST_F(UIModes, ModesAreEnteredAndLeftInTheOrdersTheScreensUse) {
  enum Op { Set, SetWithoutBackup, Restore };
  struct Step {
    Op op;
    int mode;  // for Set and SetWithoutBackup
    int shown;
    std::vector<int> packs;
  };
  struct Path {
    const char* name;
    std::vector<Step> steps;
  };
  // The first path, traced: from mode 1, setting 2 saves 1; setting 4 saves 2, giving {1, 2}; a
  // return shows 2 and leaves {1}; a second shows 1 and leaves nothing. With nothing saved a
  // return still acts: it enters mode 1 as an ordinary change with backup, so leaving 7 that way
  // saves 7, and one more return goes back to 7.
  const Path paths[] = {
      {"route result, navigation, back twice",
       {{Set, 2, 2, {1}}, {Set, 4, 4, {1, 2}}, {Restore, 0, 2, {1}}, {Restore, 0, 1, {}}}},
      {"route result, preview, back", {{Set, 2, 2, {1}}, {Set, 6, 6, {1, 2}}, {Restore, 0, 2, {1}}}},
      {"results around a point, back", {{Set, 7, 7, {1}}, {Restore, 0, 1, {}}}},
      {"location share, back", {{Set, 3, 3, {1}}, {Restore, 0, 1, {}}}},
      {"point picker over a route result, back", {{Set, 2, 2, {1}}, {Set, 5, 5, {1, 2}}, {Restore, 0, 2, {1}}}},
      {"taxi, ended by the taxi screens", {{Set, 8, 8, {1}}, {Set, 1, 1, {8}}}},
      {"mode 1 keeps only the state it left", {{Set, 2, 2, {1}}, {Set, 7, 7, {1, 2}}, {Set, 1, 1, {7}}}},
      {"a return with nothing saved enters mode 1 with backup",
       {{SetWithoutBackup, 7, 7, {}}, {Restore, 0, 1, {7}}, {Restore, 0, 7, {}}}},
      {"a change without backup saves nothing", {{SetWithoutBackup, 2, 2, {}}, {Restore, 0, 1, {2}}}},
      {"the current mode again changes nothing", {{Set, 7, 7, {1}}, {Set, 7, 7, {1}}}},
  };
  for (const Path& path : paths) {
    UIModeStack modes(screen);
    // Entered without backup so that a path starts in mode 1 with an empty stack; with one, the
    // mode before it would be saved and upset the expected packs.
    modes.setUiMode(BaseViewUIModeMain, false);
    for (size_t i = 0; i < path.steps.size(); ++i) {
      const Step& step = path.steps[i];
      if (step.op == Restore) {
        modes.restoreUiMode();
      } else {
        modes.setUiMode(step.mode, step.op == Set);
      }
      std::vector<int> packs;
      for (const auto& pack : modes.uiModeStack()) packs.push_back(pack.uiMode);
      EXPECT_EQ(modes.uiMode(), step.shown) << path.name << ", step " << i;
      EXPECT_EQ(packs, step.packs) << path.name << ", step " << i;
      EXPECT_EQ(recordedMode(), step.shown) << path.name << ", step " << i;
    }
  }
}

TEST_F(UIModes, TheCurrentModeAgainOnlyCancelsPendingWork) {
  stack.setUiMode(BaseViewUIModeMain);
  // The first change recorded the mode. Removing the key makes a second write visible; with the
  // old value left in place, writing the same mode again would look like no write.
  platform::UserDefaults::standard().removeObject(kBaseViewUIModeKey);
  screen.take();
  stack.setUiMode(BaseViewUIModeMain);
  EXPECT_EQ(screen.take(), Log{"cancel pending work"});
  EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(kBaseViewUIModeKey).isNull()) << "no setting written";
}

// A return puts back the mode, the screens stacked above the map, the place card and the map.
TEST_F(UIModes, AReturnRestoresTheSavedStateExactly) {
  auto list = std::make_shared<platform::ViewController>();
  auto annotation = standInAnnotation();
  stack.setUiMode(BaseViewUIModeMain, false);
  stack.setStackedViewControllers({list});
  screen.position = UIModeMapPosition{{224433000, 103338000}, 14};
  screen.annotation = annotation;
  screen.cardState = 2;
  stack.setUiMode(BaseViewUIModeSearchAround);
  const GVUIModePack saved = *stack.lastUiMode();
  EXPECT_EQ(saved.uiMode, 1);
  EXPECT_EQ(saved.centerMapPoint, (_ZGMapPoint{224433000, 103338000}));
  EXPECT_EQ(saved.scale, 14);
  EXPECT_EQ(saved.stackedViewControllers, std::vector<std::shared_ptr<platform::ViewController>>{list});
  EXPECT_EQ(saved.annotation, annotation);
  EXPECT_EQ(saved.cardState, 2);

  // Position, card and controllers are all moved away from their saved values, so the checks below
  // can pass only if the return puts them back.
  screen.position = UIModeMapPosition{{1, 2}, 5};
  screen.annotation = nullptr;
  stack.setStackedViewControllers({});
  screen.take();
  stack.restoreUiMode();
  const Log log = screen.take();
  // Only the end of the log is compared, and in order: the mode change closes with its last post,
  // the mini detail is reset, the card is focused and the map is moved last.
  const Log tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (Log{"post GVShowPopSettingButtonInMainNotification", "post GVResetPOIMiniDetailNotification",
                       "refocus card state 2", "map to 224433000,103338000 scale 14"}));
  EXPECT_EQ(stack.uiMode(), BaseViewUIModeMain);
  EXPECT_EQ(stack.stackedViewControllers(), std::vector<std::shared_ptr<platform::ViewController>>{list});
  EXPECT_EQ(screen.annotation, annotation);
  EXPECT_TRUE(stack.uiModeStack().empty());
}

TEST_F(UIModes, APackWithoutMapOrCardRecordsZeros) {
  stack.setUiMode(BaseViewUIModeMain, false);
  stack.backupUiMode();
  const GVUIModePack pack = *stack.lastUiMode();
  EXPECT_EQ(pack.centerMapPoint, (_ZGMapPoint{0, 0}));
  EXPECT_EQ(pack.scale, 0);
  EXPECT_EQ(pack.annotation, nullptr);
  EXPECT_EQ(pack.cardState, 0);
  EXPECT_TRUE(pack.stackedViewControllers.empty());
  screen.take();
  stack.restoreUiMode();
  for (const auto& entry : screen.take()) EXPECT_NE(entry.rfind("refocus", 0), 0u) << "no annotation, no focus";
}

TEST_F(UIModes, ARouteResultOverNavigationTellsTheRouteOverlay) {
  stack.setUiMode(BaseViewUIModeMain, false);
  stack.setUiMode(BaseViewUIModeNavigation);
  screen.take();
  stack.setUiMode(BaseViewUIModeRouteResult);
  const Log overNavigation = screen.take();
  EXPECT_NE(std::find(overNavigation.begin(), overNavigation.end(), "post GVRouteOverlayNotification NO"),
            overNavigation.end());
  stack.setUiMode(BaseViewUIModeRouteResult, false);
  stack.setUiMode(BaseViewUIModeMain);
  stack.setUiMode(BaseViewUIModeRouteResult);
  // This log covers the three changes since the last take(). Setting route result again adds only
  // the cancel entry, and leaving it posts the same notification with no value, which is a
  // different string, so YES can come only from the last change.
  const Log fromTheMap = screen.take();
  EXPECT_NE(std::find(fromTheMap.begin(), fromTheMap.end(), "post GVRouteOverlayNotification YES"), fromTheMap.end());
}

TEST_F(UIModes, EffectsThatDependOnTheScreensState) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    int mode;
    Log expectedAmong;  // in this order, among the entry effects
    Log absent;
  };
  // The taxi flags are combined to show which one wins: {true, true} gives type 5, so an accepted
  // driver outranks a waiting order, {false, true} gives 4, and {false, false} gives 1 and asks
  // for the service check.
  const Case cases[] = {
      {"share with a friend who has the client", [&] { screen.friendWithoutClient = false; }, 3, {"header 89"}, {}},
      {"share with a friend without the client", [&] { screen.friendWithoutClient = true; }, 3, {"header 119"}, {}},
      {"taxi: a driver accepted", [&] { screen.taxi = {true, true}; }, 8, {"taxi type 5"}, {"taxi service check"}},
      {"taxi: an order waits", [&] { screen.taxi = {false, true}; }, 8, {"taxi type 4"}, {"taxi service check"}},
      {"taxi: nothing yet", [&] { screen.taxi = {false, false}; }, 8, {"taxi type 1", "taxi service check"}, {}},
      {"back from a search around a point", [&] { screen.fromCircum = true; }, 1,
       {"label taps on", "post GVWipeUpAllAnnotationsNotification", "not from circum", "show tab area"}, {}},
      {"back from another search", [&] { screen.fromCircum = false; }, 1, {}, {"post GVWipeUpAllAnnotationsNotification"}},
  };
  for (const Case& c : cases) {
    UIModeStack modes(screen);
    // Starts in a mode other than the one under test, since setting the current mode again has no
    // entry effects: mode 1 is reached from 2, the others from 1. The state is prepared only
    // afterwards, so that this first change cannot act on it.
    modes.setUiMode(c.mode == 1 ? 2 : 1, false);
    c.prepare();
    screen.take();
    modes.setUiMode(c.mode);
    const Log log = screen.take();
    auto at = log.begin();
    for (const auto& expected : c.expectedAmong) {
      // The search goes on from the previous match, so the expected entries must come in this
      // order but may have others between them. Once one is missing, the later ones fail too.
      at = std::find(at, log.end(), expected);
      EXPECT_NE(at, log.end()) << c.name << ": " << expected;
    }
    for (const auto& absent : c.absent) {
      EXPECT_EQ(std::find(log.begin(), log.end(), absent), log.end()) << c.name << ": " << absent;
    }
  }
}

// Loading the view enters mode 1 itself; that change knows the view is loading, so a search
// around a point left over does not wipe the map, and the first change still pushes and enters.
TEST_F(UIModes, AChangeBeforeTheViewLoadsLoadsItFirst) {
  screen.viewLoaded = false;
  screen.fromCircum = true;
  bool sawLoading = false;
  // Runs inside the outer setUiMode below, while the stack is loading the view, so the two calls
  // here re-enter the stack. The inner change to mode 1 saves None; the outer change then saves
  // mode 1 and enters search around, hence the packs None and Main.
  screen.onLoad = [&] {
    sawLoading = stack.isLoadingView();
    stack.setUiMode(kBaseViewUIModeNone);
    stack.setUiMode(BaseViewUIModeMain);
  };
  stack.setUiMode(BaseViewUIModeSearchAround);
  EXPECT_TRUE(sawLoading);
  EXPECT_FALSE(stack.isLoadingView());
  EXPECT_EQ(stack.uiMode(), BaseViewUIModeSearchAround);
  EXPECT_EQ(stackedModes(), (std::vector<int>{kBaseViewUIModeNone, BaseViewUIModeMain}));
  const Log log = screen.take();
  EXPECT_EQ(std::find(log.begin(), log.end(), "post GVWipeUpAllAnnotationsNotification"), log.end());
  EXPECT_TRUE(screen.fromCircum);

  // Before the view loads, even the current mode is entered again.
  RecordingUIModeScreen unloaded;
  unloaded.viewLoaded = false;
  UIModeStack modes(unloaded);
  modes.setUiMode(kBaseViewUIModeNone);
  // With the view loaded this would log only the cancel entry. None has no entry effects of its
  // own, so the closing posts follow the loading directly.
  EXPECT_EQ(unloaded.take(), concat({{"cancel pending work", "load view"}, kAfterEveryChange}));
}

class Navigation : public UIModes {
 protected:
  void SetUp() override {
    UIModes::SetUp();
    // The upload switch goes on before the manager is created. The manager gets its own file in
    // the sandbox, so that these counts stay apart from the shared statistics.
    platform::UserDefaults::standard().setBool("KKeyUserActionStatUpLoad", true);
    statistics = UserOpDataManager::create((sandbox.root() / "mapst.dat").string());
    stack.setStatistics(statistics);
    window->setRootViewController(frame);
    settle();
    screen.frame = frame.get();
    stack.setUiMode(BaseViewUIModeMain, false);
  }
  int64_t countedSeconds() const {
    const platform::Value* counts = statistics->uploadDataSet();
    return counts ? (*counts)[kStatNavigationDuration].asInt() : -1;
  }

  std::shared_ptr<UserOpDataManager> statistics;
  std::shared_ptr<platform::Window> window = makeWindow();
  std::shared_ptr<platform::ViewController> map = std::make_shared<platform::ViewController>();
  std::shared_ptr<KXFrameUINavigationController> frame = std::make_shared<KXFrameUINavigationController>(map);
};

TEST_F(Navigation, GuidanceMayTurnToLandscapeUntilItEnds) {
  EXPECT_EQ(frame->orientationMask(), 2u);
  stack.setUiMode(BaseViewUIModeNavigation);
  // 26 is the former 2 plus 8 and 16. With those bits the turn to landscape left below is
  // accepted; with 2 alone, after the return, the same call is refused.
  EXPECT_EQ(frame->orientationMask(), 26u);
  EXPECT_EQ(frame->presentedViewController(), nullptr) << "the empty screen came and went";
  EXPECT_TRUE(window->rotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft, 0));
  window->rotateToInterfaceOrientation(platform::InterfaceOrientationPortrait, 0);
  stack.restoreUiMode();
  EXPECT_EQ(frame->orientationMask(), 2u);
  EXPECT_EQ(frame->presentedViewController(), nullptr);
  EXPECT_FALSE(window->rotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft, 0));
}

TEST_F(Navigation, EnteringFromARouteResultAndCancellingReturnsToIt) {
  auto list = std::make_shared<platform::ViewController>();
  stack.setUiMode(BaseViewUIModeRouteResult);
  stack.setStackedViewControllers({list});
  screen.position = UIModeMapPosition{{5000, 6000}, 12};
  stack.setUiMode(BaseViewUIModeNavigation);
  // The move made during guidance must not survive: the pack saved on entering navigation holds
  // 5000,6000 at scale 12, and the return brings that back.
  screen.position = UIModeMapPosition{{7000, 8000}, 16};
  stack.restoreUiMode();
  EXPECT_EQ(stack.uiMode(), BaseViewUIModeRouteResult);
  EXPECT_EQ(screen.position, (UIModeMapPosition{{5000, 6000}, 12}));
  EXPECT_EQ(stack.stackedViewControllers(), std::vector<std::shared_ptr<platform::ViewController>>{list});
}

TEST_F(Navigation, TheTimeInGuidanceIsCountedInWholeSecondsOnce) {
  stack.setUiMode(BaseViewUIModeNavigation);
  // 125.7 s counts as 125: the fraction is cut off, as rounding would give 126. Leaving also
  // clears the start time, so the same stretch cannot be counted twice.
  clock_->advance(125.7);
  stack.restoreUiMode();
  EXPECT_EQ(countedSeconds(), 125);
  EXPECT_FALSE(stack.naviStartTime());

  stack.setUiMode(BaseViewUIModeNavigation);
  // Entering navigation recorded a start time, so it is taken away by hand. The 30 s that follow
  // must leave the total at 125, not 155.
  stack.setNaviStartTime(std::nullopt);  // no start time recorded
  clock_->advance(30);
  stack.restoreUiMode();
  EXPECT_EQ(countedSeconds(), 125) << "leaving without a start time counts nothing";
}

}  // namespace
