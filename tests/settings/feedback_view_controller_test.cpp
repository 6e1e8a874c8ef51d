// The feedback page against the real vurnmap-service: the line it composes, the thanks for an
// opinion and for an empty one, a send that fails (nothing listening) or that the server refuses
// (its store full): the failure alert, and the text stays; the input limits of both fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/settings.hpp"
#include "settings/feedback_view_controller.hpp"
#include "tests/settings/settings_test_support.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The composed line is tested by itself first, then the page together with service processes
// started by the tests. For the page, open() points the FeedbackServer setting at an address,
// send() presses the button and waits for one of two alerts, and the folder handed to the service
// shows what arrived. The setting and the signed-in account outlast a page, so both have to be put
// back: TearDown does it for the first, the account test for the second. Records are read in
// binary, which keeps their line breaks comparable byte for byte.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory iterator promises no order, so the paths are sorted; taking the last one as the
// newest relies on record names that sort by arrival. The error_code overloads do not throw, and a
// folder that cannot be opened gives an empty list.
std::vector<fs::path> recordsIn(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) found.push_back(it->path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(FeedbackLine, ComposesTheTwelveFieldsAsTyped) {
  FeedbackViewController::Facts facts{"4.3.1", "iPhone", "7.0", true, "B4E9A030-DA1A-4F84-A193-D7F23E2D3614", std::nullopt};
  // The contact "qq|123" brings a separator of its own, so cutting this line at each '|' gives
  // thirteen pieces for twelve fields.
  EXPECT_EQ(FeedbackViewController::feedbackLine(facts, "qq|123", " 好用|\n"),
            "VURNMap_Feedback|iPhone_v4.3.1|Apple|iPhone|7.0|4|B4E9A030-DA1A-4F84-A193-D7F23E2D3614||qq|123|"
            "0.000000,0.000000| 好用|\n|")
      << "no position reads zero; separators and line breaks go unchanged";
  // Without cellular the sixth field changes from 4 to 6. The position is written latitude first
  // with six decimals, and an empty contact and comment still keep their separators.
  facts.cellular = false;
  facts.latitudeLongitude = {{31.857994, 117.275504}};
  EXPECT_EQ(FeedbackViewController::feedbackLine(facts, "", ""),
            "VURNMap_Feedback|iPhone_v4.3.1|Apple|iPhone|7.0|6|B4E9A030-DA1A-4F84-A193-D7F23E2D3614|||"
            "31.857994,117.275504||");
  // The middle of the world is 0,0; a quarter to the east is 90° east.
  const auto centre = FeedbackViewController::latitudeLongitudeOfMapPoint(1 << 27, 1 << 27);
  EXPECT_NEAR(centre.first, 0, 1e-9);
  EXPECT_NEAR(centre.second, 0, 1e-9);
  // The map is 2^28 points wide, so 3 << 26 is three quarters of the way across: (3/4 - 1/2) × 360
  // = 90 degrees.
  EXPECT_NEAR(FeedbackViewController::latitudeLongitudeOfMapPoint(3 << 26, 1 << 27).second, 90, 1e-9);
}

class FeedbackPageTest : public SettingsTest {
 protected:
  // gtest runs this after a failed ASSERT as well, so a test that stops early does not leave its
  // server's address to the next one.
  void TearDown() override {
    Settings::shared().setOverrideForTesting("FeedbackServer", Value());
    SettingsTest::TearDown();
  }
  std::shared_ptr<FeedbackViewController> open(const std::string& server) {
    // Set before the page exists, so the address holds whether the page reads it when made or when
    // sending.
    Settings::shared().setOverrideForTesting("FeedbackServer", Value(server));
    auto page = std::make_shared<FeedbackViewController>();
    push(page);
    return page;
  }
  // Sends and waits for the thanks or the failure.
  static bool send(FeedbackViewController& page) {
    page.handleSendButton();
    // True says only that an answer came; callers have to check which of the two alerts it is.
    return waitFor([&] { return page.alertView() != nullptr || page.failureAlert() != nullptr; });
  }
  // The folder in which the service keeps its records. As a member of the fixture it outlives the
  // service processes, which are local to the test bodies.
  testsupport::TemporaryFolder store_;
};

TEST_F(FeedbackPageTest, SendsTheLineAndThanksThenTheAlertClosesThePage) {
  testsupport::ServiceProcess service({"--feedback-dir", store_.path().string()});
  struct Case {
    const char* comment;
    const char* contact;
    const char* thanks;
  };
  // The second comment is only blanks and a line break, yet it gets the thanks for an empty
  // opinion: white space alone counts as nothing written.
  const Case cases[] = {
      {"路线|很好", "qq|1", "非常感谢您的宝贵意见，我们将认真阅读用户的每一条意见，在您的帮助下手机Corvath地图会做得越来越好！"},
      {" \n ", "", "感谢您的空意见，我们会努力把手机Corvath地图做得越来越好！"},
  };
  size_t sent = 0;
  for (const Case& c : cases) {
    auto page = open(service.address());
    page->commentView()->setText(c.comment);
    page->contactField()->setText(c.contact);
    ASSERT_TRUE(send(*page)) << c.comment;
    ASSERT_NE(page->alertView(), nullptr) << c.comment;
    EXPECT_EQ(page->alertView()->title(), "反馈提交成功");
    EXPECT_EQ(page->alertView()->message(), c.thanks);
    const auto records = recordsIn(store_.path());
    // gtest evaluates the argument once, so the count rises by one per case: one record, then two.
    // An empty opinion is stored as well.
    ASSERT_EQ(records.size(), ++sent);
    // buildFeedback() composes the line anew, so the comparison has to come while the fields still
    // hold what was sent.
    EXPECT_EQ(readText(records.back()), page->buildFeedback()) << "the service keeps the line as sent";
    EXPECT_NE(readText(records.back()).find(std::string("|") + c.contact + "|"), std::string::npos);
    page->alertViewClickedButtonAtIndex(*page->alertView(), page->alertView()->cancelButtonIndex());
    settle();
    EXPECT_NE(navigation_->topViewController(), page.get()) << "the thanks close the page";
    // The page has left the navigation by now; the local shared pointer keeps it and its alert
    // alive for this call.
    page->alertView()->dismissWithClickedButtonIndex(page->alertView()->cancelButtonIndex(), false);
    settle();
  }
}

TEST_F(FeedbackPageTest, AFailedOrRefusedSendSaysSoAndKeepsTheText) {
  // Nothing listens on the port of a service that has gone.
  std::string goneAddress;
  {
    testsupport::ServiceProcess gone;
    // Copied out because the process object is destroyed at the closing brace, and the address is
    // needed after that.
    goneAddress = gone.address();
  }
  // A service whose store is full refuses the record.
  for (size_t i = 0; i < 1000; ++i) std::ofstream(store_.path() / ("feedback-" + std::to_string(i) + ".txt")) << "x";
  testsupport::ServiceProcess full({"--feedback-dir", store_.path().string()});
  for (const std::string& server : {goneAddress, full.address()}) {
    auto page = open(server);
    page->commentView()->setText("请增加公交线路");
    page->contactField()->setText("13800000000");
    ASSERT_TRUE(send(*page)) << server;
    ASSERT_NE(page->failureAlert(), nullptr) << server;
    EXPECT_EQ(page->alertView(), nullptr) << server << ": no thanks";
    EXPECT_EQ(page->failureAlert()->title(), "反馈提交失败");
    EXPECT_EQ(page->failureAlert()->message(), "请稍后再试");
    EXPECT_EQ(page->commentView()->text(), "请增加公交线路");
    EXPECT_EQ(page->contactField()->text(), "13800000000");
    EXPECT_EQ(navigation_->topViewController(), page.get()) << "the page stays";
    page->failureAlert()->dismissWithClickedButtonIndex(page->failureAlert()->cancelButtonIndex(), false);
    // A failure leaves the page open, so it is popped here before the next server gets a fresh
    // one.
    navigation_->popViewControllerAnimated(false);
    settle();
  }
  // Still the 1000 files from above: the refused record left nothing behind.
  EXPECT_EQ(recordsIn(store_.path()).size(), 1000u);
}

TEST_F(FeedbackPageTest, FieldsRefuseChangesThatStartPastTheirLimits) {
  auto page = open("http://127.0.0.1:1/");
  // The range is a start and a length, and the start decides: typing at 29 adds the 30th character
  // and is allowed, typing at 30 is not. The replacement from 10 on is accepted although its 40
  // characters reach past 30.
  EXPECT_TRUE(page->textFieldShouldChangeCharactersInRange(*page->contactField(), {29, 0}, "x"));
  EXPECT_FALSE(page->textFieldShouldChangeCharactersInRange(*page->contactField(), {30, 0}, "x"))
      << "a 31st character";
  EXPECT_TRUE(page->textFieldShouldChangeCharactersInRange(*page->contactField(), {10, 5}, std::string(40, 'x')))
      << "a replacement inside the first 30";
  EXPECT_TRUE(page->textViewShouldChangeTextInRange(*page->commentView(), {499, 0}, "x"));
  EXPECT_FALSE(page->textViewShouldChangeTextInRange(*page->commentView(), {500, 0}, "x"));
}

}  // namespace

// The contact starts as the signed-in messenger account's number (unsigned, all 64 bits), and
// empty when nobody is signed in or the accounts are not plugged in.
TEST_F(FeedbackPageTest, TheContactStartsAsTheSignedInAccount) {
  struct Case {
    std::function<uint64_t()> account;
    const char* contact;
  };
  // No function at all and an account of 0 both leave the contact empty. The largest value would
  // read "-1" if it passed through a signed type on its way to the text.
  const Case cases[] = {
      {nullptr, ""},
      {[] { return uint64_t{0}; }, ""},
      {[] { return uint64_t{20003}; }, "20003"},
      {[] { return UINT64_MAX; }, "18446744073709551615"},
  };
  for (const Case& c : cases) {
    // Set before open(), as the page takes its starting contact from it.
    FeedbackViewController::setSignedInAccount(c.account);
    auto page = open("http://127.0.0.1:9/");
    EXPECT_EQ(page->contactField()->text(), c.contact);
    navigation_->popViewControllerAnimated(false);
    settle();
  }
  // The account belongs to the class and not to a page, so the last case would otherwise fill the
  // contact of pages opened by later tests.
  FeedbackViewController::setSignedInAccount(nullptr);
}
