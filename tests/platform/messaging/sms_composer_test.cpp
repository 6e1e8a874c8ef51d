// The SMS composer and its outbox: a sent message lands whole as one file, cancelling writes
// nothing, and the delegate hears what the phone's composer would tell.
#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "platform/messaging/sms_composer_view_controller.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Keeps results in a list rather than just the latest one, so a test can tell a single callback
// from a repeated one.
class SmsRecordingDelegate : public platform::MessageComposeViewControllerDelegate {
 public:
  void messageComposeViewControllerDidFinishWithResult(platform::SMSComposerViewController&,
                                                       platform::MessageComposeResult result) override {
    results.push_back(result);
  }
  std::vector<platform::MessageComposeResult> results;
};

TEST(SMSComposerTest, SendWritesOneFileAndCancelWritesNone) {
  testsupport::TemporaryFolder folder;
  const platform::SMSOutbox outbox(folder.path() / "outbox");
  EXPECT_TRUE(platform::SMSComposerViewController::canSendText(outbox));
  // Each pass gets a new composer and delegate but shares the outbox, so send, cancel, send must
  // leave exactly two messages, from the first and third passes.
  for (bool send : {true, false, true}) {
    auto composer = std::make_shared<platform::SMSComposerViewController>(outbox);
    auto delegate = std::make_shared<SmsRecordingDelegate>();
    composer->setMessageComposeDelegate(delegate);
    composer->setRecipients({"1065802004955", "13800138000"});
    composer->setBody("我在找你，点击:http://127.0.0.1:9/locshare/ab 进入");
    composer->view();
    EXPECT_EQ(composer->recipientsLabel()->text(), "收件人：1065802004955、13800138000");
    if (send) {
      composer->send();
      composer->send();  // a second tap after the first finished does nothing
    } else {
      composer->cancel();
    }
    // A size of 1 proves that the second send() told the delegate nothing. It is an ASSERT because
    // the next line indexes the list, which would be undefined on an empty one.
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0], send ? platform::MessageComposeResultSent : platform::MessageComposeResultCancelled);
  }
  const auto messages = outbox.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].recipients, (std::vector<std::string>{"1065802004955", "13800138000"}));
  EXPECT_EQ(messages[0].body, "我在找你，点击:http://127.0.0.1:9/locshare/ab 进入");
  size_t files = 0;
  // Counts what is really on disk, apart from what messages() chooses to list; each regular file
  // adds 1.
  for (const auto& entry : std::filesystem::directory_iterator(outbox.folder())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // no temporaries left beside them
}

TEST(SMSComposerTest, AnOutboxThatCannotTakeTheMessageReportsFailure) {
  testsupport::TemporaryFolder folder;
  // A regular file stands where the outbox path needs a directory, so the folder below it can't be
  // created and the write has to fail.
  ASSERT_TRUE(platform::writeFileAtomically(folder.path() / "plain-file", std::string_view("x")));
  const platform::SMSOutbox outbox(folder.path() / "plain-file" / "outbox");
  auto composer = std::make_shared<platform::SMSComposerViewController>(outbox);
  auto delegate = std::make_shared<SmsRecordingDelegate>();
  composer->setMessageComposeDelegate(delegate);
  composer->setRecipients({"13800138000"});
  // Neither view() nor setBody() was called: sending depends on neither, and the failure still
  // reaches the delegate exactly once.
  composer->send();
  ASSERT_EQ(delegate->results.size(), 1u);
  EXPECT_EQ(delegate->results[0], platform::MessageComposeResultFailed);
  // A recipient that would forge a header line is refused.
  const platform::SMSOutbox good(folder.path() / "outbox");
  // The line break inside the recipient is what gets it refused. This outbox has a usable path, so
  // the refusal can't come from the folder.
  EXPECT_FALSE(good.write({{"138\nTo: 1"}, "x"}, 1e9));
  EXPECT_TRUE(good.messages().empty());
}

}  // namespace
