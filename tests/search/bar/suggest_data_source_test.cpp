// The rows of the suggestion list: local rows before online ones, in the documented order, matched
// by characters and pinyin; the online request as sent; answers that are late, malformed, refused
// or missing never reach the list.
#include <gtest/gtest.h>

#include "core/coordinate_transformer.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

std::vector<std::string> namesOf(const std::vector<SuggestItem>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name());
  return names;
}

std::shared_ptr<JsonPOIInfo> favourite(const std::string& name) {
  // The favourites share one position, so a row can be told from another just by its name.
  return JsonPOIInfo::initWithContent(Value::dictionary({{"name", name}, {"pointx", 13054000}, {"pointy", 3744000}}));
}

// Counts how often the source asks its list to reload, which separates answers that are dropped in
// silence from those that end in a reload.
class Listener : public SuggestCloudDataSouceDelegate {
 public:
  void suggestCloudDataDidFinishLoading(SuggestDataSource&) override { ++loads; }
  int loads = 0;
};

class Suggestions : public testing::Test {
 protected:
  void SetUp() override {
    UserDefaults::resetStandardForTesting();
    history = std::make_shared<HistoryDataManager>(sandbox.root() / "history.dat");
    source = SuggestDataSource::create(history);
    POISearchEnvironment environment;
    environment.currentCity = [] { return std::string("合肥市"); };
    environment.visibleMapRect = [] { return GVRect{{220000000, 107000000}, {2000, 2000}}; };
    environment.commonQueryParameters = [] { return std::string("&pf=linux&fr=02000"); };
    source->setEnvironment(environment);
    // The function reads the member each time it is called, so a test may fill favourites after
    // SetUp.
    source->setFavoriteSource([this] { return favourites; });
  }
  void TearDown() override {
    // The override sits in the shared settings and would outlast the test, sending later requests
    // to the address used here.
    Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value());
    UserDefaults::resetStandardForTesting();
  }
  // A finished item of command 222 for a text, as the pool hands it over.
  static std::shared_ptr<GVConnectionItem> answer(const std::string& askedFor, std::string_view body, int status = 200) {
    // The text that was asked for travels with the item. The source compares it with its current
    // text to recognise a late answer, so a test can play one by passing an older text.
    auto item = GVConnectionItem::itemWithCmd(SuggestDataSource::kCommandSuggest, "http://127.0.0.1:1/", nullptr,
                                              std::any(askedFor));
    item->setStatusCode(status);
    item->setResponseData(Data(body.begin(), body.end()));
    return item;
  }
  // Puts the source in the state of having asked for the text, then takes the request out of the
  // pool. No real reply can interfere, and the test hands in the answer itself.
  void sendThrough(std::shared_ptr<Listener> listener, const std::string& text) {
    source->setDelegate(listener);
    Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value(std::string("http://127.0.0.1:1/")));
    source->filter(text);
    GVConnectionPool::defaultConnectionPool().removeTask(source.get());
  }

  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<HistoryDataManager> history;
  std::shared_ptr<SuggestDataSource> source;
  std::vector<std::shared_ptr<JsonPOIInfo>> favourites;
};

// One row per way the local list is built: which sources take part and what the text matches.
TEST_F(Suggestions, LocalRowsComeInTheirOrderAndMatchByCharactersOrPinyin) {
  history->addKeyword("银行");
  history->addKeyword("科学大道");
  history->addKeyword("科技馆");
  // The last favourite is the newest, so a match on 科 lists 科大讯飞 before 科学城, the reverse of this
  // order.
  favourites = {favourite("科学城"), favourite("超市"), favourite("科大讯飞")};
  struct Case {
    const char* what;
    std::optional<std::string> text;
    bool favourites, poiHistory;
    std::vector<std::string> rows;
    bool historyMatched;
  };
  // For keji the first two characters of 科技馆 read ke ji, so the text need not cover the whole
  // name. 科学城 and 科学大道 start with ke xue and drop out.
  const std::vector<Case> cases{
      {"an empty field lists the whole history, no favourites", std::nullopt, true, true,
       {"科技馆", "科学大道", "银行"}, true},
      {"characters: favourites (newest first) before history", "科", true, true,
       {"科大讯飞", "科学城", "科技馆", "科学大道"}, true},
      {"pinyin of the whole name", "kexue", true, true, {"科学城", "科学大道"}, true},
      {"pinyin of the first characters", "keji", true, true, {"科技馆"}, true},
      {"favourites left out", "科", false, true, {"科技馆", "科学大道"}, true},
      {"history left out", "科", true, false, {"科大讯飞", "科学城"}, false},
      {"nothing matches", "xyz", true, true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The new source has no delegate, so filter asks nothing online and the rows come from the
    // local lists alone.
    auto fresh = SuggestDataSource::create(history);
    fresh->setFavoriteSource([this] { return favourites; });
    fresh->setAddFavoriteToSource(c.favourites);
    fresh->setShowPOISearchHistory(c.poiHistory);
    fresh->filter(c.text);
    EXPECT_EQ(namesOf(fresh->match()), c.rows);
    EXPECT_EQ(fresh->isHistoryMatched(), c.historyMatched);
    // The prompt cell depends on the text being absent, not on the result: xyz finds no rows and
    // still gets no prompt cell.
    EXPECT_EQ(fresh->hasEmptyPromptCell(), !c.text.has_value());
  }
}

// Merging: local rows stay first and online rows follow in the answer's order; the history holds
// each name once (a repeat moves it to the front), and an online row the history also holds is
// kept, as the service's rows carry a position and city the typed word lacks.
TEST_F(Suggestions, OnlineRowsFollowTheLocalOnes) {
  history->addKeyword("科学大道");
  history->addKeyword("科学");
  // The repeat moves 科学大道 in front of 科学 without adding a second entry, which gives the order of
  // the local rows below.
  history->addKeyword("科学大道");
  favourites = {favourite("科学城")};
  source->setAddFavoriteToSource(true);
  auto listener = std::make_shared<Listener>();
  sendThrough(listener, "科学");
  EXPECT_EQ(namesOf(source->match()), (std::vector<std::string>{"科学城", "科学大道", "科学"}));
  source->connectionItemDidFinish(answer(
      "科学", R"({"info":{"error":0,"type":5},"detail":[
        {"uid":"a","name":"科学大道","type":0,"addr":"长江西路","city":{"cname":"合肥市"},"pointx":117.2,"pointy":31.86},
        {"uid":"b","name":"科学大道站","type":4,"place":"公交站旁","addr":"不用","pointx":117.21,"pointy":31.87}]})"));
  EXPECT_EQ(listener->loads, 1);
  const auto& rows = source->match();
  // 科学大道 appears twice on purpose, at index 1 from the history and at index 3 from the answer.
  // Merging must not drop rows by equal names.
  EXPECT_EQ(namesOf(rows), (std::vector<std::string>{"科学城", "科学大道", "科学", "科学大道", "科学大道站"}));
  EXPECT_EQ(rows[0].kind, SuggestItemKind::Favorite);
  EXPECT_EQ(rows[1].kind, SuggestItemKind::History);
  EXPECT_EQ(rows[3].kind, SuggestItemKind::Online);
  EXPECT_EQ(rows[3].addr(), "长江西路");
  EXPECT_EQ(rows[3].city(), "合肥市");
  // The second row has both place and addr, so this shows which of them is used for type 4. It has
  // no city, which must give an empty text.
  EXPECT_EQ(rows[4].addr(), "公交站旁") << "type 4 takes its address from place";
  EXPECT_EQ(rows[4].city(), "");
  // The answer gives degrees, while a row's point holds map units, so the position has to pass
  // through the coordinate conversion.
  EXPECT_EQ(rows[3].point->mapPoint().x, CoordinateTransformer::longitudeToClientX(117.2));
}

TEST_F(Suggestions, LateMalformedRefusedAndFailedAnswersNeverReachTheList) {
  history->addKeyword("科学");
  auto listener = std::make_shared<Listener>();
  const std::vector<std::string> local{"科学"};
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // These bodies fail at different stages: parsing, the error field, the type, the shape of
  // detail, a missing info, and the HTTP status. The result must be the same for each of them.
  const std::vector<Case> unusable{
      {"not JSON", "<html>", 200},
      {"truncated", R"({"info":{"error":0,"type":5},"detail":[{"name":"科学大)", 200},
      {"an error", R"({"info":{"error":3,"type":5},"detail":[]})", 200},
      {"another type", R"({"info":{"error":0,"type":6},"detail":[{"name":"x"}]})", 200},
      {"detail not an array", R"({"info":{"error":0,"type":5},"detail":{"name":"x"}})", 200},
      {"no info", R"({"detail":[{"name":"x"}]})", 200},
      {"a refused request", "", 400},
  };
  for (const auto& c : unusable) {
    SCOPED_TRACE(c.what);
    listener->loads = 0;
    // Filtering without a text makes the source forget the last one, so that 科学 counts as new text
    // and is asked for again.
    source->filter(std::nullopt);
    sendThrough(listener, "科学");
    source->connectionItemDidFinish(answer("科学", c.body, c.status));
    EXPECT_EQ(namesOf(source->match()), local) << "the local rows stay";
    // The count was set to 0 before the text was sent, so this single reload comes from the
    // unusable answer and not from filter.
    EXPECT_EQ(listener->loads, 1) << "the list reloads";
    EXPECT_FALSE(source->keyword().has_value()) << "the same text asks again next time";
  }

  // A slow answer overtaken by newer typing is dropped.
  source->filter(std::nullopt);
  sendThrough(listener, "科");
  sendThrough(listener, "科学");
  listener->loads = 0;
  // The body is well formed and would be accepted for the current text. It is dropped because it
  // belongs to 科 while the field now holds 科学.
  source->connectionItemDidFinish(answer("科", R"({"info":{"error":0,"type":5},"detail":[{"name":"旧的"}]})"));
  EXPECT_EQ(namesOf(source->match()), local);
  EXPECT_EQ(listener->loads, 0);

  // An answer still on its way when the field was emptied belongs to the old text.
  sendThrough(listener, "");
  source->connectionItemDidFinish(answer("科学", R"({"info":{"error":0,"type":5},"detail":[{"name":"旧的"}]})"));
  EXPECT_EQ(namesOf(source->match()), local) << "the whole history, nothing online";

  // A failed connection keeps the local rows and tells no one.
  source->filter(std::nullopt);
  sendThrough(listener, "科学");
  listener->loads = 0;
  // A failed connection differs from an unusable answer in one point: the list is not told to
  // reload. Both clear the keyword, so the same text can be sent again.
  source->connectionItemDidFailWithError(answer("科学", ""), Error{});
  EXPECT_EQ(namesOf(source->match()), local);
  EXPECT_EQ(listener->loads, 0);
  EXPECT_FALSE(source->keyword().has_value());
}

TEST_F(Suggestions, AskingOnlineFollowsTheTextAndTheSettings) {
  auto listener = std::make_shared<Listener>();
  source->setDelegate(listener);
  Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value(std::string("http://127.0.0.1:1/")));
  // The pool is shared by the whole process, so the checks compare with the number of tasks found
  // at the start instead of with 0.
  const auto running = [] { return GVConnectionPool::defaultConnectionPool().tasks().size(); };
  const size_t before = running();
  // The three escaped bytes are U+2006 in UTF-8. The source removes that character before sending,
  // so wd below holds the six bytes of 科学 and nothing between them.
  source->filter("科\xE2\x80\x86学");
  EXPECT_EQ(running(), before + 1);
  const std::string url = GVConnectionPool::defaultConnectionPool().tasks().back()->urlString();
  // rfind from position 0 compares the beginning of the address only. The fixed part stops at b=,
  // so the value of b is not tested, and the common parameters are looked for separately.
  EXPECT_EQ(url.rfind("http://127.0.0.1:1/?qt=sg&s=2&fm=0&tp=0&c=%E5%90%88%E8%82%A5%E5%B8%82&wd=%E7%A7%91%E5%AD%A6&b=", 0), 0u)
      << url;
  EXPECT_NE(url.find("&pf=linux&fr=02000"), std::string::npos);
  source->filter("科学");
  EXPECT_EQ(running(), before + 1) << "the same text without U+2006 sends nothing";
  source->filter("科学 &#");
  const std::string escaped = GVConnectionPool::defaultConnectionPool().tasks().back()->urlString();
  // The space, & and # must be escaped as %20, %26 and %23. Left plain, & would end the wd value
  // and # would cut off the rest of the query.
  EXPECT_NE(escaped.find("wd=%E7%A7%91%E5%AD%A6%20%26%23&"), std::string::npos) << escaped;
  source->filter("");
  EXPECT_EQ(running(), before) << "emptying the field cancels the request";
  source->setEnableCloudSuggest(false);
  source->filter("银行");
  EXPECT_EQ(running(), before) << "online suggestions off";
  source->setEnableCloudSuggest(true);
  // Online suggestions are on again, so the missing delegate alone must keep the request from
  // being sent.
  source->setDelegate({});
  source->filter("超市");
  EXPECT_EQ(running(), before) << "no list to tell";
}

// The whole way against the real service on 127.0.0.1: "kx" finds 科学大道 by its initials.
TEST_F(Suggestions, TheServiceAnswersByInitials) {
  testsupport::ServiceProcess service;
  Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value(service.address()));
  auto listener = std::make_shared<Listener>();
  source->setDelegate(listener);
  source->filter("kx");
  // The answer arrives through the run loop, so it has to turn until the listener is told. If the
  // service stays silent, the limit of 10 ends the wait and the next check fails.
  RunLoop::main().runUntil([&] { return listener->loads > 0; }, 10);
  ASSERT_EQ(listener->loads, 1);
  const auto names = namesOf(source->match());
  ASSERT_FALSE(names.empty());
  // The history and the favourites are empty in this test, so the first row can come only from the
  // service.
  EXPECT_EQ(names.front(), "科学大道");
}

}  // namespace
