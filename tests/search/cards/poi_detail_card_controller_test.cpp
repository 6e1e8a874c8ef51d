// The detail card: which rows a place's fields give (a table of records), the phone texts, the
// detail request and what its answers add (a stop's lines; an answer without them, or no JSON,
// adds nothing), the thumbnail (a picture adds the row; data that are no picture leave the
// placeholder, so the place is not asked again; a failed request lets the next build ask again),
// and an answer for a place the card no longer shows.
#include <gtest/gtest.h>

#include <set>

#include "search/bus_line_detail_query.hpp"
#include "search/bus_stop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/alert_view.hpp"
#include "search/cards/poi_detail_card_controller.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "tests/search/cards/place_cards_test_support.hpp"

using platform::Value;

namespace {

// Puts places on a detail card and checks its rows, its table and the services it calls. setPOI
// builds rows from the place's own fields at once and may start a detail or thumbnail load, whose
// answer passes through the shared cache and can bring further rows. Tests that depend on an
// answer therefore run the main loop until the request was taken and the load has ended. The cache
// outlives a card, so a test that wants the same place asked again has to empty it first.
std::shared_ptr<JsonPOIInfo> place(Value content) { return JsonPOIInfo::initWithContent(std::move(content)); }

std::shared_ptr<POIDetailCardController> focusedCard(std::shared_ptr<JsonPOIInfo> poi) {
  auto card = std::make_shared<POIDetailCardController>();
  card->view()->setFrame(platform::Rect(0, 0, 320, 568));
  card->setPOI(std::move(poi), true);
  return card;
}

// Looks for that very cell object in the sections, because a cell accessor alone does not tell
// whether the cell is shown.
bool hasRow(const POIDetailCardController& card, const platform::TableViewCell* cell) {
  for (const auto& section : card.sections()) {
    for (const auto& row : section) {
      if (row.get() == cell) return true;
    }
  }
  return false;
}

class DetailCard : public cardtest::CardServerTest {};

TEST_F(DetailCard, EachFieldBringsItsRowAndAMissingFieldLeavesItOut) {
  struct Case {
    const char* what;
    Value content;
    bool phone, deals, intro, comments;
  };
  const Value best = Value::dictionary({{"comment_user", "a"}, {"comment_time", "2013-12-01"}, {"comment_content", "好"}});
  // The last three cases turn on the comment row. It needs both a count in comment_num and a
  // dictionary in m_best_comment, so a missing count or a comment given as a string drops the row
  // although the other half is in order.
  const Case cases[] = {
      {"nothing but a name", Value::dictionary({{"name", "甲"}}), false, false, false, false},
      {"a phone", Value::dictionary({{"name", "乙"}, {"phone", "0551-1"}}), true, false, false, false},
      {"deals", Value::dictionary({{"name", "丙"}, {"richInfo", Value::dictionary({{"m_coupon", Value::dictionary({{"num", 3}, {"title", "减5元"}})}})}}),
       false, true, false, false},
      {"an introduction", Value::dictionary({{"name", "丁"}, {"richInfo", Value::dictionary({{"m_has_rich", 1}, {"m_intro", "介绍"}})}}),
       false, false, true, false},
      {"a best comment with comments",
       Value::dictionary({{"name", "戊"}, {"richInfo", Value::dictionary({{"comment_num", 7}, {"m_best_comment", best}})}}), false,
       false, false, true},
      {"a best comment but no count", Value::dictionary({{"name", "己"}, {"richInfo", Value::dictionary({{"m_best_comment", best}})}}),
       false, false, false, false},
      {"a best comment of the wrong type",
       Value::dictionary({{"name", "庚"}, {"richInfo", Value::dictionary({{"comment_num", 7}, {"m_best_comment", "好"}})}}), false,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = focusedCard(place(c.content));
    EXPECT_TRUE(hasRow(*card, card->fixedCell()));
    EXPECT_EQ(hasRow(*card, card->phoneCell()), c.phone);
    EXPECT_EQ(hasRow(*card, card->discountCell()), c.deals);
    EXPECT_EQ(hasRow(*card, card->detailCell()), c.intro);
    EXPECT_EQ(hasRow(*card, card->recommendCommentTableViewCell()), c.comments);
    EXPECT_EQ(card->fixSectionIndex(), -1);
  }
  EXPECT_EQ(server_.requestCount(), 0u) << "places without uid or street view ask nothing";
}

TEST_F(DetailCard, TheDealsBadgeHidesForOneDeal) {
  for (int count : {1, 2}) {
    auto card = focusedCard(place(Value::dictionary(
        {{"name", "店"}, {"richInfo", Value::dictionary({{"m_coupon", Value::dictionary({{"num", count}, {"title", "减"}})}})}})));
    // The count matters only for the badge here: with a num of 1 the deals cell stays and its view
    // with tag 3 is hidden.
    EXPECT_EQ(card->discountCell()->viewWithTag(3)->isHidden(), count == 1) << count;
  }
}

TEST(DetailCardPhone, TextsChoicesAndDialling) {
  struct Shown {
    const char* field;
    const char* shown;
  };
  for (const Shown& c : {Shown{"0551-1;0551-2;0551-3", "0551-1;0551-2"}, Shown{"0551-1;0551-2", "0551-1;0551-2"},
                         Shown{"0551-1", "0551-1"}}) {
    EXPECT_EQ(POIDetailCardController::phoneDisplayText(c.field), c.shown) << c.field;
  }
  // The field is split at semicolons, the space before the second number is trimmed, and only two
  // numbers are offered. The third piece, "0551-3,0551-4", is therefore left out whole.
  EXPECT_EQ(POIDetailCardController::phoneChoices("0551-1; 0551-2;0551-3,0551-4"),
            (std::vector<std::string>{"0551-1", "0551-2"}));
  EXPECT_EQ(POIDetailCardController::phoneChoices("0551-1"), (std::vector<std::string>{"0551-1"}));
  struct Dial {
    const char* number;
    const char* dialled;
  };
  // The first hyphen is dropped, the second becomes a comma, which a dialler takes as a pause
  // before an extension, and what follows a third is cut: 0551-1234-56-7 gives 05511234, then a
  // comma and 56.
  for (const Dial& c : {Dial{"12345", "12345"}, Dial{"0551-1234", "05511234"}, Dial{"0551-1234-56", "05511234,56"},
                        Dial{"0551-1234-56-7", "05511234,56"}}) {
    EXPECT_EQ(POIDetailCardController::dialText(c.number), c.dialled) << c.number;
  }
}

TEST_F(DetailCard, AStopsDetailAddsItsLinesAndAnAnswerWithoutThemAddsNothing) {
  struct Case {
    const char* what;
    std::string body;
    int flexRows;  // a stop's flex section always has its header row; the lines follow it
  };
  const std::string lines = R"({"info": {"error": 0, "type": 19}, "detail": {"poi": {"uid": "s1", "lines": [
      {"name": "1路", "from": "甲", "to": "乙", "satime": "06:00", "eatime": "22:00"},
      {"name": "2路", "from": "丙", "to": "丁", "satime": "06:00", "eatime": "22:00"}]}}})";
  // Two lines and the header make 3 rows; the other replies leave the header alone, hence 1. The
  // last case sends the same JSON as the first but without deflating it, so the missing deflation
  // is all that makes it fail.
  const Case cases[] = {{"two lines", cardtest::deflated(lines), 3},
                        {"no lines", cardtest::deflated(R"({"info": {"error": 0, "type": 19}, "detail": {"poi": {"uid": "s1"}}})"), 1},
                        {"lines of the wrong type",
                         cardtest::deflated(R"({"info": {"error": 0, "type": 19}, "detail": {"poi": {"lines": "1路"}}})"), 1},
                        {"an error", cardtest::deflated(R"({"info": {"error": 3}})"), 1},
                        {"no JSON", cardtest::deflated("<html>busy</html>"), 1},
                        {"not deflated", lines, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round uses the uid s1 again, so an entry left in the cache by the round before would
    // keep this card from asking and the wait below would run out.
    GVCache::sharedCache()->handleMemoryWarningNotification();
    const size_t before = server_.requestCount();
    // The handler refers to this round's c, so the round's loads have to be finished by settle
    // before the loop moves on.
    answer = [&](const testsupport::RecordedHTTPRequest& request) {
      EXPECT_NE(request.target.find("qt=dt"), std::string::npos);
      EXPECT_NE(request.target.find("&uid=s1&tp=1"), std::string::npos);
      return cardtest::reply(c.body);
    };
    auto card = focusedCard(place(Value::dictionary({{"uid", "s1"}, {"name", "站"}, {"poitype", 1}})));
    ASSERT_TRUE(waitForRequests(before + 1));
    settle();
    EXPECT_TRUE(dynamic_cast<BusStop*>(card->detailSource().get()));
    EXPECT_EQ(card->detailSource()->numberOfRowsInFlexSection(), c.flexRows);
    // The table shows the card's own sections first and the flex section after them, so
    // sections().size() is both the number of fixed sections and the index of the flex one.
    EXPECT_EQ(card->poiInfoTable()->numberOfSections(), int(card->sections().size()) + 1);
    EXPECT_EQ(card->poiInfoTable()->numberOfRowsInSection(int(card->sections().size())), c.flexRows);
  }
}

TEST_F(DetailCard, ALineRowOrItsButtonOpensThatLineAndTheHeaderNothing) {
  answer = [](const testsupport::RecordedHTTPRequest&) {
    return cardtest::reply(cardtest::deflated(R"({"info": {"error": 0, "type": 19}, "detail": {"poi": {"lines": [
        {"name": "1路", "uid": "l1"}, {"name": "2路", "uid": "l2"}]}}})"));
  };
  std::vector<std::string> opened;
  BusLineDetailQuery::setHandler([&](const std::string& uid, const std::string&) { opened.push_back(uid); });
  auto card = focusedCard(place(Value::dictionary({{"uid", "s1"}, {"name", "站"}, {"poitype", 1}})));
  ASSERT_TRUE(waitForRequests(1));
  // The lines must have arrived before the taps, so this waits for the rows themselves: the header
  // and two lines.
  ASSERT_TRUE(runUntil([&] { return card->detailSource()->numberOfRowsInFlexSection() == 3; }));
  const int flex = int(card->sections().size());
  // Row 0 is the header, so line n sits in row n + 1: row 2 opens l2, row 1 opens l1, and row 3 is
  // past the end. Tapping 2 before 1 shows that the row decides, not the order of taps.
  for (int row : {0, 2, 1, 3}) card->tableDidSelectRow(flex, row);
  // The button's index counts lines without the header, so 0 means l1 here, while the same line is
  // row 1 in the table.
  card->detailBusStopClickEvent(0);
  card->detailBusStopClickEvent(5);
  EXPECT_EQ(opened, (std::vector<std::string>{"l2", "l1", "l1"})) << "header and rows past the end open nothing";
  // The handler is shared by the whole process and refers to the local vector opened, so it has to
  // be taken out before the test returns.
  BusLineDetailQuery::setHandler({});
}

TEST_F(DetailCard, AThumbnailThatIsNoPictureLeavesThePlaceholderAndAFailureAsksAgain) {
  const Value content = Value::dictionary(
      {{"name", "三孝口"}, {"xpinfo", Value::dictionary({{"svid", "sv1"}, {"x", "1"}, {"y", "2"}})}});
  // The handler reads this string by reference at each request, so changing it later turns the
  // same handler from sending text to sending a picture.
  std::string body = "not a picture";
  answer = [&](const testsupport::RecordedHTTPRequest& request) {
    EXPECT_EQ(request.path, "/mmthumb");
    EXPECT_NE(request.target.find("svid=sv1&width=450&height=150"), std::string::npos);
    return cardtest::reply(body);
  };
  auto card = focusedCard(place(content));
  ASSERT_TRUE(waitForRequests(1));
  settle();
  EXPECT_FALSE(hasRow(*card, card->streetviewCell()));
  EXPECT_TRUE(isPlaceCardPending(GVCache::sharedCache()->cacheObjectForKey("vurnstreetsvid_sv1")));
  card->updateUI();
  settle();
  EXPECT_EQ(server_.requestCount(), 1u) << "the placeholder keeps the place from being asked again";

  // A picture: the row comes with it.
  GVCache::sharedCache()->handleMemoryWarningNotification();
  const auto png = platform::Image::withColor(platform::Color::rgb255(10, 20, 30), {4, 4})->pngData();
  ASSERT_TRUE(png);
  body.assign(png->begin(), png->end());
  // Emptying the cache removed the placeholder; with it still there, updateUI would ask nothing
  // and the second request would never come.
  card->updateUI();
  ASSERT_TRUE(waitForRequests(2));
  ASSERT_TRUE(runUntil([&] { return hasRow(*card, card->streetviewCell()); }));

  // A failed request: the key goes, so the next build asks again.
  platform::Settings::shared().setOverrideForTesting(kStreetViewThumbnailServerSetting, Value("http://127.0.0.1:1/"));
  GVCache::sharedCache()->handleMemoryWarningNotification();
  card->updateUI();
  // Waiting for the key to vanish works because updateUI puts a placeholder in the emptied cache
  // when it asks, and the failure takes it out again. The picture went with the emptied cache, so
  // its row must be gone as well.
  ASSERT_TRUE(runUntil([] { return !GVCache::sharedCache()->cacheObjectForKey("vurnstreetsvid_sv1").has_value(); }));
  EXPECT_FALSE(hasRow(*card, card->streetviewCell()));
}

TEST_F(DetailCard, AnAnswerForAPlaceTheCardNoLongerShowsIsDropped) {
  answer = [](const testsupport::RecordedHTTPRequest&) {
    testsupport::HTTPTestResponse slow = cardtest::reply(cardtest::deflated(R"({"info": {"error": 0, "type": 7}, "detail": {}})"));
    // The delay keeps the first answer under way while the card changes to another place. The loop
    // below then runs 0.6 seconds, twice the delay, so a late answer would have had time to show
    // up.
    slow.delayBeforeHead = 0.3;
    return slow;
  };
  auto card = focusedCard(place(Value::dictionary({{"uid", "a1"}, {"name", "甲"}})));
  ASSERT_TRUE(waitForRequests(1));
  card->setPOI(place(Value::dictionary({{"name", "乙"}})), true);  // cancels the first request
  platform::RunLoop::main().runFor(0.6);
  settle();
  // The key is worked out from the place's content, so a second object with the same uid and name
  // finds the entry made for the first.
  EXPECT_TRUE(isPlaceCardPending(GVCache::sharedCache()->cacheObjectForKey(
      POIDetailCardController::detailKey(*place(Value::dictionary({{"uid", "a1"}, {"name", "甲"}}))))))
      << "a cancelled request leaves its placeholder";
  EXPECT_EQ(card->poi()->name(), "乙");
}

// The star: a place that is no favourite opens the add screen, whose end redraws the star; a
// favourite is removed only after the question, and only by "确定".
TEST_F(DetailCard, TheStarAddsThroughTheScreenAndAsksBeforeRemoving) {
  std::vector<std::string> counted;
  GVUserActionStatistics::setCounter([&](std::string_view key) { counted.emplace_back(key); });
  std::set<std::string> favorites;
  std::function<void()> finishAdding;
  PlaceCardServices& services = PlaceCardServices::shared();
  services.isFavorite = [&](const JsonPOIInfo& p) { return favorites.count(p.name()) > 0; };
  // The finishing callback is stored instead of called, so the test itself decides when the add
  // screen ends. The place is already in the set by then, and the star changes when the callback
  // has run.
  services.addFavorite = [&](std::shared_ptr<JsonPOIInfo> p, std::function<void()> finished) {
    favorites.insert(p->name());
    finishAdding = std::move(finished);
  };
  services.removeFavorite = [&](const JsonPOIInfo& p) { favorites.erase(p.name()); };

  auto card = focusedCard(place(Value::dictionary({{"name", "稻香"}})));
  const auto star = [&] { return card->favorateButton()->imageForState(platform::ControlStateNormal); };
  EXPECT_EQ(star(), platform::imageNamed("iconlist_favorite"));

  card->handleFav();
  EXPECT_EQ(card->favoriteAlert(), nullptr) << "adding asks nothing";
  // Calling an empty std::function would throw, so the test stops here if the card passed no
  // callback.
  ASSERT_TRUE(finishAdding);
  finishAdding();
  EXPECT_EQ(star(), platform::imageNamed("iconlist_favorite_active"));
  EXPECT_EQ(card->favorateButton()->imageForState(platform::ControlStateHighlighted), star());

  // A favourite: the question first; "取消" keeps it.
  card->handleFav();
  ASSERT_NE(card->favoriteAlert(), nullptr);
  platform::AlertView& alert = *card->favoriteAlert();
  EXPECT_EQ(alert.message(), "确认删除该收藏点？");
  EXPECT_EQ(alert.title(), "");
  EXPECT_EQ(alert.tag(), 2);
  ASSERT_EQ(alert.numberOfButtons(), 2);
  EXPECT_EQ(alert.buttonTitleAtIndex(0), "取消");
  EXPECT_EQ(alert.buttonTitleAtIndex(1), "确定");
  alert.buttonAtIndex(0)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(favorites.count("稻香"), 1u);

  card->handleFav();
  // The second tap raises a new question, so the alert is fetched from the card again instead of
  // through the reference taken for the first one.
  card->favoriteAlert()->buttonAtIndex(1)->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  EXPECT_EQ(favorites.count("稻香"), 0u);
  EXPECT_EQ(star(), platform::imageNamed("iconlist_favorite"));
  // Three taps on the star give three I_PD_FAV_CLK, one for adding and two for the questions.
  // Cancelling counts nothing further, while the confirmed removal adds I_PD_FAV_C at the end.
  EXPECT_EQ(counted, (std::vector<std::string>{"I_PD_CNT", "I_PD_FAV_CLK", "I_PD_FAV_CLK", "I_PD_FAV_CLK", "I_PD_FAV_C"}));
  // The fixture resets the card services but not this counter, which refers to the local vector
  // counted, so it is cleared by hand.
  GVUserActionStatistics::setCounter({});
}

// Car navigation from the card marks where it came from, for the main screen to clear later.
TEST_F(DetailCard, NavigationFromTheCardSetsItsFlag) {
  std::shared_ptr<GVPointInfo> destination;
  PlaceCardServices::shared().startNavigating = [&](std::shared_ptr<GVPointInfo> end) { destination = std::move(end); };
  auto card = focusedCard(place(Value::dictionary({{"name", "稻香"}})));
  card->handleNavigation();
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->name(), "稻香");
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("kRouteNavigationFromPoiDetail"));
}

}  // namespace
