// A headless session of the whole application against the real vurnmap-service: the place card's
// "分享" opens the sheet of channels; the microblog's composer card slides down with the place's
// text, its picture and the characters left, and its cancel closes it; SMS goes out with the
// service's short link into the outbox, and mail as an .eml file that Python's mail parser reads
// back with its subject, its recipient and the map picture. The table of what is on screen is read
// just before each snapshot. (The microblog's post through the sign-in is in the microblog
// manager's tests and docs/sessions/share.txt, which run the login over TCP on the real clock.)
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "app/share/share_plug.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/messaging/mail_composer_view_controller.hpp"
#include "platform/messaging/sms_composer_view_controller.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "share/composer/gv_share_compose_view_controller.hpp"
#include "share/picker/gv_grid_action_sheet.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// What one frame shows, copied out of the live views so it can be checked after they are gone. The
// defaults mean absence: no buttons is no sheet, and an empty `presented` is neither composer.
struct ShareSeen {
  std::vector<std::string> sheetButtons;
  double sheetHeight = 0;
  bool composeCard = false;
  // Top edge in window coordinates; -1 stands while no composer is found, so it cannot pass for a
  // card at the top.
  double cardY = -1;
  std::vector<std::string> cardTexts;
  std::string presented;  // "sms", "mail" or ""
  std::string smsBody;
  std::string mailSubject;
};

// Depth-first, testing the view itself before its subviews; null when the tree holds none. The
// pointer belongs to the view tree, so it is used within the same frame and not kept.
GVShareComposeView* findComposeView(View& view) {
  if (auto* found = dynamic_cast<GVShareComposeView*>(&view)) return found;
  for (const auto& subview : view.subviews()) {
    if (auto* found = findComposeView(*subview)) return found;
  }
  return nullptr;
}

// Appends in the order of the tree, parents before children, and skips empty labels. It does not
// clear `texts`, which lets the recursion share one list.
void collectTexts(View& view, std::vector<std::string>& texts) {
  if (auto* label = dynamic_cast<Label*>(&view); label && !label->text().empty()) texts.push_back(label->text());
  for (const auto& subview : view.subviews()) collectTexts(*subview, texts);
}

// Reads three separate places: the open panels for the sheet, the main screen's view tree for the
// composer card, and the frame controller for the SMS and mail screens. Several of them may be
// filled in by one call.
ShareSeen look(RIZarAppDelegate& app) {
  ShareSeen seen;
  for (const auto& panel : PanelPresenter::openPanels()) {
    if (auto* sheet = dynamic_cast<GVGridActionSheet*>(panel.get())) {
      seen.sheetHeight = sheet->frame().height();
      for (const auto& button : sheet->buttonItems()) seen.sheetButtons.push_back(button->titleForState(ControlStateNormal).value_or(""));
    }
  }
  if (auto* compose = findComposeView(*app.baseViewController()->view())) {
    seen.composeCard = true;
    // The card is taken to be the topmost subview, the last one added; its bounds are converted
    // because its frame is relative to the compose view.
    View& card = *compose->subviews().back();
    seen.cardY = card.convertRectToView(card.bounds(), nullptr).y();  // in the window
    collectTexts(*compose, seen.cardTexts);
  }
  // Nothing presented needs no check of its own: a `dynamic_cast` of null is null, so both
  // branches are passed over and `presented` stays empty.
  ViewController* presented = app.frameController()->presentedViewController();
  if (auto* sms = dynamic_cast<SMSComposerViewController*>(presented)) {
    seen.presented = "sms";
    seen.smsBody = sms->body();
  } else if (auto* mail = dynamic_cast<MailComposeViewController*>(presented)) {
    seen.presented = "mail";
    seen.mailSubject = mail->message().subject;
  }
  return seen;
}

// `extension` includes the dot. With the error code a missing outbox gives an empty list instead
// of an exception. The order of the files is unspecified, so the callers first assert that there
// is exactly one.
std::vector<std::filesystem::path> outboxFiles(const std::string& extension) {
  std::vector<std::filesystem::path> files;
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator(Sandbox::documentsDirectory() / "outbox", code)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  return files;
}

TEST(ShareSession, APlaceGoesToTheMicroblogComposerBySMSAndByMail) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  VURN_REQUIRE_TOOL(testsupport::commandExists("python3"), "python3");
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service;
  shelltest::pointServersAt(service.address());
  // The SMS text is checked below against this address, so the short link has to come from the
  // local service too; the override is undone separately at the end.
  Settings::shared().setOverrideForTesting("ShortLinkServer", Value(service.address()));
  plugSharing();
  // The script taps fixed screen points, so the map has to open at a known centre and level for
  // the place's label to lie under the first tap.
  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  auto app = std::make_shared<shelltest::SettledFramesDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  application.setDelegate(app);

  // Seconds after the first frame, each chosen between two steps of the script. "sheet" is 0.05 s
  // before the snapshot at 7.5; "cancelled" falls after the cancel at 10.0 and before the next
  // share tap at 12.0; "smsSent" falls between the send at 17.0 and the tap at 19.0.
  const std::map<std::string, double> moments = {{"sheet", 7.45}, {"composer", 9.45}, {"cancelled", 11.45},
                                                 {"sms", 15.45},   {"smsSent", 18.45}, {"mail", 22.45},
                                                 {"mailSent", 25.45}};
  std::map<std::string, ShareSeen> seen;
  std::optional<double> start;
  // Captures by reference: a copy of `app` stored in its own callback would keep the delegate
  // alive for good.
  app->eachFrame = [&] {
    const double now = Clock::current()->monotonicTime();
    if (!start) start = now;
    const double t = now - *start;
    // Each frame overwrites the entries whose moment is still ahead, so an entry ends up with the
    // last frame before its moment. For "sheet", a frame at 7.40 is stored and one at 7.50 no
    // longer is.
    for (const auto& [name, at] : moments) {
      if (t < at) seen[name] = look(*app);
    }
  };

  const auto folder = sandbox.root() / "shots";
  // The call returns after the whole script has played, so the checks below work on recorded
  // values. The run ends at 26.0 s, which leaves the last send, at 24.0, two seconds to finish.
  ASSERT_EQ(shelltest::playSessionScript("1.5 tap 82 269\n"    // the label "稻香淮南牛肉汤"
                                         "4.0 tap 100 525\n"   // its card to half
                                         "6.0 tap 268 321\n"   // "分享"
                                         "7.5 snapshot sheet.png\n"
                                         "8.0 tap 60 428\n"    // "Corvath微博"
                                         "9.5 snapshot composer.png\n"
                                         "10.0 tap 36 42\n"    // the card's "取消"
                                         "12.0 tap 268 321\n"
                                         "13.5 tap 160 428\n"  // "短信"
                                         "15.5 snapshot sms.png\n"
                                         "16.0 tap 190 70\n"
                                         "16.5 type 13800138000\n"
                                         "17.0 tap 284 22\n"   // "发送"
                                         "19.0 tap 268 321\n"
                                         "20.5 tap 260 428\n"  // "邮件"
                                         "22.5 snapshot mail.png\n"
                                         "23.0 tap 160 70\n"
                                         "23.5 type friend@example.com\n"
                                         "24.0 tap 284 22\n",  // "发送"
                                         folder, 26.0),
            0);

  const ShareSeen& sheet = seen["sheet"];
  EXPECT_EQ(sheet.sheetButtons, (std::vector<std::string>{"Corvath微博", "短信", "邮件"}))
      << "the messaging app and the messenger are not installed here";
  EXPECT_EQ(sheet.sheetHeight, 210);

  const ShareSeen& composer = seen["composer"];
  EXPECT_TRUE(composer.sheetButtons.empty()) << "the sheet went";
  ASSERT_TRUE(composer.composeCard);
  // Equality, not a range: by 9.45 the card, opened by the tap at 8.0, must have finished sliding.
  EXPECT_EQ(composer.cardY, Application::sharedApplication().statusBarFrame().height()) << "under the status bar";
  const auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has(composer.cardTexts, "Corvath微博"));
  EXPECT_TRUE(has(composer.cardTexts, "114")) << ::testing::PrintToString(composer.cardTexts);
  EXPECT_FALSE(seen["cancelled"].composeCard) << "cancel closed the card";

  const ShareSeen& sms = seen["sms"];
  ASSERT_EQ(sms.presented, "sms");
  // `rfind(prefix, 0) == 0` means "starts with". The code after "s/" is left open, and the next
  // check fixes the end of the message.
  EXPECT_EQ(sms.smsBody.rfind("稻香淮南牛肉汤\n舒城路\n0551-64784996\n " + service.address() + "s/", 0), 0u) << sms.smsBody;
  EXPECT_TRUE(sms.smsBody.ends_with("?m【Corvath地图】")) << sms.smsBody;
  EXPECT_EQ(seen["smsSent"].presented, "");
  const auto texts = outboxFiles(".txt");
  ASSERT_EQ(texts.size(), 1u);

  const ShareSeen& mail = seen["mail"];
  ASSERT_EQ(mail.presented, "mail");
  EXPECT_EQ(mail.mailSubject, "[Corvath地图分享]稻香淮南牛肉汤");
  EXPECT_EQ(seen["mailSent"].presented, "");
  const auto mails = outboxFiles(".eml");
  ASSERT_EQ(mails.size(), 1u);
  std::string output;
  // The strict policy makes the parser raise on a malformed message; the script then prints no
  // JSON and the parse below fails. Multipart containers are dropped, so `types` lists the leaf
  // parts, and `picture` is the decoded size of the last one.
  FILE* pipe = ::popen(("python3 -c \"import email, email.policy, json, sys\n"
                        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.strict)\n"
                        "parts = [p for p in m.walk() if not p.is_multipart()]\n"
                        "print(json.dumps({'subject': str(m['subject']), 'to': str(m['to']),"
                        " 'types': [p.get_content_type() for p in parts],"
                        " 'picture': len(parts[-1].get_payload(decode=True))}))\" '" +
                        mails[0].string() + "'")
                           .c_str(),
                       "r");
  ASSERT_TRUE(pipe);
  // The output may come in several pieces; reading goes on until `fread` returns 0.
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ::pclose(pipe);
  const auto parsed = parseJSON(output);
  ASSERT_TRUE(parsed.ok()) << output;
  EXPECT_EQ((*parsed)["subject"].asString(), "[Corvath地图分享]稻香淮南牛肉汤");
  EXPECT_EQ((*parsed)["to"].asString(), "friend@example.com");
  EXPECT_EQ((*parsed)["types"][0].asString(), "text/html");
  EXPECT_EQ((*parsed)["types"][1].asString(), "image/jpeg");
  // Counted in bytes after the transfer encoding is removed, so a picture part that is present but
  // empty fails here.
  EXPECT_GT((*parsed)["picture"].asInt(), 1000) << "the map around the place";
  for (const char* shot : {"sheet", "composer", "sms", "mail"}) {
    EXPECT_TRUE(Image::fromFile(folder / (std::string(shot) + ".png"))) << shot;
  }

  // The application and the settings are shared by the process, so they are put back for the next
  // test. The delegate goes first: its callback refers to `seen` and `start`, which are destroyed
  // before `app` at the end of the scope.
  application.setDelegate(nullptr);
  app.reset();
  URLConnection::closeIdleConnections();
  shelltest::clearServerOverrides();
  Settings::shared().setOverrideForTesting("ShortLinkServer", Value());
  UserDefaults::resetStandardForTesting();
}

}  // namespace
