// The favourite screens without the application: the add-or-rename screen's refusals and what it
// stores, the list newest first with its edit button and empty picture, the sync bar's states,
// and the sign-in sheet that offers the messenger's sign-in alone.
#include <gtest/gtest.h>

#include "account/favorites/screens/favorite_add_to_controller.hpp"
#include "account/favorites/screens/favorite_view_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "tests/account/favorites/favorite_fixtures.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_label_image_label_view.hpp"

using namespace platform;

namespace {

// Each test gets a fresh sandbox, folder, manager and navigation stack, because the framework
// builds a new fixture object for every test. The screens are driven by calling their handlers
// directly and reading back their labels, alerts and rows, while the shared manager shows what was
// really stored. Only the state outside the object, the user defaults and the sign-in probe, has
// to be reset by hand.
class FavoriteScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { UserDefaults::resetStandardForTesting(); }
  void TearDown() override {
    // Work still queued on the main loop runs here, while the manager and the navigation stack
    // exist; the fixture's members are destroyed only after this method returns.
    RunLoop::main().runUntilIdle();
    // The probe is static, so one set by a test would otherwise still answer in the next.
    FavoriteViewController::setSignedInProbe({});
  }
  // The place and the mode are set before the view is asked for, so whatever is built from them,
  // such as the bar's title, sees the right values. The result of view() is dropped: the call is
  // made only so that the view exists before a test uses it.
  std::shared_ptr<FavoriteAddToController> addScreen(std::shared_ptr<JsonPOIInfo> place, bool rename) {
    auto screen = std::make_shared<FavoriteAddToController>(manager_);
    screen->setInfo(std::move(place));
    screen->setRenameMode(rename);
    navigation_->pushViewController(screen, false);
    screen->view();
    return screen;
  }

  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder folder_;
  // Initialised from folder_, so it must stay declared after it. Destruction runs in reverse,
  // which also lets the fixture's hold on the manager go before the folder object does.
  std::shared_ptr<FavoriteDataManager> manager_ = std::make_shared<FavoriteDataManager>(folder_.path());
  // The plain root controller gives a saved screen something to return to, and the tests something
  // to pop back to.
  std::shared_ptr<NavigationController> navigation_ =
      std::make_shared<NavigationController>(std::make_shared<ViewController>());
};

TEST_F(FavoriteScreensTest, SavingANameRefusesEmptyAndBlankNamesAndStoresATrimmedOne) {
  struct Case {
    const char* typed;
    const char* alert;  // "" when stored
    const char* stored;
  };
  // The order matters: both refused names expect an empty store, so the name that is stored has to
  // come last. An empty name and one made only of whitespace, line break included, get different
  // alerts.
  for (const Case& c : {Case{"", "名称不能为空", nullptr}, Case{"   \n ", "名称不能全为空格", nullptr},
                        Case{"  新名字 ", "", "新名字"}}) {
    SCOPED_TRACE(c.typed);
    // The stack is shared by all cases, so each starts from the root and not on top of the
    // previous case's screen.
    navigation_->popToRootViewControllerAnimated(false);
    auto screen = addScreen(placeAt(1, 1, "原名"), false);
    EXPECT_EQ(screen->navigationBar()->title(), "添加到收藏");
    screen->textName()->setText(c.typed);
    const bool saved = screen->save();
    EXPECT_EQ(screen->lastAlert(), c.alert);
    EXPECT_EQ(saved, c.stored != nullptr);
    if (c.stored) {
      ASSERT_EQ(manager_->POIs().size(), 1u);
      EXPECT_EQ(manager_->POIs()[0]->name(), c.stored);
      EXPECT_EQ(navigation_->topViewController(), navigation_->viewControllers().front().get()) << "the screen went";
    } else {
      EXPECT_TRUE(manager_->POIs().empty());
    }
  }
}

TEST_F(FavoriteScreensTest, RenamingToTheSameNameWritesNothingAndAFullStoreIsRefused) {
  manager_->addPOI(syncedAt(1, 1, "同名", 9, 1));
  auto screen = addScreen(manager_->POIs()[0], true);
  EXPECT_EQ(screen->navigationBar()->title(), "重命名");
  // Trimmed, this equals the current name, so save() reports success without changing anything.
  screen->textName()->setText(" 同名 ");
  EXPECT_TRUE(screen->save());
  // The place has an id, and renaming a synced place counts as a deletion plus an upload; a rename
  // wrongly carried out would leave id 9 here.
  EXPECT_TRUE(manager_->deletedPOIIDs().empty());
  // This also relies on addPOI above not writing the places file itself.
  EXPECT_FALSE(std::filesystem::exists(folder_ / FavoriteDataManager::kPlacesFile));

  // Position (1, 1) is taken, so counting starts at 2, and each new i gives a position not used
  // before. The loop ends on the size, so a place that failed to add to the list would keep it
  // running.
  for (int i = 2; manager_->POIs().size() < FavoriteDataManager::kMaximumPlaces; ++i) manager_->addPOI(placeAt(i, i, "p"));
  auto full = addScreen(placeAt(99999, 99999, "新的"), false);
  EXPECT_FALSE(full->save());
  EXPECT_EQ(full->lastAlert(), "收藏夹已满，请整理收藏夹后再试");
}

TEST_F(FavoriteScreensTest, TheListShowsNewestFirstAndItsSyncBarFollowsTheRun) {
  auto list = std::make_shared<FavoriteViewController>(manager_);
  navigation_->pushViewController(list, false);
  list->view();
  TableView& table = *list->favoriteTableView();
  EXPECT_EQ(list->tableViewNumberOfRowsInSection(table, 0), 0);
  EXPECT_FALSE(list->noneResultView()->isHidden());
  EXPECT_FALSE(dynamic_cast<Button*>(list->navigationBar()->rightBarView())->isEnabled());
  EXPECT_EQ(list->labelLastSyncTime()->text(), "登录后可将收藏的地点同步到云端");

  // Nothing here tells the list to reload, so its rows and the empty picture must follow the
  // manager by themselves.
  manager_->addPOI(placeAt(1, 1, "旧"));
  manager_->addPOI(placeAt(2, 2, "新"));
  ASSERT_EQ(list->tableViewNumberOfRowsInSection(table, 0), 2);
  EXPECT_TRUE(list->noneResultView()->isHidden());
  // The manager appends, so the rows run backwards through it: with two places, row 0 is index 1.
  auto first = list->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(0, 0));
  EXPECT_EQ(dynamic_cast<Label*>(first->viewWithTag(5))->text(), "新");

  // The test plays the manager's part and calls the delegate methods itself; no run takes place,
  // so the counts are simply those passed in.
  list->favoriteSynchronizeDidBegin();
  EXPECT_EQ(list->buttonSync()->currentTitle(), "取消");
  list->favoriteSynchronizeDidFinished(Value::dictionary({{"SyncPOICount", 2}, {"SyncRouteCount", 0}}));
  EXPECT_EQ(list->buttonSync()->currentTitle(), "同步");
  EXPECT_EQ(list->labelSyncResult()->text(), "共同步2个地点");
  EXPECT_TRUE(UserDefaults::standard().dateForKey(kFavoriteLastSyncTimeKey).has_value());
  list->favoriteSynchronizeDidFailWithError(Error{"x", -1, "", {}});
  EXPECT_EQ(list->lastToast(), "网络故障，请稍后重试！");
  EXPECT_EQ(list->status(), FavoriteViewController::Normal);
  // The time stored by the finished run is still shown after the failure.
  EXPECT_TRUE(list->labelLastSyncTime()->text().starts_with("上次同步："));

  // Deleting the first row removes the newest place.
  list->deleteRow(0);
  ASSERT_EQ(manager_->POIs().size(), 1u);
  EXPECT_EQ(manager_->POIs()[0]->name(), "旧");
}

// A route removed from the list is gone from disk at once, as a removed place is (it used to
// stay in the files until something else saved them, and came back after a kill).
TEST_F(FavoriteScreensTest, DeletingARouteRowRemovesItFromTheFilesAtOnce) {
  for (int type : {0, 1}) {
    auto route = std::make_shared<JsonRoute>();
    route->type = type;
    route->setStoredFileName("route-" + std::to_string(type) + ".r");
    ASSERT_TRUE(manager_->addRoute(route));
  }
  // Both routes are on disk before the deletion, so the second manager below finds one only if
  // deleteRow wrote the change itself.
  manager_->saveRoutes();
  auto list = std::make_shared<FavoriteViewController>(manager_);
  navigation_->pushViewController(list, false);
  list->view();
  list->handleSegmentChanged(1);
  ASSERT_EQ(list->tableViewNumberOfRowsInSection(*list->favoriteTableView(), 0), 2);
  list->deleteRow(0);  // the newest: type 1
  // A second manager on the same folder stands in for the next launch; nothing is saved explicitly
  // between the deletion and this read.
  FavoriteDataManager reread(folder_.path());
  reread.loadFromArchive();
  ASSERT_EQ(reread.routes().size(), 1u);
  EXPECT_EQ(reread.routes()[0]->type, 0);
}

// A route row shows its start and end in the start-end title view (tag 100), the arrow between
// them, unknown ends named; a place row hides that view.
TEST_F(FavoriteScreensTest, ARouteRowShowsItsStartAndEndWithTheArrow) {
  struct Case {
    const char* start;
    const char* end;
    std::vector<std::string> shown;
  };
  for (const Case& c : {Case{"合肥站", "天鹅湖", {"合肥站", "天鹅湖"}}, Case{"", "", {"未知起点", "未知终点"}}}) {
    auto route = std::make_shared<JsonRoute>();
    route->startPoint = GVPointInfo::initWithName(c.start, {});
    route->endPoint = GVPointInfo::initWithName(c.end, {});
    route->description = "约20分钟";
    route->setStoredFileName(std::string("route-") + c.start + ".r");
    // A manager for each case keeps the route count at 1; a shared one would hold two routes on
    // the second pass.
    auto manager = std::make_shared<FavoriteDataManager>(folder_.path() / c.end);
    ASSERT_TRUE(manager->addRoute(route));
    manager->addPOI(placeAt(1, 1, "家"));
    auto list = std::make_shared<FavoriteViewController>(manager);
    navigation_->pushViewController(list, false);
    list->view();
    TableView& table = *list->favoriteTableView();
    list->handleSegmentChanged(1);
    ASSERT_EQ(list->tableViewNumberOfRowsInSection(table, 0), 1);
    auto cell = list->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(0, 0));
    auto* title = dynamic_cast<GVLabelImageLabelView*>(cell->viewWithTag(100));
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->isHidden());
    EXPECT_EQ(title->titleList(), c.shown);
    EXPECT_TRUE(title->isForceStartEndMode());
    EXPECT_EQ(title->fontSize(), 16);
    EXPECT_EQ(title->textColor(), Color::black());
    EXPECT_TRUE(title->image()) << "the arrow";
    EXPECT_TRUE(cell->viewWithTag(5)->isHidden()) << "the name line gives way";
    EXPECT_EQ(dynamic_cast<Label*>(cell->viewWithTag(3))->text(), "约20分钟");

    // The same table now serves a place row, so the two views must swap visibility back, whether
    // or not the cell is reused.
    list->handleSegmentChanged(0);
    auto place = list->tableViewCellForRowAtIndexPath(table, IndexPath::forRow(0, 0));
    EXPECT_TRUE(place->viewWithTag(100)->isHidden());
    EXPECT_FALSE(place->viewWithTag(5)->isHidden());
    navigation_->popViewControllerAnimated(false);
  }
}

TEST_F(FavoriteScreensTest, WithoutASignedInAccountTheSheetOffersOnlyTheMessengerSignIn) {
  auto list = std::make_shared<FavoriteViewController>(manager_);
  navigation_->pushViewController(list, false);
  list->view();
  bool formOpened = false;
  manager_->setLoginFormOpener([&](FavoriteDataManager&) { formOpened = true; });
  // An account with nobody signed in. It drops the callback and the login completion, so no answer
  // from it can advance or end a run.
  struct NobodyAccount : FavoriteCloudAccount {
    bool isKXLogined() const override { return false; }
    bool canAutoLogin() override { return false; }
    void autoLoginWithCompletion(std::function<void(bool)>) override {}
    bool isRIZarServerLogined() const override { return false; }
    bool loginMapServer() override { return false; }
    int staNetRequest() const override { return 0; }
    void setStaNetRequest(int) override {}
    void setCallBack(CallBack) override {}
    void idListFromKXCloud() override {}
    void batchDeleteFromKXCloud(const std::vector<Value>&) override {}
    void batchAddPOIToKXCloud(const std::vector<std::shared_ptr<JsonPOIInfo>>&) override {}
    void batchGetPOIFromKXCloud(const std::vector<Value>&) override {}
    void cancelRequest() override {}
    void useSession(uint64_t, const std::string&, const std::string&) override {}
  };
  manager_->setCloudAccount(std::make_shared<NobodyAccount>());
  FavoriteViewController::setSignedInProbe([] { return false; });
  list->handleSyncButton();
  ASSERT_TRUE(list->signInSheet());
  EXPECT_EQ(list->signInSheet()->titles(), std::vector<std::string>{"KX登录"});
  // The opener only sets a flag and no sign-in follows, so the run stays waiting.
  list->gvActionSheetClickedButtonAtIndex(*list->signInSheet(), 0);
  EXPECT_TRUE(formOpened);
  EXPECT_TRUE(manager_->isSynchronizing());
  // Covered by the form, the list keeps the run; leaving it cancels the run.
  // (No window here: the test tells the list what the navigation would.)
  navigation_->pushViewController(std::make_shared<ViewController>(), false);
  // The two viewWillDisappear calls are identical; only the stack differs. Here the list is still
  // on it beneath the new screen, while after the pop below it is gone, so the stack must change
  // before each call.
  list->viewWillDisappear(false);
  EXPECT_TRUE(manager_->isSynchronizing());
  navigation_->popToRootViewControllerAnimated(false);
  list->viewWillDisappear(false);
  EXPECT_FALSE(manager_->isSynchronizing());
}

}  // namespace
