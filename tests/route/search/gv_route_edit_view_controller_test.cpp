// The end edit screen: the suggestion list it hosts ("我的位置" for the start, the history, the
// favourites, pinyin matches and the online suggestions as the user types, the row arrow), the list
// covering the button row while text is typed, the choice list of several places or of other
// cities, the alerts of a name matching nothing, a malformed answer and a failed connection, after
// which the field keeps what the user typed, the taxi mode's address bar, and the voice answer.
#include <gtest/gtest.h>

#include "core/gv_connection_item.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "widgets/gv_toast_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Records what the page reports. An empty point means that nothing was chosen, and an empty toSave
// that the finishing callback has not run, which a plain bool could not tell from false.
struct Caller : GVRouteEditViewControllerDelegate {
  std::shared_ptr<GVPointInfo> point;
  std::optional<bool> toSave;
  bool cancelled = false;
  void editViewControllerDidFinishedEdit(GVRouteEditViewController&, const std::shared_ptr<GVPointInfo>& p, bool save) override {
    point = p;
    toSave = save;
  }
  void editViewControllerDidCancel(GVRouteEditViewController&) override { cancelled = true; }
};

class RouteEditScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Made first, because the shared history written below should land in the sandbox; it stays
    // for the whole suite.
    sandbox_ = new testsupport::TemporarySandbox();
    RouteSearchHistoryManager::defaultManager().clear();
    // The list shows the newest record first, so these three appear in reverse order: 科学大道 is row
    // 0 for the end and 合肥站 is row 2.
    RouteSearchHistoryManager::defaultManager().addRecord(GVPointInfo("合肥站", {100, 200}));
    RouteSearchHistoryManager::defaultManager().addRecord(GVPointInfo("省博物馆", {300, 400}));
    // A position of {0, 0} counts as none: tapping this row starts a lookup by name instead of
    // returning the point. ChoicesReachTheCaller depends on it.
    RouteSearchHistoryManager::defaultManager().addRecord(GVPointInfo("科学大道", {0, 0}));
    auto favourite = JsonPOIInfo::initWithContent(
        Value::dictionary({{"name", "合肥大剧院"}, {"pointx", 13054000}, {"pointy", 3744000}}));
    // The source is shared by all pages, so it is set once for the suite and taken away in
    // TearDownTestSuite. The lambda holds its own reference to the favourite.
    SuggestDataSource::setSharedFavoriteSource([favourite] { return std::vector<std::shared_ptr<JsonPOIInfo>>{favourite}; });
  }
  static void TearDownTestSuite() {
    SuggestDataSource::setSharedFavoriteSource(nullptr);
    delete sandbox_;
    sandbox_ = nullptr;
  }
  void SetUp() override {
    // The counter is global and captures this fixture object, which lives for one test only.
    // TearDown has to clear it before the object goes.
    GVUserActionStatistics::setCounter([this](std::string_view key) { counted_.emplace_back(key); });
  }
  void TearDown() override {
    GVUserActionStatistics::setCounter(nullptr);
    // Panels are global as well. They are closed first, and then the run loop is drained so that
    // work left over from this test does not run in the next one.
    PanelPresenter::dismissAll();
    RunLoop::main().runUntilIdle();
  }
  // Builds a new page and a new caller on each call and replaces the old ones, so caller_ speaks
  // for the page opened last. The taxi mode, the delegate and the end are set before
  // viewWillAppear, which gets the page ready to show its rows.
  std::shared_ptr<GVRouteEditViewController> open(bool start, bool taxi = false) {
    page_ = std::make_shared<GVRouteEditViewController>();
    caller_ = std::make_shared<Caller>();
    if (taxi) {
      page_->setIsFromTaxi(true);
      page_->setButtonsVisible(false);
    }
    page_->setDelegate(caller_);
    page_->setIsFromStartPoint(start);
    page_->viewWillAppear(false);
    return page_;
  }
  // The names of the rows the list shows.
  static std::vector<std::string> names(GVRouteEditViewController& page) {
    // The suggestions are section 1 of the table. A cell that is not a SuggestRowCell is reported
    // as "(prompt)", so that it still takes its place in the expected list.
    SuggestViewController& list = *page.suggestViewController();
    std::vector<std::string> out;
    const int rows = list.tableViewNumberOfRowsInSection(*list.tableView(), 1);
    for (int row = 0; row < rows; ++row) {
      auto cell = std::dynamic_pointer_cast<SuggestRowCell>(
          list.tableViewCellForRowAtIndexPath(*list.tableView(), IndexPath::forRow(row, 1)));
      out.push_back(cell ? cell->nameLabel().text() : "(prompt)");
    }
    return out;
  }
  // Goes through the table's selection callback, as a finger would. The row counts from 0 in the
  // list as currently filtered.
  static void tapRow(GVRouteEditViewController& page, int row) {
    SuggestViewController& list = *page.suggestViewController();
    list.tableViewDidSelectRowAtIndexPath(*list.tableView(), IndexPath::forRow(row, 1));
  }
  // Types a text and waits for the list's filter.
  static void type(GVRouteEditViewController& page, const std::string& text) {
    // The current field is the taxi field in taxi mode, so the same helper serves both layouts.
    platform::TextField& field = *page.currentField();
    field.setText(text);
    page.textFieldDidChange();
    // The filter runs later from the run loop, so reading the rows straight after
    // textFieldDidChange would show the old list. A keyword not yet set counts as the empty text,
    // which lets clearing the field pass through here too.
    const auto filtered = [&] { return page.suggestViewController()->keyword().value_or(std::string()) == text; };
    EXPECT_TRUE(RunLoop::main().runUntil(filtered, 5)) << text;
  }
  // A finished connection item carrying this body, to be handed straight to a connection callback.
  // No request takes place.
  static std::shared_ptr<GVConnectionItem> answer(std::string_view text) {
    auto item = std::make_shared<GVConnectionItem>();
    item->setResponseData(Data(text.begin(), text.end()));
    return item;
  }

  static testsupport::TemporarySandbox* sandbox_;
  std::shared_ptr<GVRouteEditViewController> page_;
  std::shared_ptr<Caller> caller_;
  std::vector<std::string> counted_;
};

testsupport::TemporarySandbox* RouteEditScreenTest::sandbox_ = nullptr;

TEST_F(RouteEditScreenTest, ListOffersMyPositionHistoryFavouritesAndPinyinMatches) {
  // The start offers the user's own position as an extra first row, which moves every history row
  // down by one compared with the end.
  EXPECT_EQ(names(*open(true)), (std::vector<std::string>{"我的位置", "科学大道", "省博物馆", "合肥站"}));
  auto page = open(false);
  EXPECT_EQ(names(*page), (std::vector<std::string>{"科学大道", "省博物馆", "合肥站"}));
  type(*page, "合肥");
  EXPECT_EQ(names(*page), (std::vector<std::string>{"合肥大剧院", "合肥站"})) << "the favourite first";
  type(*page, "kexue");
  EXPECT_EQ(names(*page), (std::vector<std::string>{"科学大道"})) << "pinyin";
  type(*page, "kx");
  EXPECT_TRUE(names(*page).empty()) << "initials are not matched";
  type(*page, "shengbowu");
  EXPECT_EQ(names(*page), (std::vector<std::string>{"省博物馆"})) << "pinyin";
}

TEST_F(RouteEditScreenTest, TypedTextAsksForOnlineSuggestions) {
  // Typing sends a real request. Pointing the server at the loopback keeps that request on this
  // machine, while the answer below is made by hand.
  Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value(std::string("http://127.0.0.1:1/")));
  auto page = open(false);
  type(*page, "科学");
  // The item carries the keyword it was asked for as its context, equal to the text now in the
  // field.
  auto item = GVConnectionItem::itemWithCmd(SuggestDataSource::kCommandSuggest, "http://127.0.0.1:1/", nullptr,
                                            std::any(std::string("科学")));
  item->setStatusCode(200);
  const std::string body =
      R"({"info":{"error":0,"type":5},"detail":[{"uid":"b","name":"科学大道站","addr":"长江西路","pointx":117.21,"pointy":31.87}]})";
  item->setResponseData(Data(body.begin(), body.end()));
  page->suggestViewController()->dataSource().connectionItemDidFinish(item);
  // Drops the data source's own request from the shared pool, so that its failure cannot arrive
  // later and disturb the rows.
  GVConnectionPool::defaultConnectionPool().removeTask(&page->suggestViewController()->dataSource());
  Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value());
  // The history match stays in front and the online place follows it, so row 1 is the online one.
  EXPECT_EQ(names(*page), (std::vector<std::string>{"科学大道", "科学大道站"}));
  tapRow(*page, 1);
  ASSERT_TRUE(caller_->point);
  EXPECT_EQ(caller_->point->name(), "科学大道站");
  EXPECT_EQ(caller_->toSave, std::optional<bool>(true));
  // An online place chosen for the end is counted under the same key as a history row for the end.
  EXPECT_EQ(counted_, (std::vector<std::string>{"I_R_E_H_C"}));
}

TEST_F(RouteEditScreenTest, TypingCoversTheButtonRowAndClearingUncoversIt) {
  auto page = open(false);
  SuggestViewController& list = *page->suggestViewController();
  // The list starts at 112 under the button row and at 48 once text is typed, so covering the row
  // gains it 64.
  EXPECT_EQ(list.view()->frame().y(), 112);
  type(*page, "合");
  EXPECT_EQ(list.view()->frame().y(), 48);
  EXPECT_EQ(list.view()->frame().height(), page->view()->bounds().height() - 48);
  EXPECT_TRUE(page->buttonsCovered());
  // Subviews are drawn in order, so a greater index means lying on top. Moving the frame alone
  // would leave the buttons visible over the list.
  const auto& layers = page->view()->subviews();
  const auto indexOf = [&](const View* view) {
    return std::find_if(layers.begin(), layers.end(), [&](const auto& v) { return v.get() == view; }) - layers.begin();
  };
  EXPECT_GT(indexOf(list.view().get()), indexOf(page->btnsCell())) << "the list lies over the row";
  type(*page, "");
  EXPECT_EQ(list.view()->frame().y(), 112);
  EXPECT_FALSE(page->buttonsCovered());
}

TEST_F(RouteEditScreenTest, RowArrowPutsTheWordIntoTheField) {
  auto page = open(false);
  type(*page, "合肥");
  // With 合肥 typed the favourite is row 0 and 合肥站 from the history is row 1.
  auto cell = std::dynamic_pointer_cast<SuggestRowCell>(page->suggestViewController()->tableViewCellForRowAtIndexPath(
      *page->suggestViewController()->tableView(), IndexPath::forRow(1, 1)));
  ASSERT_TRUE(cell);
  cell->arrowButton().sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_EQ(page->textField()->text(), "合肥站");
  EXPECT_EQ(counted_, (std::vector<std::string>{"I_S_I_SG_U"}));
  // The arrow fills the field and filters again as typing does. Waiting here also finishes that
  // filter before the test ends.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return page->suggestViewController()->keyword() == "合肥站"; }, 5));
}

TEST_F(RouteEditScreenTest, ChoicesReachTheCaller) {
  struct Case {
    bool start;
    std::string text;  // typed first ("" for none)
    int row;
    std::string name;
    bool toSave;
    std::vector<std::string> counted;
  };
  // 合肥站 is row 2 for the end but row 3 for the start, behind 我的位置. The history and own position
  // rows are each counted under their key, while the favourite is counted under none. The own
  // position is the one choice not to be saved.
  const std::vector<Case> cases = {
      {true, "", 0, "我的位置", false, {"I_R_M_L_C"}},
      {false, "", 2, "合肥站", true, {"I_R_E_H_C"}},
      {true, "", 3, "合肥站", true, {"I_R_S_H_C"}},
      {false, "合肥", 0, "合肥大剧院", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = open(c.start);
    if (!c.text.empty()) type(*page, c.text);
    // Cleared after typing, so that the comparison below holds the keys of the tap alone.
    counted_.clear();
    tapRow(*page, c.row);
    ASSERT_TRUE(caller_->point);
    EXPECT_EQ(caller_->point->name(), c.name);
    // The page only passes the wish to save on, and this caller stores nothing. That is why the
    // history order is the same in every case.
    EXPECT_EQ(caller_->toSave, std::optional<bool>(c.toSave));
    EXPECT_EQ(counted_, c.counted);
  }

  // A name without a position is looked up with the kind of "CalculateRouteMode".
  UserDefaults::standard().setObject("CalculateRouteMode", Value(std::string("Car")));
  // The lookup below really goes to the connection pool, so the server is set to the loopback
  // first.
  Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value(std::string("http://127.0.0.1:1/")));
  auto page = open(false);
  // Row 0 is 科学大道, the record stored without a position.
  tapRow(*page, 0);
  // Nothing is reported while the lookup runs; the name stands in the field and the indicator
  // turns.
  EXPECT_FALSE(caller_->point);
  EXPECT_EQ(page->textField()->text(), "科学大道");
  EXPECT_TRUE(page->activityIndicator()->isAnimating());
  const auto& tasks = GVConnectionPool::defaultConnectionPool().tasks();
  // The pool is shared and may hold other requests, so the lookup is found by its command.
  const auto search = std::find_if(tasks.begin(), tasks.end(), [](const auto& item) {
    return item->cmd() == GVRoutePointSearch::kPointSearchCommand;
  });
  ASSERT_NE(search, tasks.end());
  EXPECT_NE((*search)->urlString().find("type=carnav"), std::string::npos) << (*search)->urlString();
  // Cancelled before the server setting goes back. It also changes the pool's task list, so the
  // iterator found above is not used after this.
  page->routePointSearch().cancel();
  Settings::shared().setOverrideForTesting(kRouteServiceServerSetting, Value());
  // Removes the "Car" mode again, since the standard defaults are shared with the tests that
  // follow.
  UserDefaults::resetStandardForTesting();

  // Several places: the choice list; a choice goes back to be kept as the end's text.
  page = open(false);
  // The answer goes straight into the search's connection callback, so no tap or request is needed
  // before it.
  page->routePointSearch().connectionItemDidFinish(
      answer(R"({"pois":[{"name":"合肥站","pointx":117.31,"pointy":31.88},{"name":"合肥南站","pointx":117.29,"pointy":31.80}]})"));
  ASSERT_NE(page->choiceList(), nullptr);
  EXPECT_EQ(page->choiceList()->label()->text(), "你要找的是不是");
  // The choice list keeps its rows in section 0, unlike the suggestion list with its section 1.
  page->choiceList()->tableViewDidSelectRowAtIndexPath(*page->choiceList()->searchTableView(), IndexPath::forRow(1, 0));
  EXPECT_EQ(caller_->point->name(), "合肥南站");
  EXPECT_EQ(caller_->toSave, std::optional<bool>(true));

  // Only other cities: the city list.
  page = open(false);
  page->routePointSearch().connectionItemDidFinish(
      answer(R"({"info":{"type":8,"error":0},"detail":{"result":[{"cname":"合肥市","cities":[]}]}})"));
  ASSERT_NE(page->choiceList(), nullptr);
  // The title names the destination because the page was opened for the end.
  EXPECT_EQ(page->choiceList()->label()->text(), "确定目的地所在城市");
}

TEST_F(RouteEditScreenTest, NothingFoundMalformedAndFailedKeepTheTypedText) {
  struct Case {
    std::string answer;  // "" for a failed connection
    std::string message;
  };
  // An empty "pois" array is a valid answer without hits and gets its own message. Broken JSON,
  // JSON without a known key and a failed connection share the other one.
  const std::vector<Case> cases = {
      {R"({"pois":[]})", "未找到相关数据"},
      {"{\"pois\": [", "检索失败"},
      {R"({"something":"else"})", "检索失败"},
      {"", "检索失败"},
  };
  for (const auto& c : cases) {
    auto page = open(false);
    page->textField()->setText("没有这种地方");
    if (c.answer.empty()) {
      page->routePointSearch().connectionItemDidFailWithError(answer(""), Error{"net", -1, "refused", {}});
    } else {
      page->routePointSearch().connectionItemDidFinish(answer(c.answer));
    }
    // The newest panel is the last one. All are dismissed at the end of the round, so that each
    // case finds its own alert there.
    auto alerts = PanelPresenter::openPanels();
    ASSERT_FALSE(alerts.empty()) << c.answer;
    auto* alert = dynamic_cast<AlertView*>(alerts.back().get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), c.message) << c.answer;
    EXPECT_EQ(page->textField()->text(), "没有这种地方");
    EXPECT_FALSE(caller_->point) << "nothing was chosen";
    PanelPresenter::dismissAll();
  }
}

}  // namespace

TEST_F(RouteEditScreenTest, TaxiModeHasTheAddressBarWithConfirm) {
  auto page = open(true, true);
  // Taxi mode hides the button row and the bar around the usual field and shows the bar around the
  // taxi field instead.
  EXPECT_TRUE(page->btnsCell()->isHidden());
  EXPECT_TRUE(page->textField()->superview()->isHidden());
  EXPECT_FALSE(page->taxiField()->superview()->isHidden());
  EXPECT_EQ(page->taxiField()->placeholder(), "输入起点");
  // The route history filled for the suite is not offered here: taxi addresses are a history of
  // their own, so a prompt row follows the own position.
  EXPECT_EQ(names(*page), (std::vector<std::string>{"我的位置", "(prompt)"})) << "no taxi addresses yet";
  EXPECT_FALSE(page->confirmBtn()->isEnabled());
  type(*page, "   ");
  EXPECT_FALSE(page->confirmBtn()->isEnabled()) << "only spaces";
  type(*page, "");
  // The handler is called directly because the button is disabled for an empty field. It answers
  // with a toast and reports no point.
  page->handleConfirmButton();
  // The toast is added to the page last, so it is the last subview.
  auto toasts = page->view()->subviews();
  ASSERT_FALSE(toasts.empty());
  auto* toast = dynamic_cast<GVToastView*>(toasts.back().get());
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->textLabel().text(), "请输入地点");
  EXPECT_FALSE(caller_->point);

  // The trailing space matters: blanks alone leave the button disabled, but text with a blank
  // enables it and is handed over untrimmed.
  type(*page, "胜利路 ");
  EXPECT_TRUE(page->confirmBtn()->isEnabled());
  // The return key and the confirm button report the same text but differ in the flag: return
  // gives false, confirm gives true.
  page->textFieldShouldReturn(*page->taxiField());
  EXPECT_EQ(caller_->point->name(), "胜利路 ");
  EXPECT_EQ(caller_->toSave, std::optional<bool>(false));
  page->handleConfirmButton();
  EXPECT_EQ(caller_->toSave, std::optional<bool>(true));

  // The pick-up point may be the user's own position.
  page = open(true, true);
  tapRow(*page, 0);
  ASSERT_TRUE(caller_->point);
  EXPECT_EQ(caller_->point->name(), "我的位置");
  // The taxi pages leave the shared manager on the taxi history. It is switched back here, because
  // the other tests read the route history from the same manager.
  RouteSearchHistoryManager::defaultManager().setIsUseTaxiHistory(false);
}

TEST(RouteEditVoiceInput, TheVoiceButtonShowsTheDialogAndRecognisedPlacesBecomeTheRows) {
  // This test does not use the fixture, so it brings its own sandbox.
  testsupport::TemporarySandbox sandbox;
  GVRouteEditViewController* shownFor = nullptr;
  // The presenter is static and the lambda refers to a local variable, so it has to be removed
  // again before this function returns.
  GVRouteEditViewController::setVoiceInputPresenter(
      [&](GVRouteEditViewController& page, View&) { shownFor = &page; });
  auto page = std::make_shared<GVRouteEditViewController>();
  page->setIsFromStartPoint(false);
  page->handleVoiceInput();
  EXPECT_EQ(shownFor, page.get());
  GVRouteEditViewController::setVoiceInputPresenter(nullptr);

  // A filter still pending from typing does not replace the recognised rows.
  page->textField()->setText("合肥");
  // Starts the delayed filter but, unlike type(), does not wait for it, so it is still pending
  // when the recognised places arrive.
  page->textFieldDidChange();
  page->audioRecognizeFinished({GVPointInfo::initWithName("科学大道", {0, 0}), GVPointInfo::initWithName("科学大道站", {0, 0})});
  // Long enough for a filter that had not been dropped to run and replace the two rows.
  RunLoop::main().runFor(2);
  EXPECT_EQ(page->textField()->text(), "科学大道");
  const auto& rows = page->suggestViewController()->dataSource().match();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name(), "科学大道站");
  // An empty recognition clears the rows but leaves the field with the name from the recognition
  // before it.
  page->audioRecognizeFinished({});
  EXPECT_TRUE(page->suggestViewController()->dataSource().match().empty()) << "no places: the empty result";
  EXPECT_EQ(page->textField()->text(), "科学大道");
}
