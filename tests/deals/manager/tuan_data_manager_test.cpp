// The group-buy data manager against a group-buy server on 127.0.0.1 whose answers each test
// scripts: the request fields of each filter choice, pages appended and replaced, the filter
// lists one after another, the icon queue, the position and city, and bad replies that leave
// the list as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/gv_connection_pool.hpp"
#include "core/serialization/package_exchange.hpp"
#include "deals/manager/gv_tuan_data_manager.hpp"
#include "deals/protocol/tuan_records.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::RunLoop;
using testsupport::HTTPTestResponse;
using testsupport::RecordedHTTPRequest;

// Hefei's centre in map units.
constexpr _ZGMapPoint kCentre{221670271, 109131977};

// Wraps a record as the server would: the record becomes the body, and the command tells the
// receiver what it answers. The protocol number can be changed to make a well-formed packet of
// another version.
template <class Record>
std::string replyPacket(const std::string& command, const Record& record, int protocol = 11) {
  PackageHead head;
  head.lTime = 1400000000;
  std::vector<char> body;
  rul::structToBytes(record, body);
  const auto bytes = encodePackage({protocol, command, "vurn", "0"}, head, body, rul::VsxErrorPolicy::Raise);
  return std::string(bytes.begin(), bytes.end());
}

// The reverse step for requests: it decodes the outer packet and leaves the record in vBody for
// the caller to decode.
Package packageOf(const std::string& bytes) {
  Package package;
  rul::bytesToStruct(package, std::vector<char>(bytes.begin(), bytes.end()));
  return package;
}

// Writes each callback down as a short text with its numbers, so a test can compare the exact
// sequence of calls, including the ones that must not come.
class Recorder : public GVTuanDataManagerDelegate {
 public:
  void tuanDataManagerDidFinishReqDealsWithResult(GVTuanDataManager&, int result) override { events.push_back("deals " + std::to_string(result)); }
  void tuanDataManagerDidFailWithError(GVTuanDataManager&, const platform::Error&) override { events.push_back("fail"); }
  void tuanDataManagerLocationChangeWithResult(GVTuanDataManager&, int result) override {
    events.push_back("location " + std::to_string(result));
  }
  bool respondsToFilterCallback() const override { return filters; }
  void tuanDataManagerDidFinishReqFilterWithCmd(GVTuanDataManager&, int kind, int result) override {
    events.push_back("filter " + std::to_string(kind) + " " + std::to_string(result));
  }
  void tuanDataManagerDeleteRowsFrom(GVTuanDataManager&, int from, int to) override {
    events.push_back("delete " + std::to_string(from) + " " + std::to_string(to));
  }
  void tuanDataManagerInsertRowsFrom(GVTuanDataManager&, int from, int to) override {
    events.push_back("insert " + std::to_string(from) + " " + std::to_string(to));
  }
  bool filters = true;
  std::vector<std::string> events;
};

// Runs a manager against a local server. A test scripts one reply per command, starts a request
// and turns the main run loop until the expected event is recorded. Position and city table are
// plain members that a test changes between calls.
class TuanManager : public testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    // Set before the manager exists, so even a request made during its construction would get an
    // answer.
    server.setHandler([this](const RecordedHTTPRequest& request) { return answer(request); });
    manager = std::make_shared<GVTuanDataManager>(environment());
    recorder = std::make_shared<Recorder>();
  }
  void TearDown() override {
    // The channel is static, and one test installs its own; left in place it would serve the
    // managers of later tests.
    GVTuanDataManager::setConfigChannel(nullptr);
    // Stops outstanding requests while the server and the members the callbacks use still exist.
    manager->cancelRequest();
    platform::UserDefaults::resetStandardForTesting();
  }

  GVTuanDataManager::Environment environment() {
    GVTuanDataManager::Environment environment;
    // The closures read the fixture's members when they are called, so changing position or
    // cityIds affects a manager that was built earlier.
    environment.position = [this] { return position; };
    environment.cityId = [this](std::string_view name) -> std::optional<int> {
      const auto found = cityIds.find(std::string(name));
      if (found == cityIds.end()) return std::nullopt;
      return found->second;
    };
    environment.endpoint = server.url("/");
    environment.icons = std::make_shared<GVImageManager>("groupon", sandbox.root() / "icons");
    environment.categoryFolder = sandbox.root() / "svconfig";
    // The folder must exist before the tests write a category file into it.
    std::filesystem::create_directories(environment.categoryFolder);
    return environment;
  }

  HTTPTestResponse answer(const RecordedHTTPRequest& request) {
    // Icons are served by path and everything else by the command inside the packet. An icon with
    // "bad" in its name gets a 404.
    if (request.path.starts_with("/icon/")) {
      if (request.path.find("bad") != std::string::npos) return {404, {}, {}, {}};
      return {200, {}, {{"Content-Type", "image/png"}}, pngBytes()};
    }
    const Package package = packageOf(request.body);
    // The test thread may change the script while the server is answering, so both sides take the
    // lock.
    std::lock_guard lock(mutex);
    const auto scripted = replies.find(package.strCmd);
    // A command without a script gets a 404, which the manager reports as "deals -1" for a search.
    if (scripted == replies.end()) return {404, {}, {}, {}};
    return {200, {}, {{"Content-Type", "application/octet-stream"}}, scripted->second};
  }

  static std::string pngBytes() {
    // Read from disk once and shared by all icon replies; a failed read leaves the string empty.
    static const std::string bytes = [] {
      const auto png = platform::readFile(std::filesystem::path(VURN_SOURCE_DIR) / "resources/images/action_bg.png");
      return png.ok() ? std::string(png.value().begin(), png.value().end()) : std::string();
    }();
    return bytes;
  }

  void script(const std::string& command, std::string reply) {
    // Replaces any earlier reply for the command, and the new one stays until it is scripted
    // again.
    std::lock_guard lock(mutex);
    replies[command] = std::move(reply);
  }

  // A page of n deals numbered from `first`; icons that are "bad" answer 404.
  std::string dealsPage(int n, int first, int errorNumber = 0, const std::string& iconWord = "ok") {
    tuan::SearchDealsResponse page;
    page.iErrNo = errorNumber;
    // The total is fixed and does not depend on n; 29 matches the paging test's three pages of 10,
    // 10 and 9.
    page.iTotal_count = 29;
    for (int i = 0; i < n; ++i) {
      tuan::DealInfo deal;
      // Numbers run on from first, so dealsPage(10, 100) lists d100 to d109 and a test can tell
      // pages apart.
      deal.sDeal_id = "d" + std::to_string(first + i);
      deal.sTitle = "团购" + std::to_string(first + i);
      deal.sImagSmall_url = server.url("/icon/" + iconWord + std::to_string(first + i) + ".png");
      page.vDeals.push_back(deal);
    }
    return replyPacket(tuan::CMD_SEARCH_DEALS, page);
  }

  // The search requests the server has seen.
  std::vector<tuan::SearchDealsRequest> searches() const {
    // Decoded afresh from the recorded requests at each call, in the order they arrived. Icon
    // requests are skipped by their path, other packets by their command.
    std::vector<tuan::SearchDealsRequest> found;
    for (const auto& request : server.requests()) {
      if (request.path != "/") continue;
      const Package package = packageOf(request.body);
      if (package.strCmd != tuan::CMD_SEARCH_DEALS) continue;
      tuan::SearchDealsRequest search;
      // A malformed search request raises here and fails the test, instead of yielding a
      // half-filled record.
      rul::bytesToStruct(search, package.vBody, rul::VsxErrorPolicy::Raise);
      found.push_back(search);
    }
    return found;
  }
  std::vector<std::string> commandsSent() const {
    std::vector<std::string> found;
    for (const auto& request : server.requests()) {
      if (request.path == "/") found.push_back(packageOf(request.body).strCmd);
    }
    return found;
  }

  // Replies arrive through the main run loop, so waiting has to turn it rather than sleep. It
  // returns false when the limit of 10 is reached.
  bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 10); }
  bool waitForEvent(const std::string& event) {
    return waitFor([&] {
      // Looks through everything recorded since the last clear. An old event of the same text
      // would end the wait at once, so tests clear the list before they start the next request.
      return std::find(recorder->events.begin(), recorder->events.end(), event) != recorder->events.end();
    });
  }
  // Locates the user in Hefei (city 5).
  void locate() {
    manager->refreshLocationAsync(recorder);
    // Result 1 means located. The clear below also drops the filter events that come with a change
    // of city, so tests start from an empty list.
    ASSERT_TRUE(waitForEvent("location 1"));
    recorder->events.clear();
  }
  // Loads pages until `count` deals are listed, ten a page.
  void loadDeals(int pages) {
    // The reply is scripted before the request goes out. The first page uses the call that
    // replaces the list, the later ones the call that appends.
    script(tuan::CMD_SEARCH_DEALS, dealsPage(10, 0));
    manager->requestDealsInfo(recorder);
    ASSERT_TRUE(waitForEvent("deals 0"));
    for (int page = 2; page <= pages; ++page) {
      recorder->events.clear();
      // Page 2 starts at (2 - 1) * 10 = 10, so two pages list d0 to d19 without a gap.
      script(tuan::CMD_SEARCH_DEALS, dealsPage(10, (page - 1) * 10));
      manager->requestNextPageDealsInfo(recorder);
      ASSERT_TRUE(waitForEvent("deals 0"));
    }
    recorder->events.clear();
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::HTTPTestServer server;
  std::mutex mutex;
  std::map<std::string, std::string> replies;
  // Valid, located at the centre of Hefei, with the name that cityIds turns into 5. These members
  // come before the manager, whose environment reads them, and so outlive it.
  GVTuanDataManager::Position position{true, kCentre, "合肥"};
  std::map<std::string, int> cityIds{{"合肥", 5}, {"芜湖", 7}};
  std::shared_ptr<GVTuanDataManager> manager;
  std::shared_ptr<Recorder> recorder;
};

TEST_F(TuanManager, FilterChoicesBecomeRequestFields) {
  locate();
  script(tuan::CMD_SEARCH_DEALS, dealsPage(10, 0));
  struct Case {
    const char* what;
    std::function<int()> choose;
    int returned;
    int radius;
    const char* region;
    const char* category;
    int sortId;
  };
  // The rows run in order and build on each other: the category row still expects the district
  // chosen before it. With a district the radius is -1, for the whole city 5000. Sort index 2
  // sends id 3, and index 7, past the options, falls back to id 1. The second row is refused, so
  // its other fields are not looked at.
  const Case cases[] = {
      {"a district", [&] { return manager->filterRequestOnRegion(recorder, "蜀山区"); }, 0, -1, "蜀山区", "", 1},
      {"the same district", [&] { return manager->filterRequestOnRegion(recorder, "蜀山区"); }, -1, 0, nullptr, nullptr, 0},
      {"a category", [&] { return manager->filterRequestOnCategory(recorder, "火锅"); }, 0, -1, "蜀山区", "火锅", 1},
      {"the third sort option", [&] { return manager->filterRequestOnSortInfo(recorder, 2); }, 0, -1, "蜀山区", "火锅", 3},
      {"a sort index past the options", [&] { return manager->filterRequestOnSortInfo(recorder, 7); }, 0, -1, "蜀山区", "火锅", 1},
      {"back to the whole city", [&] { return manager->filterRequestOnRegion(recorder, ""); }, 0, 5000, "", "火锅", 1},
      {"all categories", [&] { return manager->filterRequestOnCategory(recorder, ""); }, 0, 5000, "", "", 1},
  };
  for (const Case& c : cases) {
    const size_t before = searches().size();
    recorder->events.clear();
    EXPECT_EQ(c.choose(), c.returned) << c.what;
    if (c.returned != 0) {
      // A refused choice must send nothing; turning the loop a little gives a wrongly sent request
      // time to show up.
      RunLoop::main().runFor(0.2);
      EXPECT_EQ(searches().size(), before) << c.what;
      continue;
    }
    ASSERT_TRUE(waitForEvent("deals 0")) << c.what;
    const auto sent = searches();
    // Exactly one new request per choice, so sent.back() is surely the one made by this row.
    ASSERT_EQ(sent.size(), before + 1) << c.what;
    const tuan::SearchDealsRequest& request = sent.back();
    EXPECT_EQ(request.sCityId, "5") << c.what;
    EXPECT_EQ(request.iRadius, c.radius) << c.what;
    EXPECT_EQ(request.sRegion, c.region) << c.what;
    EXPECT_EQ(request.sCategory, c.category) << c.what;
    EXPECT_EQ(request.iSortId, c.sortId) << c.what;
    // A changed filter starts again at the first page, whatever was loaded before.
    EXPECT_EQ(request.iPage, 1) << c.what;
    EXPECT_EQ(request.iLimit, 10) << c.what;
    // The position is held in map units but sent as degrees; kCentre must come out near 117.283
    // east and 31.861 north.
    EXPECT_NEAR(request.fLongitude, 117.283, 0.001) << c.what;
    EXPECT_NEAR(request.fLatitude, 31.861, 0.001) << c.what;
  }
}

TEST_F(TuanManager, PagesAppendUntilAShortPage) {
  locate();
  loadDeals(2);
  // Two full pages of ten leave paging open, because only a page shorter than the limit marks the
  // end.
  EXPECT_EQ(manager->dealsArray().size(), 20u);
  EXPECT_FALSE(manager->isReachMaxCount());

  script(tuan::CMD_SEARCH_DEALS, dealsPage(9, 20));
  manager->requestNextPageDealsInfo(recorder);
  // While the page is on its way a second call does nothing at all.
  manager->requestNextPageDealsInfo(recorder);
  ASSERT_TRUE(waitForEvent("deals 0"));
  // The range ends one past the last new row: nine deals after the first 20 give 20 to 29. The
  // rows are announced before the result.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"insert 20 29", "deals 0"}));
  EXPECT_EQ(searches().back().iPage, 3);
  // Two searches came from loadDeals and one from here, although the next page was asked for
  // twice.
  EXPECT_EQ(searches().size(), 3u);
  EXPECT_TRUE(manager->isReachMaxCount());

  recorder->events.clear();
  manager->requestNextPageDealsInfo(recorder);
  // Checked without waiting: past the end, the call reports -1 straight away and sends no request.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"deals -1"});
  RunLoop::main().runFor(0.2);
  EXPECT_EQ(searches().size(), 3u);

  // A new first page replaces the list.
  recorder->events.clear();
  script(tuan::CMD_SEARCH_DEALS, dealsPage(10, 100));
  manager->requestDealsInfo(recorder);
  ASSERT_TRUE(waitForEvent("deals 0"));
  // Replacing the list gives a delete call and no insert call, even though ten new deals have
  // arrived.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"delete 0 0", "deals 0"}));
  EXPECT_EQ(manager->dealsArray().size(), 10u);
  EXPECT_EQ(*manager->dealsArray().front()->sDeal_id, "d100");
}

TEST_F(TuanManager, BadRepliesLeaveTheListAsItWas) {
  locate();
  loadDeals(1);
  const std::string good = dealsPage(10, 10);
  struct Case {
    const char* what;
    std::string reply;
    std::string event;
  };
  // Each reply answers a request for the next page. The version 10 packet decodes well, so its
  // protocol number alone makes it unacceptable.
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "deals -1"},
      {"garbage", std::string("\xFF\x01\x02", 3), "deals -1"},
      {"version 10", [&] {
         tuan::SearchDealsResponse page;
         return replyPacket(tuan::CMD_SEARCH_DEALS, page, 10);
       }(), "deals -1"},
      {"empty", std::string(), "deals -1"},
  };
  for (const Case& c : cases) {
    recorder->events.clear();
    script(tuan::CMD_SEARCH_DEALS, c.reply);
    manager->requestNextPageDealsInfo(recorder);
    ASSERT_TRUE(waitForEvent(c.event)) << c.what << " " << ::testing::PrintToString(recorder->events) << " " << ::testing::PrintToString(commandsSent());
    // Compares the whole list: a row callback before the failure would mean that part of a bad
    // reply had been used.
    EXPECT_EQ(recorder->events, std::vector<std::string>{c.event}) << c.what;
    EXPECT_EQ(manager->dealsArray().size(), 10u) << c.what;
    // The flag must drop after a failure. While it is set, further requests are ignored, and the
    // next case would wait in vain.
    EXPECT_FALSE(manager->bDealRequesting()) << c.what;
  }

  // An empty next page ends the paging and keeps the deals.
  recorder->events.clear();
  // Zero deals is shorter than a page of ten, so it counts as the last page and not as an error.
  script(tuan::CMD_SEARCH_DEALS, dealsPage(0, 0));
  manager->requestNextPageDealsInfo(recorder);
  ASSERT_TRUE(waitForEvent("deals 0"));
  EXPECT_EQ(manager->dealsArray().size(), 10u);
  EXPECT_TRUE(manager->isReachMaxCount());

  // A transport failure reaches the delegate as a failure.
  recorder->events.clear();
  {
    // Built by hand with the manager as its delegate, because the manager's own endpoint always
    // answers. The connection itself fails here, which is reported as "fail" and not as a result
    // number.
    auto item = GVConnectionItem::itemWithCmd(kTuanDealsCommand, "http://127.0.0.1:1/", manager, {});
    item->setDataHttpPost(platform::Data{1});
    GVConnectionPool::defaultConnectionPool().addTask(item);
  }
  ASSERT_TRUE(waitForEvent("fail"));
  EXPECT_EQ(manager->dealsArray().size(), 10u);

  // A server error empties the list without row callbacks and starts paging over.
  recorder->events.clear();
  // The third argument is the server's error number; it reaches the delegate unchanged as "deals
  // 3".
  script(tuan::CMD_SEARCH_DEALS, dealsPage(0, 0, 3));
  manager->requestDealsInfo(recorder);
  ASSERT_TRUE(waitForEvent("deals 3"));
  EXPECT_EQ(recorder->events, std::vector<std::string>{"deals 3"});
  EXPECT_TRUE(manager->dealsArray().empty());
}

TEST_F(TuanManager, FilterListsOneAfterAnotherThenIcons) {
  // Without a city the district step comes first and sends nothing.
  manager->requestFilterInfo(recorder);
  RunLoop::main().runFor(0.2);
  EXPECT_TRUE(commandsSent().empty());
  // One bit for each list still to be fetched: 0x1 for the districts, 0x10 for the categories and
  // 0x100 for the sort options. Nothing has arrived, so all three are set.
  EXPECT_EQ(manager->iFilterReqFlag(), 0x111);

  locate();
  tuan::GetRegionByCityResponse regions;
  regions.vRegions.resize(1);
  regions.vRegions[0].sDistrict_name = "蜀山区";
  regions.vRegions[0].vBuzArea = {"长江西路"};
  script(tuan::CMD_GET_REGION_BY_CITY, replyPacket(tuan::CMD_GET_REGION_BY_CITY, regions));
  tuan::GetSortInfosResponse sorts;
  sorts.vSortInfos = {{}, {}};
  sorts.vSortInfos[0].iId = 1;
  sorts.vSortInfos[0].sDisplay = "默认排序";
  sorts.vSortInfos[1].iId = 9;
  sorts.vSortInfos[1].sDisplay = "最新";
  script(tuan::CMD_GET_SORTINFOS, replyPacket(tuan::CMD_GET_SORTINFOS, sorts));
  // The deals are loaded before the filter lists, so that there are icons to fetch once the last
  // list is in.
  loadDeals(1);
  server.waitForRequestCount(server.requestCount(), 0);

  manager->requestFilterInfo(recorder);
  ASSERT_TRUE(waitForEvent("filter 6 0"));
  // Kind 3 reports the districts and kind 6 the sort options. The second request follows the first
  // reply by itself; the test calls requestFilterInfo once.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"filter 3 0", "filter 6 0"}));
  ASSERT_TRUE(manager->regionArray());
  EXPECT_EQ(manager->regionArray()->front()->vBuzArea, std::vector<OptionalText>{"长江西路"});
  ASSERT_EQ(manager->sortArray()->size(), 2u);
  // The category bit is cleared as well, although no channel is set and no category request goes
  // out between the two commands checked below.
  EXPECT_EQ(manager->iFilterReqFlag(), 0);
  const auto sent = commandsSent();
  // Looks at the last two packets only, since the search made by loadDeals comes before them.
  EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()),
            (std::vector<std::string>{tuan::CMD_GET_REGION_BY_CITY, tuan::CMD_GET_SORTINFOS}));

  // With every list in, the icons of the ten deals come one after another.
  std::vector<int> rows;
  // Registered before the test turns the run loop again, so the first icon's notification is not
  // missed.
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      GVGroupOnIconSourceChanged, [&](const platform::Notification& note) {
        // The notification carries the row number as a Value; any other type in it would make the
        // cast throw.
        rows.push_back(static_cast<int>(std::any_cast<platform::Value>(note.object).asInt()));
      });
  ASSERT_TRUE(waitFor([&] { return rows.size() == 10; }));
  // The exact order shows that icons are fetched one at a time from the top of the list.
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(manager->imageCachedFor(GVTuanDataManager::iconKey(*manager->dealsArray()[3])));
  // Nothing more is asked for once the lists are in.
  const size_t count = commandsSent().size();
  // With the flag at 0 no list is missing, so this call must send nothing.
  manager->requestFilterInfo(recorder);
  RunLoop::main().runFor(0.2);
  EXPECT_EQ(commandsSent().size(), count);
}

TEST_F(TuanManager, IconsThatFailDoNotStopTheQueue) {
  locate();
  // Rows 0 to 4 have icons that fail, 5 to 9 good ones.
  tuan::SearchDealsResponse page;
  for (int i = 0; i < 10; ++i) {
    tuan::DealInfo deal;
    deal.sDeal_id = "d" + std::to_string(i);
    // Rows 0 to 4 get names with "bad", which answer() turns into a 404, so the queue meets five
    // failures before its first success.
    deal.sImagSmall_url = server.url(std::string("/icon/") + (i < 5 ? "bad" : "ok") + std::to_string(i) + ".png");
    page.vDeals.push_back(deal);
  }
  script(tuan::CMD_SEARCH_DEALS, replyPacket(tuan::CMD_SEARCH_DEALS, page));
  manager->requestDealsInfo(recorder);
  ASSERT_TRUE(waitForEvent("deals 0"));
  std::vector<int> rows;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      GVGroupOnIconSourceChanged, [&](const platform::Notification& note) {
        rows.push_back(static_cast<int>(std::any_cast<platform::Value>(note.object).asInt()));
      });
  // Started by hand, since this test never asks for the filter lists that lead to the icons in the
  // test above.
  manager->processIconDownloadTask();
  // Waits for the queue to empty as well, so that no late notification can be missed. Failed rows
  // send none: ten tasks give five rows.
  ASSERT_TRUE(waitFor([&] { return rows.size() == 5 && manager->pendingIconTasks() == 0; }));
  EXPECT_EQ(rows, (std::vector<int>{5, 6, 7, 8, 9}));
  EXPECT_FALSE(manager->imageCachedFor(GVTuanDataManager::iconKey(*manager->dealsArray()[0])));
  EXPECT_EQ(manager->dealsArray().size(), 10u);
}

TEST_F(TuanManager, PositionAndCity) {
  // Not located: no city, result 2.
  position.valid = false;
  manager->refreshLocationAsync(recorder);
  ASSERT_TRUE(waitForEvent("location 2"));
  // Result 2 stands for a position that is not valid, and no city may be taken from it, although
  // position still holds a city name.
  EXPECT_FALSE(manager->curCityInfoValid());

  // Located: the city's number, the lists of the city reset first.
  position.valid = true;
  recorder->events.clear();
  manager->refreshLocationAsync(recorder);
  ASSERT_TRUE(waitForEvent("location 1"));
  // The delegate hears that the old city's lists are gone, with result -1, before it hears of the
  // new location.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"filter 3 -1", "filter 4 -1", "location 1"}));
  EXPECT_EQ(manager->tuanCurrentCity(), "5");

  // The same city again touches no filter.
  manager->filterRequestOnCategory(recorder, "火锅");
  // The filter's own request (no reply scripted) ends before the look: its report landed after the
  // clear now and then under load.
  ASSERT_TRUE(waitForEvent("deals -1"));
  recorder->events.clear();
  manager->refreshLocationAsync(recorder);
  ASSERT_TRUE(waitForEvent("location 1"));
  // No filter events this time: the city is unchanged, so its lists and the category chosen above
  // stay.
  EXPECT_EQ(recorder->events, std::vector<std::string>{"location 1"});
  EXPECT_EQ(manager->strCategory(), "火锅");

  // A place the offline table does not know is city "0"; the chosen filters start over.
  position.cityName = "某地";
  recorder->events.clear();
  manager->refreshLocationAsync(recorder);
  ASSERT_TRUE(waitForEvent("location 1"));
  // cityIds has no entry for the new name, so the lookup gives nothing and the manager falls back
  // to "0". That still counts as located, with result 1.
  EXPECT_EQ(manager->tuanCurrentCity(), "0");
  EXPECT_EQ(manager->strCategory(), "");
  // Only the district bit is tested: the districts belong to a city and must be fetched again
  // after it changes.
  EXPECT_EQ(manager->iFilterReqFlag() & 0x1, 0x1);
  EXPECT_EQ(manager->iRegionL2, -1);
}

TEST_F(TuanManager, TheCategoryTreeAndItsUpdate) {
  // The shipped tree.
  ASSERT_TRUE(manager->categoryArray());
  EXPECT_FALSE(manager->categoryArray()->empty());
  EXPECT_GT(manager->localCategoryVersion(), 0);

  const auto folder = sandbox.root() / "svconfig";
  // An empty download falls back to the shipped tree; an invalid one does not.
  ASSERT_TRUE(platform::writeFileAtomically(folder / kTuanCategoryFileName, std::string_view()).ok());
  // A new manager is built for each file, because the stored tree is read when a manager starts.
  EXPECT_TRUE(std::make_shared<GVTuanDataManager>(environment())->categoryArray());
  // The closing brace is missing, so the text does not parse and even its version 4 is not taken
  // over.
  ASSERT_TRUE(platform::writeFileAtomically(folder / kTuanCategoryFileName, std::string_view("{\"version\": 4, \"categories\": 1")).ok());
  const auto broken = std::make_shared<GVTuanDataManager>(environment());
  EXPECT_FALSE(broken->categoryArray());
  EXPECT_EQ(broken->localCategoryVersion(), 0);

  // Parsing: the version is taken first, names without level 2 stay without it.
  EXPECT_FALSE(manager->parseCategoryString("{\"version\": \"7\", \"categories\": {}}", true));
  // The version was given as text and is kept as the number 7, even though the parse failed
  // because categories is not a list.
  EXPECT_EQ(manager->localCategoryVersion(), 7);
  EXPECT_TRUE(manager->parseCategoryString(
      R"({"version": 8, "categories": [{"category_l1_name": "美食", "category_l2": [{"category_l2_name": "火锅"}, {}]},
                                       {"category_l1_name": "酒店", "category_l2": []}]})",
      false));
  ASSERT_EQ(manager->categoryArray()->size(), 2u);
  // The second entry of the list has no name and is dropped, leaving one.
  EXPECT_EQ(manager->categoryArray()->at(0)->vCategory_l2, std::vector<OptionalText>{"火锅"});
  // An empty second level is stored as no list at all, not as a list of length 0.
  EXPECT_FALSE(manager->categoryArray()->at(1)->vCategory_l2);

  // An update through the channel is stored for the next start, and the lists go on.
  class Channel : public GVTuanConfigChannel {
   public:
    // Supplies only the request's body. parseConfigData leaves the item untouched, so the server's
    // JSON reaches the manager as it was sent.
    void getConfigData(GVConnectionItem& item) override { item.setDataHttpPost(platform::Data{'c', 'f', 'g'}); }
    void parseConfigData(GVConnectionItem&) override {}
  };
  GVTuanDataManager::setConfigChannel(std::make_shared<Channel>());
  const std::string update = R"({"version": 12, "categories": [{"category_l1_name": "丽人"}]})";
  // From here on requests to the root path get this JSON instead of the scripted packets.
  server.route("/", HTTPTestResponse{200, {}, {}, update});
  locate();
  manager->queryCategoryConfig();
  // The cleared category bit is the sign that the update has been handled; the checks of the
  // stored version and file rely on it.
  ASSERT_TRUE(waitFor([&] { return (manager->iFilterReqFlag() & 0x10) == 0; }));
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(KTuanCategoryVersion), 12);
  const auto stored = platform::readFile(folder / kTuanCategoryFileName);
  ASSERT_TRUE(stored.ok());
  // The download is stored byte for byte, so the next start parses exactly what the server sent.
  EXPECT_EQ(std::string(stored.value().begin(), stored.value().end()), update);
  // The tree in memory stays until the next start.
  EXPECT_EQ(manager->categoryArray()->size(), 2u);
}

}  // namespace
