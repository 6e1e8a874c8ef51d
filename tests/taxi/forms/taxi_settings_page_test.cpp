// The taxi settings page against the local taxi server: the history asked once per run and taken
// only when the server sends records, the rows it shows, the clear alert, calling a driver, and
// a history emptied by another screen while the page is held.
#include "taxi/forms/taxi_settings2_view_controller.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/date_format.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "taxi/forms/taxi_login_view_controller.hpp"
#include "taxi/protocol/taxi_history_file.hpp"
#include "taxi/protocol/taxi_records.hpp"
#include "tests/taxi/forms/taxi_forms_test_support.hpp"

using namespace platform;
using namespace taxiformstest;

namespace {

// A server record numbered by n, so a test can tell from the order id, the plate or the starting
// place which record landed in a row. Passing an empty driverPhone makes the kind of record that
// is lost when the history file is read back.
taxi::HistoryInfo finished(int n, std::string driverPhone = "13900000000") {
  taxi::HistoryInfo info;
  info.strOrderId = "T" + std::to_string(n);
  info.strPhoneNum = std::move(driverPhone);
  info.strDriverName = "王师傅";
  info.strTaxiCompany = "合肥出租";
  info.strTaxiNo = "皖A" + std::to_string(1000 + n);
  info.strRouteStart = "起点" + std::to_string(n);
  // Milliseconds, while Date takes seconds. Neighbouring records differ by 1 ms, so their rows
  // show the same minute and cannot be told apart by date.
  info.lCreateTime = 1797200000000 + n;
  return info;
}

// Every label text of a cell, in order.
std::vector<std::string> texts(View& view) {
  std::vector<std::string> result;
  for (const auto& subview : view.subviews()) {
    if (auto* label = dynamic_cast<Label*>(subview.get())) result.push_back(label->text());
    for (const std::string& inner : texts(*subview)) result.push_back(inner);
  }
  return result;
}

// GoogleTest builds a new fixture for each test, so every case starts with its own world_. The
// helpers call the page's table methods directly instead of going through a laid-out table.
class SettingsPageTest : public ::testing::Test {
 protected:
  // The page shows the verified number, so it has to be in the settings before open() builds the
  // page.
  void SetUp() override { world_.settings().setVerified(kPhone); }
  // Pushes without animation so that the page is on the stack at once, then calls view() for its
  // effect, before a test touches the text field or the table. The returned pointer keeps the page
  // alive even after it is popped.
  std::shared_ptr<TaxiSettings2ViewController> open() {
    auto page = std::make_shared<TaxiSettings2ViewController>();
    world_.navigation->pushViewController(page, false);
    page->view();
    return page;
  }
  // Asks the server (once per run) and waits for the answer to land.
  void ask(TaxiSettings2ViewController& page) {
    // Taken before the call, so that the wait below is for one request more than had already
    // arrived, whatever the test did earlier.
    const int before = world_.requestCount();
    page.reqHistoryRecFromServer();
    // No new request and the flag still false means the page declined to ask, so there is nothing
    // to wait for. With the flag set, the request may still be on its way and the wait goes on.
    // Clear the flag before calling this a second time in a test.
    if (world_.requestCount() == before && !UserDefaults::standard().boolForKey(KKeyTaxiSettingsIsHistoryRecRequested)) return;
    world_.waitForRequests(before + 1);
    // The request reaching the server does not mean that the page has handled the answer; the
    // indicator stopping marks that. The limit of 5 keeps a lost answer from hanging the test.
    RunLoop::main().runUntil([&] { return !page.indicatorView()->isAnimating(); }, 5);
  }
  std::vector<std::string> row(TaxiSettings2ViewController& page, int index) {
    auto cell = page.tableViewCellForRowAtIndexPath(*page.historyTableView(), IndexPath{0, index});
    return texts(*cell);
  }
  int rows(TaxiSettings2ViewController& page) {
    return page.tableViewNumberOfRowsInSection(*page.historyTableView(), 0);
  }

  TaxiFormsWorld world_;
};

// The limit is applied before the filter. Records 0 to 24 are cut to 0 to 19, then number 2 is
// dropped for its missing phone, which leaves 19. Filtering first would have let record 20 in and
// left 20.
TEST_F(SettingsPageTest, TwentyFiveRecordsFromTheServerKeepTheFirstTwentyAndHideTheOneWithoutAPhone) {
  taxi::GetHistoryInfoResponse reply;
  for (int n = 0; n < 25; ++n) reply.vHistoryInfoList.push_back(finished(n, n == 2 ? "" : "13900000000"));
  world_.answerWith("CMD_GET_HISTORY_INFO", reply);
  auto page = open();
  EXPECT_EQ(page->textFieldPhoneNum()->text(), kPhone);
  page->reqHistoryRecFromServer();
  EXPECT_EQ(page->strHistoryRecNotify(), "正在获取历史记录");
  // With no orders yet, the table still has one row, and it carries the notice. This must be
  // checked before the run loop turns, since the answer replaces it.
  EXPECT_EQ(row(*page, 0), std::vector<std::string>{"正在获取历史记录"});
  ASSERT_TRUE(world_.waitForRequests(1));
  // The count leaves zero when the answer has been stored, so this waits for the page and not just
  // for the server.
  RunLoop::main().runUntil([&] { return page->iCount() > 0; }, 5);
  EXPECT_EQ(page->iCount(), 19);
  EXPECT_EQ(rows(*page), 20) << "19 orders and the clear button";
  // The file holds what the server sent, up to twenty; reading it drops the entry without a phone.
  EXPECT_EQ(readTaxiHistoryFile(world_.folder() / "taxihistory.dat").size(), 19u);
  const auto first = row(*page, 0);
  ASSERT_EQ(first.size(), 4u);
  // Record 0 was created at 1797200000000 ms, which is 1797200000 s.
  EXPECT_EQ(first[0], formatDate(Date(1797200000.0), "yyyy/MM/dd HH:mm"));
  EXPECT_EQ(first[1], "起点0");
  EXPECT_EQ(first[2], "王师傅 合肥出租 皖A1000");
  EXPECT_EQ(first[3], "联系司机");
  EXPECT_EQ(row(*page, 2)[1], "起点3") << "the order without a driver's phone is not shown";
  // The 19 orders take rows 0 to 18, so row 19 is the clear button, with a height of its own.
  EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(*page->historyTableView(), IndexPath{0, 0}),
            TaxiSettings2ViewController::kOrderRowHeight);
  EXPECT_EQ(page->tableViewHeightForRowAtIndexPath(*page->historyTableView(), IndexPath{0, 19}),
            TaxiSettings2ViewController::kClearRowHeight);

  // Calling a driver opens a tel link with the row's number.
  page->handleCallDriverButton(0);
  EXPECT_EQ(world_.opened, std::vector<std::string>{"tel://13900000000"});
  // An index beyond the 19 orders is ignored: no link is opened and the count stays at 1.
  page->handleCallDriverButton(99);
  EXPECT_EQ(world_.opened.size(), 1u);
}

// The local order T7 must outlive each of these replies. Three of them would replace or empty the
// list if the page took whatever it received, and all four must still end the wait with the plain
// notice.
TEST_F(SettingsPageTest, RepliesThatDoNotReplaceTheLocalHistory) {
  GVTaxiHistoryItemList local = {GVTaxiHistoryItem::itemWithHistoryInfo(finished(7))};
  struct Case {
    const char* what;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"an empty list", [&] { world_.answerWith("CMD_GET_HISTORY_INFO", taxi::GetHistoryInfoResponse()); }},
      {"an error", [&] {
         taxi::GetHistoryInfoResponse reply;
         // The reply also carries a record, so the case shows that a non-zero error code outweighs
         // a list that could be read.
         reply.iErrNo = 3;
         reply.vHistoryInfoList.push_back(finished(1));
         world_.answerWith("CMD_GET_HISTORY_INFO", reply);
       }},
      {"the answer to another command", [&] {
         taxi::GetHistoryInfoResponse reply;
         reply.vHistoryInfoList.push_back(finished(1));
         // The body is a good list with no error, which leaves the command name as the one ground
         // for refusing it.
         world_.answerWith("CMD_DEL_HISTORY_INFO", reply);
       }},
      {"not a packet", [&] { world_.setFault(ReplyFault::NotAPacket); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The history and the asked flag outlive a page, so both are put back for every case. With the
    // flag left set by the previous case, the page would not ask and the reply under test would go
    // unused.
    world_.history().clear();
    world_.history().addRecords(local);
    UserDefaults::standard().setBool(KKeyTaxiSettingsIsHistoryRecRequested, false);
    c.arrange();
    auto page = open();
    ask(*page);
    // The notice text is reset even though an order is still stored; it is a field of its own and
    // does not depend on the row count.
    EXPECT_EQ(page->strHistoryRecNotify(), "暂无历史记录");
    ASSERT_EQ(world_.history().taxiHistoryArray().size(), 1u);
    EXPECT_EQ(world_.history().taxiHistoryArray().front()->strOrderId, "T7");
    world_.setFault(ReplyFault::None);
    // Takes this case's page off the stack, so that the next one is not pushed on top of it.
    world_.navigation->popViewControllerAnimated(false);
  }
}

TEST_F(SettingsPageTest, TheServerIsAskedOncePerRunUnlessAVerificationCameBetween) {
  auto page = open();
  ask(*page);
  EXPECT_EQ(world_.requestCount(), 1);
  EXPECT_EQ(row(*page, 0), std::vector<std::string>{"暂无历史记录"});
  EXPECT_EQ(rows(*page), 1);
  page->reqHistoryRecFromServer();
  // Gives a request sent by mistake the chance to go out before it is counted; without this the
  // check below could pass too early.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(world_.requestCount(), 1) << "opened again in the same run";
  // Stands in for the verification of the test's name: clearing the flag is what allows a second
  // request in the same run.
  UserDefaults::standard().setBool(KKeyTaxiSettingsIsHistoryRecRequested, false);
  ask(*page);
  EXPECT_EQ(world_.requestCount(), 2);
}

TEST_F(SettingsPageTest, AFailedRequestAlertsAndIsNotRepeatedInTheRun) {
  auto page = open();
  // Nothing listens here: the pool reports the failure.
  TaxiFormsEnvironment::current().taxiServiceURL = [] { return std::string("http://127.0.0.1:9/"); };
  page->reqHistoryRecFromServer();
  RunLoop::main().runUntil([&] { return page->shownAlert() != nullptr; }, 10);
  ASSERT_TRUE(page->shownAlert());
  EXPECT_EQ(page->shownAlert()->message(), "网络故障，请稍后重试！");
  EXPECT_FALSE(page->indicatorView()->isAnimating());
  EXPECT_EQ(page->strHistoryRecNotify(), "暂无历史记录");
  // The flag is set although the request failed. Opening the page again in this run therefore
  // neither asks nor alerts a second time.
  EXPECT_TRUE(UserDefaults::standard().boolForKey(KKeyTaxiSettingsIsHistoryRecRequested));
  page->shownAlert()->dismissWithClickedButtonIndex(0, false);
}

// Two orders and the clear button make three rows. The server answers with status 500, so an
// emptied list shows that clearing does not wait for the server's consent.
TEST_F(SettingsPageTest, ClearingEmptiesTheListWhateverTheServerSays) {
  world_.history().addRecords({GVTaxiHistoryItem::itemWithHistoryInfo(finished(1)),
                               GVTaxiHistoryItem::itemWithHistoryInfo(finished(2))});
  world_.setFault(ReplyFault::Status500);
  auto page = open();
  EXPECT_EQ(rows(*page), 3);
  page->handleClearHistoryRecord();
  ASSERT_TRUE(page->shownAlert());
  EXPECT_EQ(page->shownAlert()->message(), "是否清空全部历史记录");
  // The button press is passed straight to the page's alert handler. Cancelling must leave the
  // orders alone, and the next handleClearHistoryRecord has to bring the alert up again.
  page->alertViewClickedButtonAtIndex(*page->shownAlert(), page->shownAlert()->cancelButtonIndex());
  EXPECT_EQ(rows(*page), 3) << "cancelled";
  page->handleClearHistoryRecord();
  page->alertViewClickedButtonAtIndex(*page->shownAlert(), page->shownAlert()->firstOtherButtonIndex());
  EXPECT_EQ(rows(*page), 1);
  EXPECT_TRUE(world_.history().isEmpty());
  // A second manager reads the file anew, which proves that the orders are gone from disk and not
  // just from the shared list in memory.
  EXPECT_TRUE(TaxiHistoryManager(world_.folder() / "taxihistory.dat").isEmpty());
  ASSERT_TRUE(world_.waitForRequests(1)) << "the server is asked to delete its copy";
}

TEST_F(SettingsPageTest, RowsFollowAHistoryEmptiedElsewhere) {
  world_.history().addRecords({GVTaxiHistoryItem::itemWithHistoryInfo(finished(1))});
  auto page = open();
  EXPECT_EQ(page->iCount(), 1);
  world_.history().clear();  // a verification on another screen
  // The row count is taken from the live history: one row for the notice, where a count remembered
  // from opening would give two, the order and the clear button. Building row 0 must then not
  // reach for the order that is gone.
  EXPECT_EQ(rows(*page), 1);
  EXPECT_EQ(row(*page, 0), std::vector<std::string>{"暂无历史记录"});
}

// Four requests in all: the first history, the verification code, the login, and the history of
// the new number. The waits for 2 and 4 count from the start of the test.
TEST_F(SettingsPageTest, ChangingTheNumberVerifiesTheNewOneAndAsksItsHistory) {
  world_.history().addRecords({GVTaxiHistoryItem::itemWithHistoryInfo(finished(1))});
  auto page = open();
  ask(*page);
  page->handleChangePhoneNumButton();
  // A borrowed pointer into the navigation stack. It is not used after handleLoginButton, because
  // the login page leaves the stack once the number is verified.
  auto* login = dynamic_cast<TaxiLoginViewController*>(world_.navigation->topViewController());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->textFieldPhoneNum()->text(), kPhone) << "the page opens with the number shown";
  const std::string other = "13900005678";
  login->textFieldPhoneNum()->setText(other);
  login->hancleVerifyCodeButton();
  ASSERT_TRUE(world_.waitForRequests(2));
  // The code is made by the server, so the test has to wait until one exists for the new number
  // before typing it in.
  RunLoop::main().runUntil([&] { return !world_.codeFor(other).empty(); }, 5);
  login->textFieldVerifyCode()->setText(world_.codeFor(other));
  login->handleLoginButton();
  // The verification, then the new number's history from the server.
  ASSERT_TRUE(world_.waitForRequests(4));
  RunLoop::main().runUntil([&] { return !page->indicatorView()->isAnimating(); }, 5);
  EXPECT_EQ(world_.navigation->topViewController(), page.get());
  EXPECT_EQ(page->textFieldPhoneNum()->text(), other);
  EXPECT_EQ(world_.settings().strVerifiedPhoneNum(), other);
  EXPECT_TRUE(world_.history().isEmpty()) << "the old number's orders went";
  EXPECT_EQ(rows(*page), 1);
}

TEST(TaxiSettingsPageText, PlaceAndDate) {
  GVTaxiHistoryItem item;
  // The start is preferred, then the end, and the unknown text is used when both are empty. The
  // checks fill the fields in the opposite order to show each fallback.
  EXPECT_EQ(TaxiSettings2ViewController::placeText(item), "未知地点");
  item.strRouteEnd = "火车站";
  EXPECT_EQ(TaxiSettings2ViewController::placeText(item), "火车站");
  item.strRouteStart = "我的位置";
  EXPECT_EQ(TaxiSettings2ViewController::placeText(item), "我的位置");
  // A non-zero millisecond part shows the minute of its whole seconds.
  item.lCreateTime = 1797200039999;
  EXPECT_EQ(TaxiSettings2ViewController::dateText(item), formatDate(Date(1797200039.0), "yyyy/MM/dd HH:mm"));
}

}  // namespace
