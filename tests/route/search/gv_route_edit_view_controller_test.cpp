// The end edit screen: the list under the field ("我的位置" for the start, the history, filtered as
// the user types), the choice list of several places or of other cities, and the alerts of a
// name matching nothing, a malformed answer and a failed connection, after which the field keeps
// what the user typed.
#include <gtest/gtest.h>

#include "core/gv_connection_item.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "route/search/gv_route_edit_view_controller.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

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
    sandbox_ = new testsupport::TemporarySandbox();
    RouteSearchHistoryManager::defaultManager().clear();
    RouteSearchHistoryManager::defaultManager().addRecord(GVPointInfo("合肥站", {100, 200}));
    RouteSearchHistoryManager::defaultManager().addRecord(GVPointInfo("省博物馆", {300, 400}));
  }
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }
  void TearDown() override {
    PanelPresenter::dismissAll();
    RunLoop::main().runUntilIdle();
  }
  std::shared_ptr<GVRouteEditViewController> open(bool start) {
    page_ = std::make_shared<GVRouteEditViewController>();
    caller_ = std::make_shared<Caller>();
    page_->setDelegate(caller_);
    page_->setIsFromStartPoint(start);
    return page_;
  }
  static std::vector<std::string> names(const GVRouteEditViewController& page) {
    std::vector<std::string> out;
    for (const auto& item : page.suggestions()) out.push_back(item->name());
    return out;
  }
  static std::shared_ptr<GVConnectionItem> answer(std::string_view text) {
    auto item = std::make_shared<GVConnectionItem>();
    item->setResponseData(Data(text.begin(), text.end()));
    return item;
  }

  static testsupport::TemporarySandbox* sandbox_;
  std::shared_ptr<GVRouteEditViewController> page_;
  std::shared_ptr<Caller> caller_;
};

testsupport::TemporarySandbox* RouteEditScreenTest::sandbox_ = nullptr;

TEST_F(RouteEditScreenTest, ListOffersMyPositionForTheStartThenTheHistoryFilteredByTheText) {
  EXPECT_EQ(names(*open(true)), (std::vector<std::string>{"我的位置", "省博物馆", "合肥站"}));
  auto page = open(false);
  EXPECT_EQ(names(*page), (std::vector<std::string>{"省博物馆", "合肥站"}));
  page->textField()->setText("合肥");
  page->textFieldDidChange();
  RunLoop::main().runUntil([&] { return page->suggestions().size() == 1; }, 5);
  EXPECT_EQ(names(*page), (std::vector<std::string>{"合肥站"}));
}

TEST_F(RouteEditScreenTest, ChoicesReachTheCaller) {
  auto page = open(true);
  page->selectSuggestion(page->suggestions()[0]);
  ASSERT_TRUE(caller_->point);
  EXPECT_EQ(caller_->point->name(), "我的位置");
  EXPECT_EQ(caller_->toSave, std::optional<bool>(false));

  page = open(false);
  page->selectSuggestion(page->suggestions()[1]);
  EXPECT_EQ(caller_->point->name(), "合肥站");
  EXPECT_EQ(caller_->toSave, std::optional<bool>(true));

  // Several places: the choice list; a choice goes back to be kept as the end's text.
  page = open(false);
  page->routePointSearch().connectionItemDidFinish(
      answer(R"({"pois":[{"name":"合肥站","pointx":117.31,"pointy":31.88},{"name":"合肥南站","pointx":117.29,"pointy":31.80}]})"));
  ASSERT_NE(page->choiceList(), nullptr);
  EXPECT_EQ(page->choiceList()->label()->text(), "你要找的是不是");
  page->choiceList()->tableViewDidSelectRowAtIndexPath(*page->choiceList()->searchTableView(), IndexPath::forRow(1, 0));
  EXPECT_EQ(caller_->point->name(), "合肥南站");
  EXPECT_EQ(caller_->toSave, std::optional<bool>(true));

  // Only other cities: the city list.
  page = open(false);
  page->routePointSearch().connectionItemDidFinish(
      answer(R"({"info":{"type":8,"error":0},"detail":{"result":[{"cname":"合肥市","cities":[]}]}})"));
  ASSERT_NE(page->choiceList(), nullptr);
  EXPECT_EQ(page->choiceList()->label()->text(), "确定目的地所在城市");
}

TEST_F(RouteEditScreenTest, NothingFoundMalformedAndFailedKeepTheTypedText) {
  struct Case {
    std::string answer;  // "" for a failed connection
    std::string message;
  };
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

TEST(RouteEditVoiceInput, TheVoiceButtonShowsTheDialogAndRecognisedPlacesBecomeTheRows) {
  testsupport::TemporarySandbox sandbox;
  GVRouteEditViewController* shownFor = nullptr;
  GVRouteEditViewController::setVoiceInputPresenter(
      [&](GVRouteEditViewController& page, View&) { shownFor = &page; });
  auto page = std::make_shared<GVRouteEditViewController>();
  page->setIsFromStartPoint(false);
  page->handleVoiceInput();
  EXPECT_EQ(shownFor, page.get());
  GVRouteEditViewController::setVoiceInputPresenter(nullptr);

  // A filter still pending from typing does not replace the recognised rows.
  page->textField()->setText("合肥");
  page->textFieldDidChange();
  page->audioRecognizeFinished({GVPointInfo::initWithName("科学大道", {0, 0}), GVPointInfo::initWithName("科学大道站", {0, 0})});
  RunLoop::main().runFor(2);
  EXPECT_EQ(page->textField()->text(), "科学大道");
  ASSERT_EQ(page->suggestions().size(), 2u);
  EXPECT_EQ(page->suggestions()[1]->name(), "科学大道站");
  page->audioRecognizeFinished({});
  EXPECT_EQ(page->suggestions().size(), 2u) << "no places leave the rows";
}
