// The share composer card over a navigation controller on the hand-driven clock: where its
// sending toast and its messages show, and what the social-space sender's notices do.
#include "share/composer/gv_share_compose_view_controller.hpp"
#include "share/composer/kx_micro_blog_view_controller.hpp"

#include <gtest/gtest.h>

#include "account/login/kx_login_manager.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/security/secret_store.hpp"
#include "share/channels/gv_share_channels.hpp"
#include "share/composer/micro_blog_failure.hpp"
#include "share/microblog/kx_micro_blog_manager.hpp"
#include "tests/share/share_screen_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Plays the sender against two composer screens and checks what the user would see and what the
// delegate hears. Results appends each reported code, so a test compares the complete sequence and
// notices a report too many. start() must run before composer_ is used; after it the tests call
// the card's microblog callbacks directly or post notices to the default center. The older
// composer is built inside its own test and shares only the fixture's manager and navigation.
struct Results : GVShareComposeViewControllerDelegate {
  std::vector<int> results;
  void shareComposeViewControllerDidFinishWithResult(GVShareComposeViewController&, int result) override {
    results.push_back(result);
  }
};

class ShareComposerTest : public sharetest::ShareScreenTest {
 protected:
  // The card was given navigation_.get(), a plain pointer, so it is let go before the base fixture
  // takes its screens down.
  void TearDown() override {
    composer_.reset();
    ShareScreenTest::TearDown();
  }
  void start(std::string_view channel) {
    composer_ = std::make_shared<GVShareComposeViewController>(microBlog_);
    composer_->setDelegate(results_);
    composer_->setPresentingContext(navigation_.get());
    composer_->setChannel(std::string(channel));
    composer_->setText("稻香淮南牛肉汤 舒城路");
    composer_->start();
    // Lets the card finish coming up, so that the toasts checked next belong to the test's own
    // calls.
    wait(0.5);
  }

  // Must stay above microBlog_, whose initializer reads folder_.path(): members are built in
  // declaration order and destroyed in reverse.
  testsupport::TemporaryFolder folder_;
  std::shared_ptr<KXMicroBlogManager> microBlog_ =
      std::make_shared<KXMicroBlogManager>(KXLoginManager::create(folder_.path().string(), SecretStore::memoryOnly()));
  std::shared_ptr<Results> results_ = std::make_shared<Results>();
  std::shared_ptr<GVShareComposeViewController> composer_;
};

TEST_F(ShareComposerTest, TheSendingToastAndTheMessagesCoverTheNavigation) {
  start(GVShareChannelFenlo);
  composer_->microBlogDidBegin();
  EXPECT_EQ(toastOverTheNavigation(), "正在发送...");
  composer_->microBlogDidFailWithError(Error{"x", 5, "x", {}});
  EXPECT_EQ(toastOverTheNavigation(), "分享失败，请重试");
  EXPECT_EQ(results_->results, std::vector{int(GVShareComposeResultFailed)});
  // After two seconds the failure message has gone, so the next toast can only come from the
  // second send.
  wait(2.0);
  EXPECT_EQ(toastOverTheNavigation(), std::nullopt);
  composer_->microBlogDidBegin();
  // The limit is read from the code, and 0.1 seconds are added to pass it. No failure callback is
  // made here: the card ends the send by itself.
  wait(microBlogSendTimeoutSeconds() + 0.1);
  EXPECT_EQ(toastOverTheNavigation(), "网络忙，请稍后重试！");
  EXPECT_FALSE(composer_->isSending());
  EXPECT_EQ(results_->results.size(), 1u) << "a time-out reports nothing";
}

// Nothing sends to the social space, but the card answers a sender's notices.
TEST_F(ShareComposerTest, TheSocialSpaceSendersNotices) {
  start(GVShareChannelMarfo);
  auto& center = NotificationCenter::defaultCenter();
  center.post(GVMarfoDidStartSendingNotification);
  EXPECT_TRUE(composer_->isSending());
  EXPECT_EQ(toastOverTheNavigation(), "正在发送...");
  // The value sent with the finish notice is the outcome: false reports a failure and keeps the
  // card up for another try, true reports success and takes it down.
  center.post(GVMarfoDidFinishSendingNotification, Value(false));
  EXPECT_FALSE(composer_->isSending());
  EXPECT_EQ(toastOverTheNavigation(), "发送失败");
  EXPECT_EQ(results_->results, std::vector{int(GVShareComposeResultFailed)});
  EXPECT_TRUE(composer_->view()->superview()) << "the card stays";
  center.post(GVMarfoDidStartSendingNotification);
  center.post(GVMarfoDidFinishSendingNotification, Value(true));
  wait(0.5);
  EXPECT_EQ(results_->results, (std::vector{int(GVShareComposeResultFailed), int(GVShareComposeResultSent)}));
  EXPECT_FALSE(composer_->view()->superview()) << "the card has gone";
}

}  // namespace

namespace {

class OlderComposerTest : public ShareComposerTest {};

// The return key sends, unless there is nothing to send; the screen turns as the application allows.
TEST_F(OlderComposerTest, TheReturnKeySendsAndTheScreenTurnsAsTheApplicationAllows) {
  auto composer = std::make_shared<KXMicroBlogViewController>(microBlog_);
  composer->setContent("", nullptr);
  navigation_->presentViewController(KXMicroBlogViewController::wrapped(composer), false);
  settle();
  TextView& text = *composer->textField();
  // A newline inserted as text plays the return key. The composer takes it as a command, so it
  // never shows up in the field, neither here nor after the real text.
  text.insertText("\n");
  EXPECT_EQ(text.text(), "") << "an empty text and a return key do nothing";
  EXPECT_EQ(microBlog_->text(), "");
  text.insertText("我在这里");
  text.insertText("\n");
  EXPECT_EQ(text.text(), "我在这里");
  EXPECT_EQ(microBlog_->text(), "我在这里") << "the return key sent it";

  for (const bool landscape : {false, true}) {
    // Storing the setting is not enough: the mask is worked out from it by the call that follows,
    // and the composer's answer depends on that mask.
    UserDefaults::standard().setBool(kSupportsLandscapeKey, landscape);
    updateOrientationMaskFromSettings();
    EXPECT_EQ(composer->shouldAutorotateToInterfaceOrientation(InterfaceOrientationLandscapeLeft), landscape);
  }
  UserDefaults::standard().removeObject(kSupportsLandscapeKey);
  updateOrientationMaskFromSettings();
  // The manager belongs to the fixture and outlives this test body, so it is detached from the
  // composer first.
  microBlog_->setDelegate(nullptr);
}

}  // namespace
