// The deals screen over a data manager whose group-buy server on 127.0.0.1 answers as each test
// scripts: a reused row shows only its own deal, a filter chosen again sends nothing while another
// asks for page 1 without a position fix, and opening one list closes the other.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/gv_connection_pool.hpp"
#include "core/gv_nsstring.hpp"
#include "core/ui/orientation_policy.hpp"
#include "core/serialization/package_exchange.hpp"
#include "deals/protocol/tuan_records.hpp"
#include "deals/screens/gv_group_on_cells.hpp"
#include "deals/screens/gv_group_on_main_view_controller.hpp"
#include "deals/screens/gv_tuan_error_toast_view.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "platform/ui/window.hpp"
#include "tests/support/temporary_folder.hpp"
#include "widgets/gv_strike_through_label_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;
using testsupport::HTTPTestResponse;
using testsupport::RecordedHTTPRequest;

namespace {

// Serializes a record as the body of a reply to the given command. The result is a string because
// the test server takes its response bodies as strings. A record that cannot be encoded raises
// here, while the reply is being prepared.
template <class Record>
std::string replyPacket(const std::string& command, const Record& record) {
  PackageHead head;
  head.lTime = 1400000000;
  std::vector<char> body;
  rul::structToBytes(record, body);
  const auto bytes = encodePackage({11, command, "vurn", "0"}, head, body, rul::VsxErrorPolicy::Raise);
  return std::string(bytes.begin(), bytes.end());
}

// Reads the command back out of a request body. The server picks its scripted reply by it, and
// searchCount counts by it.
std::string commandOf(const std::string& bytes) {
  Package package;
  rul::bytesToStruct(package, std::vector<char>(bytes.begin(), bytes.end()));
  return package.strCmd;
}

// Every test starts from a loaded screen: position known, ten deals shown, district and sort lists
// received, and the statistics log empty. Tests change what happens next by scripting another
// reply for a command.
class DealsScreen : public testing::Test {
 protected:
  void SetUp() override {
    UserDefaults::resetStandardForTesting();
    Application::sharedApplication().resetForTesting();
    registerGroupOnLayouts();
    server.setHandler([this](const RecordedHTTPRequest& request) -> HTTPTestResponse {
      // The handler and script() both touch replies, so both take the mutex; a test can swap a
      // reply while the server is running.
      std::lock_guard lock(mutex);
      const auto found = replies.find(commandOf(request.body));
      // A command nobody scripted gets a 404, so an unexpected request shows up as a failure
      // instead of receiving some other command's reply.
      if (found == replies.end()) return {404, {}, {}, {}};
      return {200, {}, {}, found->second};
    });
    GVTuanDataManager::Environment environment;
    environment.position = [this] {
      // Counted so that a test can prove that an action did not ask for the position again.
      ++positionReads;
      return GVTuanDataManager::Position{true, {221670271, 109131977}, "合肥"};
    };
    // Any city name maps to the same id, so the tests do not depend on a city table.
    environment.cityId = [](std::string_view) -> std::optional<int> { return 5; };
    environment.endpoint = server.url("/");
    environment.icons = std::make_shared<GVImageManager>("groupon", sandbox.root() / "icons");
    environment.categoryFolder = sandbox.root();
    manager = std::make_shared<GVTuanDataManager>(environment);
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted.emplace_back(key); });

    // Two districts, of which only the first has a business area. In the filter list "全城" comes
    // first, so vRegions[0] is found at index 1 there.
    tuan::GetRegionByCityResponse regions;
    regions.vRegions.resize(2);
    regions.vRegions[0].sDistrict_name = "蜀山区";
    regions.vRegions[0].vBuzArea = {"长江西路"};
    regions.vRegions[1].sDistrict_name = "包河区";
    script(tuan::CMD_GET_REGION_BY_CITY, replyPacket(tuan::CMD_GET_REGION_BY_CITY, regions));
    tuan::GetSortInfosResponse sorts;
    sorts.vSortInfos.resize(2);
    sorts.vSortInfos[0] = {};
    sorts.vSortInfos[0].iId = 1;
    sorts.vSortInfos[0].sDisplay = "默认";
    sorts.vSortInfos[1].iId = 2;
    sorts.vSortInfos[1].sDisplay = "距离";
    script(tuan::CMD_GET_SORTINFOS, replyPacket(tuan::CMD_GET_SORTINFOS, sorts));
    script(tuan::CMD_SEARCH_DEALS, page(10));

    // Located, the first page in, then the screen pushed as the discover page does.
    struct Opener : GVTuanDataManagerDelegate {
      void tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager&, int r) override { result = r; }
      void tuanDataManagerDidFailWithError(GVTuanDataManager&, const Error&) override {}
      void tuanDataManagerLocationChangeWithResult(GVTuanDataManager& m, int r) override {
        // The deals are requested from inside the location callback, and only when it reports 1.
        // Any other outcome, like a failure, leaves result empty, and the wait below ends the
        // setup after ten seconds.
        if (r == 1) m.requestDealsInfo(self.lock());
      }
      // Weak, because a shared pointer to itself would keep the object alive for good. It can be
      // filled in only after make_shared has returned.
      std::weak_ptr<GVTuanDataManagerDelegate> self;
      std::optional<int> result;
    };
    auto opener = std::make_shared<Opener>();
    opener->self = opener;
    manager->refreshLocationAsync(opener);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return opener->result.has_value(); }, 10));

    window = std::make_shared<Window>(Rect(0, 0, 320, 480));
    navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    screen = GVGroupOnMainViewController::create(manager);
    // The first page was loaded before the screen existed, so the screen never hears that result
    // from the manager and is given it by hand before it is pushed.
    screen->setDealResult(*opener->result);
    screen->setBackButtonName("返回");
    navigation->pushViewController(screen, false);
    RunLoop::main().runUntilIdle();
    // The district and sort lists arrive one after the other.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return manager->iFilterReqFlag() == 0; }, 10));
    // Drops whatever the setup counted, so a test compares only its own button presses.
    counted.clear();
  }
  // The counter is static and its callback captures this, so it is cleared before the fixture goes
  // away. Cancelling keeps a pending reply from being handled after the test.
  void TearDown() override {
    GVUserActionStatistics::setCounter({});
    manager->cancelRequest();
    UserDefaults::resetStandardForTesting();
  }

  // Replaces the reply for every later request with this command; it stays in force until it is
  // scripted again.
  void script(const std::string& command, std::string reply) {
    std::lock_guard lock(mutex);
    replies[command] = std::move(reply);
  }
  // Builds a search reply with n deals, whose ids run from prefix + "0" upwards. Another prefix
  // lets a test tell a freshly loaded page from the old one, as "s0" from "d0".
  std::string page(int n, const std::string& prefix = "d") {
    tuan::SearchDealsResponse response;
    for (int i = 0; i < n; ++i) {
      tuan::DealInfo deal;
      deal.sDeal_id = prefix + std::to_string(i);
      deal.sTitle = "团购" + std::to_string(i);
      deal.iCurrent_price = 10;
      // Only deal 0 has a list price and a region. Anything of these seen in another row must be
      // left over from a reused cell.
      deal.iList_price = i == 0 ? 128 : 0;
      if (i == 0) deal.vRegions = {"长江西路"};
      response.vDeals.push_back(deal);
    }
    return replyPacket(tuan::CMD_SEARCH_DEALS, response);
  }
  size_t searchCount() const {
    size_t count = 0;
    // The comparison adds 1 or 0. The server's record also holds the searches of the setup, so
    // tests compare with a count taken earlier and not with a fixed number.
    for (const auto& request : server.requests()) count += commandOf(request.body) == tuan::CMD_SEARCH_DEALS;
    return count;
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::HTTPTestServer server;
  std::mutex mutex;
  std::map<std::string, std::string> replies;
  std::shared_ptr<GVTuanDataManager> manager;
  std::shared_ptr<Window> window;
  std::shared_ptr<NavigationController> navigation;
  std::shared_ptr<GVGroupOnMainViewController> screen;
  std::vector<std::string> counted;
  int positionReads = 0;
};

TEST_F(DealsScreen, AReusedRowShowsOnlyItsOwnDeal) {
  TableView& table = *screen->resultView();
  ASSERT_EQ(table.numberOfRowsInSection(0), 10);
  table.layoutIfNeeded();
  auto first = table.cellForRowAtIndexPath(IndexPath{0, 0});
  ASSERT_TRUE(first);
  EXPECT_EQ(dynamic_cast<Label*>(first->viewWithTag(GroupOnCellRegion))->text(), "长江西路");
  // The raw pointer serves only to recognise the cell later. The shared one is released below, so
  // the test itself does not hold on to a cell that the table is meant to reuse.
  const TableViewCell* firstCell = first.get();
  const Rect distance = first->viewWithTag(GroupOnCellDistance)->frame();
  first.reset();
  // Scrolled to the end, row 0's cell comes back for a later row, whose deal has no region and
  // no list price.
  table.setContentOffset({0, table.contentSize().height - table.bounds().height()}, false);
  // The offset is the content height less the visible height, which brings the last rows into
  // view; laying out then fills them.
  table.layoutIfNeeded();
  // The checks in the loop run only for the recycled cell. Without this flag the test would also
  // pass if no cell had been reused at all.
  bool reused = false;
  for (const IndexPath& path : table.indexPathsForVisibleRows()) {
    auto cell = table.cellForRowAtIndexPath(path);
    if (cell.get() != firstCell) continue;
    reused = true;
    EXPECT_EQ(dynamic_cast<Label*>(cell->viewWithTag(GroupOnCellRegion))->text(), "") << path.row;
    // The label's width may change with its text, so the frames are not compared directly; the sum
    // of x and width has to stay the same.
    const Rect again = cell->viewWithTag(GroupOnCellDistance)->frame();
    EXPECT_DOUBLE_EQ(again.origin.x + again.size.width, distance.origin.x + distance.size.width)
        << "the distance keeps its right edge";
    EXPECT_FALSE(dynamic_cast<ImageView*>(cell->viewWithTag(GroupOnCellIcon))->image());
    // The strike label is found by its type among the content view's subviews. Counting them
    // catches a cell that gains another label each time it is filled.
    int strikeLabels = 0;
    for (const auto& view : cell->contentView().subviews()) {
      if (auto* strike = dynamic_cast<GVStrikeThroughLabelView*>(view.get())) {
        ++strikeLabels;
        // The later deals have list price 0, so the text must have changed from the "¥ 128" of row
        // 0.
        EXPECT_EQ(strike->text(), "¥ 0");
      }
    }
    EXPECT_EQ(strikeLabels, 1) << "one list-price label per cell, reused with it";
  }
  EXPECT_TRUE(reused);
}

// The list price's line runs under the digits only: from after "¥ " to the text's end.
TEST_F(DealsScreen, TheListPricesStrikeCoversItsDigitsOnly) {
  TableView& table = *screen->resultView();
  table.layoutIfNeeded();
  auto first = table.cellForRowAtIndexPath(IndexPath{0, 0});
  ASSERT_TRUE(first);
  GVStrikeThroughLabelView* strike = nullptr;
  for (const auto& view : first->contentView().subviews()) {
    if (auto* found = dynamic_cast<GVStrikeThroughLabelView*>(view.get())) strike = found;
  }
  ASSERT_TRUE(strike);
  ASSERT_EQ(strike->text(), "¥ 128");
  // The line must start where "¥ " ends and stop where "¥ 128" ends. Both widths are measured with
  // the label's own font, so no pixel numbers are fixed here.
  const Rect line = strike->strikeThroughRect(strike->bounds());
  EXPECT_DOUBLE_EQ(line.origin.x, GVNSString::sizeWithFont(*strike->font(), "¥ ").width);
  EXPECT_DOUBLE_EQ(line.origin.x + line.size.width, GVNSString::sizeWithFont(*strike->font(), "¥ 128").width);
  EXPECT_LE(line.origin.x + line.size.width, strike->bounds().width());
}

TEST_F(DealsScreen, TheSameFilterSendsNothingAnotherAsksForPageOne) {
  // The setup has already searched, so the checks below are relative to this count.
  const size_t before = searchCount();
  screen->handleDistanceButton();
  ASSERT_TRUE(screen->distanceFilterList());
  EXPECT_FALSE(screen->distanceFilterList()->isHidden());
  // "全城" is already chosen.
  screen->didSelectAtIndex(*screen->distanceFilterList(), 0, -1);
  // A request that is not sent cannot be waited for, so the run loop gets 0.3 s in which one would
  // have shown up.
  RunLoop::main().runFor(0.3);
  EXPECT_EQ(searchCount(), before);
  EXPECT_FALSE(screen->isReloading());
  EXPECT_TRUE(screen->distanceFilterList()->isHidden());

  // 蜀山区 (its whole district): page 1 with the header loading, no new position fix.
  script(tuan::CMD_SEARCH_DEALS, page(10, "s"));
  // Taken just before the tap; the setup has read the position already, so only the difference
  // counts.
  const int reads = positionReads;
  screen->handleDistanceButton();
  screen->distanceFilterList()->setIndex(1, 0);  // as a tap on the list leaves it
  // The first index picks the district, the second an entry within it, where 0 stands for the
  // whole district. Index 1 is therefore vRegions[0], as "全城" takes index 0.
  screen->didSelectAtIndex(*screen->distanceFilterList(), 1, 0);
  EXPECT_TRUE(screen->isReloading());
  EXPECT_EQ(positionReads, reads) << "no new position fix";
  EXPECT_TRUE(screen->bNeedRefreshLocation()) << "the next pull refreshes the position";
  EXPECT_EQ(screen->distanceButton()->currentTitle(), "蜀山区");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen->isReloading(); }, 10));
  // Exactly one search more: the tap on "全城" added none and this one added one.
  EXPECT_EQ(searchCount(), before + 1);
  EXPECT_EQ(manager->strRegion(), "蜀山区");
  EXPECT_EQ(*manager->dealsArray().front()->sDeal_id, "s0");
  EXPECT_EQ(manager->iRegionL1, 1);
  // A business area of it.
  screen->handleDistanceButton();
  // With the whole district at 0, second index 1 is vBuzArea[0], so the region becomes the
  // business area's name and no longer the district's.
  screen->didSelectAtIndex(*screen->distanceFilterList(), 1, 1);
  EXPECT_EQ(manager->strRegion(), "长江西路");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen->isReloading(); }, 10));
}

TEST_F(DealsScreen, OpeningOneListClosesTheOther) {
  screen->handleSortingButton();
  ASSERT_TRUE(screen->sortFilterList());
  EXPECT_FALSE(screen->sortFilterList()->isHidden());
  EXPECT_TRUE(screen->sortingButton()->isSelected());
  // Only the category button is pressed here, yet the sort list has to hide and its button has to
  // lose its selected look.
  screen->handleCategoryButton();
  EXPECT_TRUE(screen->sortFilterList()->isHidden());
  EXPECT_FALSE(screen->sortingButton()->isSelected());
  ASSERT_TRUE(screen->categoryFilterList());
  EXPECT_FALSE(screen->categoryFilterList()->isHidden());
  // Two presses give three entries. The second I_GPO_SORT_BTN is logged while the category button
  // closes the sort list, after the category button has logged its own key.
  EXPECT_EQ(counted, (std::vector<std::string>{"I_GPO_SORT_BTN", "I_GPO_CATEG_BTN", "I_GPO_SORT_BTN"}));
  // The category list holds "全部类别" and the shipped tree.
  EXPECT_GT(screen->categoryArray().size(), 1u);
  // A tap beside the list closes it with its button.
  screen->cancelSelect(*screen->categoryFilterList());
  // Hiding the list is not enough; the button that opened it must be deselected too.
  EXPECT_TRUE(screen->categoryFilterList()->isHidden());
  EXPECT_FALSE(screen->categoryFilterButton()->isSelected());
}

}  // namespace

namespace {

// Looks only at the direct subviews and returns the first toast, or null when there is none. The
// view keeps ownership, so the pointer is good only while the toast stays in it.
GVTuanErrorToastView* toastIn(View& view) {
  for (const auto& subview : view.subviews()) {
    if (auto* toast = dynamic_cast<GVTuanErrorToastView*>(subview.get())) return toast;
  }
  return nullptr;
}

TEST_F(DealsScreen, BadRepliesAndFailuresKeepTheListAndSaySo) {
  TableView& table = *screen->resultView();
  // A page cut short: the list keeps its ten deals, no toast.
  const std::string whole = page(10, "x");
  // The server still answers 200, but half of the packet is missing, so the failure comes from
  // decoding the body and not from the connection.
  script(tuan::CMD_SEARCH_DEALS, whole.substr(0, whole.size() / 2));
  manager->requestNextPageDealsInfo(screen);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !manager->bDealRequesting(); }, 10));
  // Once the request is over, anything still queued for the screen is run before the rows are
  // counted.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(table.numberOfRowsInSection(0), 10);
  EXPECT_EQ(manager->dealsArray().size(), 10u);

  // A failure: 0.6 s later the toast says so below the filter bar, for three seconds.
  screen->tuanDataManagerDidFailWithError(*manager, Error{"NSURLErrorDomain", -1004, "refused", {}});
  EXPECT_FALSE(toastIn(*screen->view()));
  // 0.7 s is just past the 0.6 s delay and well within the three seconds that the toast stays. The
  // check before it shows that the toast does not come at once.
  RunLoop::main().runFor(0.7);
  GVTuanErrorToastView* toast = toastIn(*screen->view());
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->textLabel().text(), GVGroupOnMainViewController::kNetworkFailureText);
  // Touches pass through the toast, so the list beneath it can still be used while it is shown.
  EXPECT_TRUE(toast->passthroughTouches());
  EXPECT_EQ(table.numberOfRowsInSection(0), 10);
  EXPECT_TRUE(screen->bNeedRefreshLocation());

  // An empty first page under a filter: the empty row says nothing matched.
  script(tuan::CMD_SEARCH_DEALS, page(0));
  screen->handleCategoryButton();
  // Index 1 is the first category after "全部类别", and -1 means that no subcategory is chosen. The
  // index is set first, as a real tap would leave it, before the delegate is told.
  screen->categoryFilterList()->setIndex(1, -1);
  screen->didSelectAtIndex(*screen->categoryFilterList(), 1, -1);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !screen->isReloading(); }, 10));
  // No deals still make one row, the one that carries the message. Its cell is then asked for
  // directly from the screen.
  ASSERT_EQ(table.numberOfRowsInSection(0), 1);
  auto empty = screen->tableViewCellForRowAtIndexPath(table, IndexPath{0, 0});
  EXPECT_EQ(dynamic_cast<Label*>(empty->viewWithTag(GroupOnEmptyCellLabel))->text(),
            GVGroupOnMainViewController::kNoMatchText);

  // A server error that leaves no deals: the city has none.
  tuan::SearchDealsResponse refused;
  refused.iErrNo = 3;
  script(tuan::CMD_SEARCH_DEALS, replyPacket(tuan::CMD_SEARCH_DEALS, refused));
  manager->requestDealsInfo(screen);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !manager->bDealRequesting(); }, 10));
  RunLoop::main().runUntilIdle();
  // The category filter is still set, but the deals are no longer valid, and that decides the
  // text: it changes from no match to no deals.
  EXPECT_FALSE(screen->bDealsValid());
  empty = screen->tableViewCellForRowAtIndexPath(table, IndexPath{0, 0});
  EXPECT_EQ(dynamic_cast<Label*>(empty->viewWithTag(GroupOnEmptyCellLabel))->text(),
            GVGroupOnMainViewController::kNoDealsText);
  // The reply changes no button: the chosen category stays shown and can be changed back.
  EXPECT_TRUE(screen->categoryFilterButton()->isEnabled());
  EXPECT_EQ(screen->categoryFilterButton()->currentTitle(), manager->strCategory());
  // Rules out that the title check above passes merely because both texts are empty.
  EXPECT_NE(manager->strCategory(), "");
}

TEST_F(DealsScreen, TurnsAsTheApplicationAllows) {
  for (const bool landscape : {false, true}) {
    UserDefaults::standard().setBool(kSupportsLandscapeKey, landscape);
    // The allowed orientations are worked out from the setting by this call, so it has to follow
    // each change. Portrait is allowed either way, landscape only when the setting is on.
    updateOrientationMaskFromSettings();
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientationPortrait));
    EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientationLandscapeLeft), landscape);
  }
  // The last round leaves landscape on. TearDown resets the defaults but does not work the mask
  // out again, so the key is removed and the mask updated here for the tests that follow.
  UserDefaults::standard().removeObject(kSupportsLandscapeKey);
  updateOrientationMaskFromSettings();
}

}  // namespace
