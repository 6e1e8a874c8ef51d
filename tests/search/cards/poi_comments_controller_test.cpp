// The comments screen: its one request (the rich-information server, the place's id, no common
// parameters), at most 20 rows, an answer without a list (the source name still taken), answers
// that are no JSON or lack "comments", a failed request (an empty list, no message), the row
// heights and the source name's mark.
#include <gtest/gtest.h>

#include "search/cards/poi_comments_controller.hpp"
#include "tests/search/cards/place_cards_test_support.hpp"

using platform::Value;

namespace {

// Opens the comments screen on prepared server replies and checks its rows, source name and cells;
// the row heights need no server and are asked of the class itself. The handler has to be in place
// before view is called, because view sends the request. After that, open waits until the server
// has taken the request and the load has ended, so the tests read the screen only once the reply
// has been handled. The source argument is pasted into the JSON raw, so callers bring their own
// quotes.
std::string commentsJSON(int count, const char* source = "\"点评\"") {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += std::string(i ? "," : "") + R"({"comment_user": "u", "comment_content": "好吃", "comment_time": "2013-12-01",)"
            R"( "comment_detail_url": ""})";
  }
  return std::string(R"({"comments": {"source_name": )") + source + R"(, "comment_info": [)" + list + "]}}";
}

class Comments : public cardtest::CardServerTest {
 protected:
  std::shared_ptr<POICommentsController> open(const std::string& body) {
    answer = [body](const testsupport::RecordedHTTPRequest&) { return cardtest::reply(body); };
    auto screen = std::make_shared<POICommentsController>();
    screen->setPoi(JsonPOIInfo::initWithContent(Value::dictionary({{"uid", "hf160"}, {"name", "汤店"}})));
    // The server's count runs on through the cases of one test, so the wait is for one request
    // more than before; waiting for a fixed 1 would end at once from the second case on.
    const size_t before = server_.requestCount();
    screen->view();
    EXPECT_TRUE(waitForRequests(before + 1));
    settle();
    return screen;
  }
};

TEST_F(Comments, AnswersAndTheirRows) {
  struct Case {
    const char* what;
    std::string body;
    int rows;
    std::optional<std::string> source;
  };
  const Case cases[] = {
      {"35 comments", commentsJSON(35), 20, "点评"},
      {"3 comments", commentsJSON(3), 3, "点评"},
      {"no list", R"({"comments": {"source_name": "点评"}})", 0, "点评"},
      {"no source name", R"({"comments": {"comment_info": []}})", 0, std::nullopt},
      {"no comments", R"({"other": 1})", 0, std::nullopt},
      {"no JSON", "<html>", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = open(c.body);
    EXPECT_EQ(screen->numberOfRows(), c.rows);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), c.rows);
    EXPECT_EQ(screen->sourceName(), c.source);
  }
  const auto request = server_.requests().back();
  EXPECT_EQ(request.target, "/rich?type=json&fields=dt:comments&ids=hf160") << "no common parameters";
}

TEST_F(Comments, AFailedRequestLeavesTheListEmpty) {
  // The request goes to another port and the test server does not see it, so the wait below is by
  // time instead of by waitForRequests.
  platform::Settings::shared().setOverrideForTesting(kRichInfoServerSetting, Value("http://127.0.0.1:1/"));
  auto screen = std::make_shared<POICommentsController>();
  screen->setPoi(JsonPOIInfo::initWithContent(Value::dictionary({{"uid", "hf160"}})));
  screen->view();
  platform::RunLoop::main().runFor(0.5);
  settle();
  EXPECT_EQ(screen->numberOfRows(), 0);
  EXPECT_TRUE(screen->comments().isNull());
}

TEST(CommentRows, HeightsFollowTheTextUpTo200Points) {
  // 98 is the height without any text, the same for a missing and an empty content.
  EXPECT_EQ(POICommentsController::rowHeight(Value::dictionary()), 98);
  EXPECT_EQ(POICommentsController::rowHeight(Value::dictionary({{"comment_content", ""}})), 98);
  const double one = POICommentsController::rowHeight(Value::dictionary({{"comment_content", "好"}}));
  EXPECT_GT(one, 98);
  EXPECT_LT(one, 130);
  // Measured within 200 points: the lines that fit, so the row stops short of 298.
  const double tall = POICommentsController::rowHeight(Value::dictionary({{"comment_content", std::string(3000, 'x')}}));
  EXPECT_GT(tall, 98 + 180);
  EXPECT_LE(tall, 298);
}

TEST_F(Comments, AnEmptySourceNameHidesItsMarkAMissingOneShowsIt) {
  // Two quotes make an empty string in the JSON and null makes a null value. Only the empty string
  // hides the mark, so the two must not be folded into one case.
  for (const char* source : {"\"\"", "null"}) {
    auto screen = open(commentsJSON(1, source));
    auto cell = screen->tableView()->dataSource()->tableViewCellForRowAtIndexPath(*screen->tableView(), {0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->viewWithTag(POICommentsController::kSourceMarkTag)->isHidden(), std::string(source) == "\"\"") << source;
  }
}

}  // namespace
