// The mail composer and its outbox: a sent mail lands whole as one Internet message that a mail
// reader (Python's email package) reads back with its subject, recipients, HTML text and picture;
// recipients that are missing or could forge a header send nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/messaging/mail_composer_view_controller.hpp"
#include "platform/messaging/sms_composer_view_controller.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Keeps the results in order, so a test can tell a missing report from a repeated one. The error
// argument is ignored.
class RecordingDelegate : public platform::MailComposeViewControllerDelegate {
 public:
  void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController&, platform::MailComposeResult result,
                                                const std::optional<platform::Error>&) override {
    results.push_back(result);
  }
  std::vector<platform::MailComposeResult> results;
};

// Lists a folder in sorted order, since directory iteration has no fixed order. With the error
// code, a folder that cannot be opened gives an empty list instead of an exception, so an outbox
// that was never created counts as empty.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(folder, code)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What Python's mail parser reads from a message file, as JSON.
platform::Value parsedByPython(const std::filesystem::path& file, const std::filesystem::path& scratch,
                               const std::filesystem::path& expected) {
  const auto script = scratch / "read_mail.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before python3 starts. The strict policy raises on a defect found while parsing, which leaves
  // no output. Text is returned only for text parts; other parts are compared in Python with the
  // expected file, so raw bytes never have to pass through JSON.
  std::ofstream(script) << R"(import email, email.policy, json, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.strict)
parts = []
for part in m.walk():
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True)
    parts.append({'type': part.get_content_type(), 'filename': part.get_filename() or '',
                  'text': payload.decode('utf-8') if part.get_content_maintype() == 'text' else '',
                  'same': payload == open(sys.argv[2], 'rb').read(), 'defects': len(part.defects)})
print(json.dumps({'subject': str(m['subject']), 'to': [a.addr_spec for a in m['to'].addresses],
                  'from': str(m['from']), 'date': bool(m['date'].datetime), 'defects': len(m.defects),
                  'parts': parts}))
)";
  std::string output;
  // The single quotes keep paths with spaces as one argument each.
  FILE* pipe = ::popen(("python3 '" + script.string() + "' '" + file.string() + "' '" + expected.string() + "'").c_str(), "r");
  if (!pipe) return {};
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ::pclose(pipe);
  auto parsed = platform::parseJSON(output);
  // Output that is not JSON, such as none at all after a Python exception, becomes an empty value,
  // which the caller catches with isDictionary().
  return parsed ? *parsed : platform::Value();
}

// Takes one composer through refused sends, a good send and a repeated send, then checks the
// single file left behind twice: by its meaning through Python and by its raw bytes here.
TEST(MailComposerTest, ASentMailIsAMessageAMailReaderReadsBack) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("python3"), "python3");
  testsupport::TemporaryFolder folder;
  const platform::MailOutbox outbox(folder.path() / "outbox");
  EXPECT_TRUE(platform::MailComposeViewController::canSendMail(outbox));
  auto composer = std::make_shared<platform::MailComposeViewController>(outbox, platform::MailOutbox(folder.path() / "drafts"));
  auto delegate = std::make_shared<RecordingDelegate>();
  composer->setMailComposeDelegate(delegate);
  // Thirty-three characters of three UTF-8 bytes each make 99 bytes, too long for one line of 78
  // even before encoding. The subject therefore has to be encoded, folded and put together again
  // by the reader.
  const std::string subject = "分享：合肥市长江中路步行街的一家很长很长名字的咖啡馆和它旁边的书店";
  composer->setSubject(subject);
  composer->setMessageBody("<body><div id=\"textBody\">合肥市长江中路 </div><a href=\"http://127.0.0.1:9/s/ab\">点击查看</a></body>", true);
  // Base64 turns 70,000 bytes into 93,336 characters, so the attachment must be wrapped over many
  // lines.
  platform::Data picture(70'000);
  // Steps of 7 run through all 256 byte values, including NUL, CR and LF. Adding i / 251 shifts
  // the pattern, so it does not simply repeat every 256 bytes and a lost or swapped block would
  // show. The cast keeps the low eight bits: i = 251 gives 1757 + 1 = 1758, stored as 222.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 251);
  composer->addAttachmentData(picture, "image/jpeg", "picture.jpg");
  composer->view();
  // The HTML body is shown as plain text, with the tags gone and the link reduced to its label.
  EXPECT_EQ(composer->bodyView()->text(), "合肥市长江中路 点击查看");

  composer->send();  // no recipient yet: the composer stays open and writes nothing
  EXPECT_TRUE(delegate->results.empty());
  // The first address is good, yet nothing is sent: one bad recipient holds back the whole mail.
  // The CR LF inside the quotes would otherwise start a header line of its own.
  composer->recipientsField()->setText("friend@example.com, \"x\r\nBcc: spy@example.com\"");
  composer->send();  // a recipient that would forge a header is no address
  EXPECT_TRUE(delegate->results.empty());
  EXPECT_TRUE(filesIn(outbox.folder()).empty());

  composer->recipientsField()->setText("friend@example.com, other@example.org");
  composer->send();
  composer->send();  // a second tap after the first finished does nothing
  // Exactly one result covers all four calls to send(): two refused, one sent and one ignored.
  ASSERT_EQ(delegate->results, std::vector{platform::MailComposeResultSent});
  const auto files = filesIn(outbox.folder());
  ASSERT_EQ(files.size(), 1u) << "one message and no temporaries";
  EXPECT_EQ(files[0].extension(), ".eml");

  // The script reads the original bytes from this file to compare them with the decoded
  // attachment.
  ASSERT_TRUE(platform::writeFileAtomically(folder.path() / "picture", picture));
  const platform::Value mail = parsedByPython(files[0], folder.path(), folder.path() / "picture");
  ASSERT_TRUE(mail.isDictionary()) << "python3 could not read the message";
  EXPECT_EQ(mail["subject"].asString(), subject);
  EXPECT_EQ(mail["to"][0].asString(), "friend@example.com");
  EXPECT_EQ(mail["to"][1].asString(), "other@example.org");
  EXPECT_EQ(mail["from"].asString(), "me@vurnmap.localhost");
  EXPECT_TRUE(mail["date"].asBool());
  // The default of -1 keeps a missing count from passing as zero defects.
  EXPECT_EQ(mail["defects"].asInt(-1), 0);
  ASSERT_EQ(mail["parts"].size(), 2u);
  EXPECT_EQ(mail["parts"][0]["type"].asString(), "text/html");
  EXPECT_EQ(mail["parts"][0]["text"].asString(),
            "<body><div id=\"textBody\">合肥市长江中路 </div><a href=\"http://127.0.0.1:9/s/ab\">点击查看</a></body>");
  EXPECT_EQ(mail["parts"][1]["type"].asString(), "image/jpeg");
  EXPECT_EQ(mail["parts"][1]["filename"].asString(), "picture.jpg");
  const auto written = platform::readFile(files[0]);
  ASSERT_TRUE(written);
  EXPECT_TRUE(mail["parts"][1]["same"].asBool()) << "the attachment decodes to the very bytes given";
  std::string text(written->begin(), written->end());
  // Walks the raw message line by line. end - start is the length without CR LF, and 78 is the
  // line length recommended for Internet messages.
  for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    EXPECT_LE(end - start, 78u) << "line at byte " << start;
  }
  // The first LF must directly follow the first CR of a CR LF pair, so no bare LF comes before it.
  // With no line end at all, npos is compared with npos + 1, which is 0, and the check fails.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF";
}

TEST(MailComposerTest, DraftAndCancelReportTheirResults) {
  testsupport::TemporaryFolder folder;
  // Both rounds use the same two folders, so the counts after the loop cover them together: one
  // draft from the first round, and nothing added by the cancelled second.
  for (bool draft : {true, false}) {
    auto composer = std::make_shared<platform::MailComposeViewController>(platform::MailOutbox(folder.path() / "outbox"),
                                                                          platform::MailOutbox(folder.path() / "drafts"));
    auto delegate = std::make_shared<RecordingDelegate>();
    composer->setMailComposeDelegate(delegate);
    composer->setSubject("s");
    composer->view();
    draft ? composer->saveDraft() : composer->cancel();
    // Stops here if no result came, as the next line indexes the first one.
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_EQ(delegate->results[0], draft ? platform::MailComposeResultSaved : platform::MailComposeResultCancelled);
  }
  EXPECT_EQ(filesIn(folder.path() / "drafts").size(), 1u);
  EXPECT_TRUE(filesIn(folder.path() / "outbox").empty());
}

TEST(MailComposerTest, AnOutboxThatCannotTakeTheMailReportsFailure) {
  testsupport::TemporaryFolder folder;
  // A plain file stands where the outbox needs a parent folder, so the folder cannot be created.
  // Unlike removed write permission, this also stops a test run as root.
  ASSERT_TRUE(platform::writeFileAtomically(folder.path() / "plain-file", std::string_view("x")));
  auto composer = std::make_shared<platform::MailComposeViewController>(platform::MailOutbox(folder.path() / "plain-file" / "o"));
  auto delegate = std::make_shared<RecordingDelegate>();
  composer->setMailComposeDelegate(delegate);
  // The recipient is set from code and view() is never called, so sending must work without the
  // text fields. It also gets the mail past the recipient check, so that writing is the step that
  // fails.
  composer->setToRecipients({"a@example.com"});
  composer->send();
  EXPECT_EQ(delegate->results, std::vector{platform::MailComposeResultFailed});
}

TEST(MailComposerTest, TheSMSComposerTakesTypedNumbersWhenTheCallerNamedNone) {
  testsupport::TemporaryFolder folder;
  const platform::SMSOutbox outbox(folder.path() / "outbox");
  auto composer = std::make_shared<platform::SMSComposerViewController>(outbox);
  composer->setBody("看看这里【Corvath地图】");
  composer->view();
  // The field exists here because no recipients were given in code. It is checked before use,
  // since the steps below go through the pointer.
  ASSERT_NE(composer->recipientsField(), nullptr);
  composer->send();  // nobody to send to yet: stays open
  EXPECT_TRUE(outbox.messages().empty());
  composer->recipientsField()->setText("13800138000, 10086");
  composer->send();
  const auto messages = outbox.messages();
  ASSERT_EQ(messages.size(), 1u);
  // The typed text is split at the comma, the space after it is dropped, and the order is kept.
  EXPECT_EQ(messages[0].recipients, (std::vector<std::string>{"13800138000", "10086"}));
}

}  // namespace
