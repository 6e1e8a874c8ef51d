// The share picker on a window and the hand-driven clock: which channels it offers, the grid's
// geometry, what each channel is handed (SMS with and without a link, the shortening and its
// failure, the messenger's "#" links, mail and its draft), the composers' results, and the
// returns from the other apps.
#include "share/picker/gv_share_view_controller.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/application_notifications.hpp"
#include "platform/ui/alert_view.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/kx_sdk_manager.hpp"
#include "tests/share/share_screen_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Answers every channel with the same three parts and records what the picker reports back. url
// starts as nullopt, meaning no link at all, which the SMS test sets apart from an empty string.
struct Content : GVShareViewControllerDelegate {
  std::optional<std::string> title = "标题", text = "合肥市长江中路", url;
  std::vector<std::string> picked;
  std::vector<GVShareFinishType> finished;
  std::optional<std::string> shareViewControllerTitleForChannel(GVShareViewController&, std::string_view) override { return title; }
  std::optional<std::string> shareViewControllerTextForChannel(GVShareViewController&, std::string_view) override { return text; }
  std::optional<std::string> shareViewControllerUrlForChannel(GVShareViewController&, std::string_view) override { return url; }
  void shareViewControllerDidPickupChannel(GVShareViewController&, std::string_view channel) override {
    picked.emplace_back(channel);
  }
  void shareViewControllerDidFinishWithType(GVShareViewController&, GVShareFinishType type) override {
    finished.push_back(type);
  }
};

// Replaces each outgoing route with a recorder or a folder in the temporary directory, so the
// tests can read what a channel was handed. makePicker passes senders_ on, so a test that swaps a
// sender does it before that call.
class ShareViewControllerTest : public sharetest::ShareScreenTest {
 protected:
  void SetUp() override {
    ShareScreenTest::SetUp();
    // Answers at once, inside the call, so no test using this sender sees the waiting state.
    // shortAnswer_ is read when the link is requested, so a test can change it after SetUp;
    // nullopt plays a failed shortening.
    senders_.shortenURL = [this](const std::string& url, std::function<void(const std::optional<std::string>&)> done) {
      shortened_.push_back(url);
      done(shortAnswer_);
    };
    // A missing part is written as "-", which keeps it apart from an empty one in the comparison.
    // The unnamed third argument is not recorded.
    senders_.sendToMobileKX = [this](const auto& title, const auto& text, const auto&, const auto& url) {
      handed_.push_back("kx " + title.value_or("-") + "|" + text.value_or("-") + "|" + url.value_or("-"));
    };
    senders_.sendToSession = [this](const auto& title, const auto& text, const auto&, const auto& url) {
      handed_.push_back("session " + title.value_or("-") + "|" + text.value_or("-") + "|" + url.value_or("-"));
    };
    senders_.sendToTimeline = [this](const auto& title, const auto&, const auto& url) {
      handed_.push_back("timeline " + title.value_or("-") + "|" + url.value_or("-"));
    };
    senders_.smsOutbox = SMSOutbox(folder_.path() / "outbox");
    senders_.mailOutbox = MailOutbox(folder_.path() / "outbox");
  }
  // The picker was built on a raw pointer to navigation_, so it has to go before the base class
  // takes its screen down.
  void TearDown() override {
    picker_.reset();
    ShareScreenTest::TearDown();
  }
  // Five conditions follow the argument, while the sixth stays false. When that one is true the
  // default list loses "Corvath微博", as the first test shows.
  GVShareViewController::Availability all(bool available) {
    const auto yes = [available] { return available; };
    return {yes, yes, yes, yes, yes, [] { return false; }};
  }
  // Drops the previous picker, so one test can run several in turn. An empty channel list makes
  // the picker use its default list.
  std::shared_ptr<GVShareViewController> makePicker(GVShareViewController::Availability availability,
                                                    std::vector<std::string> channels = {}) {
    picker_ = std::make_shared<GVShareViewController>(navigation_.get(), std::move(availability), senders_);
    picker_->setDelegate(content_);
    picker_->setCandidateChannels(std::move(channels));
    return picker_;
  }
  // Starts the picker, taps the channel's button and lets the sheet go.
  void choose(const std::string& channel) {
    picker_->start();
    wait(0.5);
    // A failed ASSERT leaves only this helper, not the calling test, so the caller's own checks
    // still run afterwards.
    ASSERT_TRUE(picker_->sheet());
    for (const auto& button : picker_->sheet()->buttonItems()) {
      if (button->titleForState(ControlStateNormal) == channel) {
        // 40 is half of a button's 80-point width. Converting to a null view gives window
        // coordinates, which is what the finger on the sheet's window needs.
        const Point centre = button->convertPointToView(Point(40, 40), nullptr);
        // The sheet is in its own alert-level window, over the screen.
        Finger finger(*picker_->sheet()->window());
        finger.down(centre);
        finger.up();
        wait(1.0);  // the sheet goes, then a composer slides in
        return;
      }
    }
    FAIL() << "no button for " << channel;
  }
  ViewController* presented() const { return navigation_->presentedViewController(); }

  testsupport::TemporaryFolder folder_;
  std::shared_ptr<Content> content_ = std::make_shared<Content>();
  GVShareViewController::Senders senders_;
  std::optional<std::string> shortAnswer_ = "http://127.0.0.1:9/s/Ab3?m";
  std::vector<std::string> shortened_, handed_;
  std::shared_ptr<GVShareViewController> picker_;
};

TEST_F(ShareViewControllerTest, OffersTheChannelsThatAreAvailable) {
  const auto none = [] { return false; };
  const auto yes = [] { return true; };
  // The first two cases differ only in the sixth condition, which removes "Corvath微博". In the last
  // case every condition is false and "Marfo" is still offered, so it depends on none of them,
  // while the unknown name is dropped silently.
  const struct {
    const char* what;
    std::vector<std::string> candidates;
    GVShareViewController::Availability availability;
    std::vector<std::string> offered;
  } cases[] = {
      {"default list, everything available", {}, {yes, yes, yes, yes, yes, none},
       {"Dunami好友", "Dunami朋友圈", "手机KX", "Corvath微博", "短信"}},
      {"default list, signed in through the messaging app", {}, {yes, yes, yes, yes, yes, yes},
       {"Dunami好友", "Dunami朋友圈", "手机KX", "短信"}},
      {"route channels without the other apps", {"Dunami好友", "手机KX", "短信"}, {yes, yes, none, none, none, none}, {"短信"}},
      {"nothing available", {"Dunami好友", "手机KX", "短信"}, {none, none, none, none, none, none}, {}},
      {"an unknown channel gets no button", {"传真", "Marfo"}, {none, none, none, none, none, none}, {"Marfo"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makePicker(c.availability, c.candidates)->offeredChannels(), c.offered) << c.what;
  }
  // Without any channel: the alert, no sheet, and the screen hears nothing.
  makePicker(cases[3].availability, cases[3].candidates)->start();
  settle();
  EXPECT_FALSE(picker_->sheet());
  EXPECT_TRUE(content_->finished.empty());
}

TEST_F(ShareViewControllerTest, TheGridLaysOutRowsOfThreeOrFour) {
  const std::vector<std::string> seven = {"短信", "邮件", "手机KX", "Dunami好友", "Dunami朋友圈", "Corvath微博", "Marfo"};
  makePicker(all(true), seven)->start();
  wait(0.5);
  GVGridActionSheet* sheet = picker_->sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->frame().height(), 420);
  EXPECT_EQ(sheet->frame().maxY(), 480) << "flush with the view's bottom";
  // Three 80-point buttons leave 80 of the 320 points, shared by four gaps of 20. The columns
  // therefore start at x = 20, 120 and 220.
  const double gap = (320 - 3 * 80) / 4.0;
  // Rows are 108 points apart, starting at 30; the seventh button stands alone in the third row.
  const double ys[] = {30, 30, 30, 138, 138, 138, 246};
  for (size_t i = 0; i < 7; ++i) {
    const Rect frame = sheet->buttonItems()[i]->frame();
    EXPECT_EQ(frame.y(), ys[i]) << i;
    EXPECT_EQ(frame.x(), std::round((i % 3) * 80 + gap * (i % 3 + 1))) << i;
  }
  ASSERT_TRUE(sheet->myCancelButton());
  // With a gap of 20 this is x 20, y 353, width 280: the button ends 20 points above the sheet's
  // lower edge.
  EXPECT_EQ(sheet->myCancelButton()->frame(), Rect(gap, 420 - 20 - 47, 320 - 2 * gap, 47));
  // With true as the second argument seven buttons go in rows of four, so two rows are enough and
  // the sheet is 300 high instead of 420.
  EXPECT_EQ(GVGridActionSheet::heightFor(7, true), 300);
  EXPECT_EQ(GVGridActionSheet::columnsFor(7, true), 4);
  // In rows of three each further row adds 105: three buttons take 210, four already need a second
  // row and 315, seven need 420.
  EXPECT_EQ(GVGridActionSheet::heightFor(4, false), 315);
  EXPECT_EQ(GVGridActionSheet::heightFor(3, false), 210);

  // The sheet's own cancel button: cancelled, and no channel was picked.
  sheet->handleMyCancelButton();
  wait(0.5);
  EXPECT_TRUE(content_->picked.empty());
  EXPECT_EQ(content_->finished, std::vector{GVShareFinishTypeCancelled});
}

TEST_F(ShareViewControllerTest, SMSCarriesTheTextTheShortLinkAndTheSignature) {
  // No URL and an empty URL must behave alike: nothing is shortened, and no stray space is left
  // between text and signature. With a URL the short link follows the text after one space, and
  // the signature is joined directly to it.
  const struct {
    std::optional<std::string> url;
    std::string body;
    size_t shortenings;
  } cases[] = {
      {std::nullopt, "合肥市长江中路【Corvath地图】", 0},
      {"", "合肥市长江中路【Corvath地图】", 0},
      {"http://127.0.0.1:9/loc/d.jsp?n=a", "合肥市长江中路 http://127.0.0.1:9/s/Ab3?m【Corvath地图】", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " " + c.url.value_or("(none)"));
    // shortened_ is emptied so that each case counts its own requests. The finished list keeps
    // growing over the cases, which is why only its last entry is checked below.
    shortened_.clear();
    content_->url = c.url;
    makePicker(all(true), {"短信"});
    choose("短信");
    EXPECT_EQ(shortened_.size(), c.shortenings);
    auto* composer = dynamic_cast<SMSComposerViewController*>(presented());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->body(), c.body);
    composer->recipientsField()->setText("13800138000");
    composer->send();
    // Gives the composer time to slide out; the checks after it expect nothing presented and the
    // sharing screen back in its window.
    wait(1.0);
    EXPECT_EQ(content_->finished.back(), GVShareFinishTypeSent);
    EXPECT_FALSE(presented());
    EXPECT_TRUE(navigation_->view()->window()) << "the sharing screen is back in its window";
  }
  // One message for each of the three cases, read through a new outbox on the same folder, so they
  // were really written there.
  EXPECT_EQ(SMSOutbox(folder_.path() / "outbox").messages().size(), 3u);
}

TEST_F(ShareViewControllerTest, NoShortLinkSendsNothingAndFailsASecondLater) {
  shortAnswer_ = std::nullopt;
  // The "#" matters for the messenger: it is handed a link without one as it stands, so a failed
  // shortening would never show there.
  content_->url = "http://127.0.0.1:9/loc/d.jsp?n=a#x";
  for (const char* channel : {"短信", "手机KX"}) {
    content_->finished.clear();
    makePicker(all(true), {channel});
    choose(channel);
    EXPECT_FALSE(presented()) << channel;
    // choose has already let a second pass since the tap, and no report may have come yet. The
    // further 1.1 s must bring exactly one, a failure.
    EXPECT_TRUE(content_->finished.empty()) << channel;
    wait(1.1);
    EXPECT_EQ(content_->finished, std::vector{GVShareFinishTypeFailed}) << channel;
  }
  // A failed shortening must not fall back to the long link, neither through the messenger nor by
  // SMS.
  EXPECT_TRUE(handed_.empty());
  EXPECT_TRUE(SMSOutbox(folder_.path() / "outbox").messages().empty());
}

TEST_F(ShareViewControllerTest, WhileALinkIsShortenedTheWholeScreenWaitsAndTheToastsCoverIt) {
  std::function<void(const std::optional<std::string>&)> pending;
  // Keeps the callback instead of answering, so the link stays on its way until the test calls
  // pending itself.
  senders_.shortenURL = [&](const std::string&, std::function<void(const std::optional<std::string>&)> done) {
    pending = std::move(done);
  };
  content_->url = "http://127.0.0.1:9/loc/d.jsp?n=a";
  makePicker(all(true), {"短信"});
  choose("短信");
  // Calling an empty std::function throws, so the test stops here if no shortening was requested.
  ASSERT_TRUE(pending);
  // The navigation bar's back button too: nothing is tapped until the link comes.
  EXPECT_FALSE(navigation_->view()->isUserInteractionEnabled());
  EXPECT_EQ(toastOverTheNavigation(), "请稍候");
  // The answer unlocks the screen and removes the waiting toast at once, before the clock moves.
  // The error toast and the failure report belong to the later step, checked after 1.1 s.
  pending(std::nullopt);
  EXPECT_TRUE(navigation_->view()->isUserInteractionEnabled());
  EXPECT_EQ(toastOverTheNavigation(), std::nullopt);
  wait(1.1);
  EXPECT_EQ(toastOverTheNavigation(), "网络不可用，请稍候重试");
  EXPECT_EQ(content_->finished, std::vector{GVShareFinishTypeFailed});
}

TEST_F(ShareViewControllerTest, TheOtherAppsGetTheirPartsAndOnlyHashLinksAreShortenedForTheMessenger) {
  // Three shares in a row: a plain link to the messenger goes out unchanged, one with "#" is
  // shortened first, and the same "#" link goes to the timeline unshortened. So just one URL
  // reaches shortened_, though two shares carried a "#".
  content_->url = "http://127.0.0.1:9/loc/d.jsp?n=a";
  makePicker(all(true), {"手机KX"});
  choose("手机KX");
  content_->url = "http://127.0.0.1:9/loc/d.jsp?n=a#p";
  makePicker(all(true), {"手机KX"});
  choose("手机KX");
  makePicker(all(true), {"Dunami朋友圈"});
  choose("Dunami朋友圈");
  EXPECT_EQ(shortened_, std::vector<std::string>{"http://127.0.0.1:9/loc/d.jsp?n=a#p"});
  EXPECT_EQ(handed_, (std::vector<std::string>{"kx 标题|合肥市长江中路|http://127.0.0.1:9/loc/d.jsp?n=a",
                                               "kx 标题|合肥市长江中路|http://127.0.0.1:9/s/Ab3?m",
                                               "timeline 标题|http://127.0.0.1:9/loc/d.jsp?n=a#p"}));
}

TEST_F(ShareViewControllerTest, MailEscapesTheTextAndADraftReportsCancelled) {
  content_->text = "<b>A&B</b>";
  // The ampersand and the quotes would break the href attribute if copied as they are; they have
  // to come out as &amp; and &quot;.
  content_->url = "http://127.0.0.1:9/x?a=1&b=\"2\"";
  makePicker(all(true), {"邮件"});
  choose("邮件");
  auto* composer = dynamic_cast<MailComposeViewController*>(presented());
  ASSERT_NE(composer, nullptr);
  const MailMessage mail = composer->message();
  EXPECT_EQ(mail.subject, "标题");
  EXPECT_TRUE(mail.bodyIsHTML);
  // The text's own tags must appear as plain characters, not as markup. The link keeps its full
  // address here, unlike in an SMS.
  EXPECT_EQ(mail.body, "<body><div id=\"textBody\">&lt;b&gt;A&amp;B&lt;/b&gt; </div><a href=\"http://127.0.0.1:9/x?a=1&amp;b=&quot;2&quot;\">点击查看</a></body>");
  EXPECT_TRUE(mail.attachments.empty()) << "no image, no attachment";
  // Saving a draft closes the composer without sending, so the screen hears Cancelled and not
  // Sent.
  composer->saveDraft();
  wait(1.0);
  EXPECT_EQ(content_->finished, std::vector{GVShareFinishTypeCancelled});
}

TEST_F(ShareViewControllerTest, ComingBackFromTheMessagingAppReportsReturned) {
  makePicker(all(true), {"Dunami好友"});
  choose("Dunami好友");
  ASSERT_EQ(handed_.size(), 1u);
  auto& center = NotificationCenter::defaultCenter();
  // The adapter's notice within 0.3 s of the foreground: one report.
  center.post(ApplicationWillEnterForegroundNotification);
  wait(0.1);
  center.post(GVDunamiDidFinishSendingNotification);
  wait(0.5);
  EXPECT_EQ(content_->finished, std::vector{GVShareFinishTypeReturned});
  // A notice after the 0.3 s step has run reports a second time.
  center.post(ApplicationWillEnterForegroundNotification);
  wait(0.5);
  center.post(GVDunamiDidFinishSendingNotification);
  settle();
  EXPECT_EQ(content_->finished.size(), 3u);
  // The messenger's return does not concern a messaging-app share.
  center.post(GVMobileKXDidFinishSendingNotification);
  settle();
  EXPECT_EQ(content_->finished.size(), 3u);
}

}  // namespace
