// The me page with the messaging-app account: which sheet it offers (by whether the messaging app
// is installed and who is signed in), what it shows for each account, the sign-in asked of the
// messaging app from the sheet, the progress of a sign-in, and a sign-out of both accounts.
#include <gtest/gtest.h>

#include "account/screens/user_view_controller.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/renderer.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "share/sdk/dunami/app_communicate.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/share/sdk/dunami/dunami_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Both accounts are signed in by filling in their data, with no server and no messaging app behind
// them, so each test can set up any combination before the page loads.
class UserPagePeloryTest : public ::testing::Test {
 protected:
  void SetUp() override { UserDefaults::resetStandardForTesting(); }
  void TearDown() override { RunLoop::main().runUntilIdle(); }

  // The page is created afresh and reads the accounts as it loads, so a test that wants one signed
  // in from the start has to do that first.
  std::shared_ptr<UserViewController> loadedPage() {
    auto page = std::make_shared<UserViewController>(manager_, dunami_);
    page->view();
    return page;
  }
  // The uin and the ticket bytes stand for a finished sign-in; the name and uin together give the
  // label "样例用户(20001)".
  void signInMessenger() {
    manager_->setUin(20001);
    manager_->setFullName("样例用户");
    manager_->setStData({1, 2});
  }
  void signInMessagingApp() {
    // Bound by reference, so the fields are written into the manager's own record and not into a
    // copy.
    auto& info = *dunami_->peloryUserInfo();
    info.accessToken = "AT";
    info.openId = "OI";
    info.refreshToken = "RT";
    info.nickName = "微信用户";
    info.headImageUrl = "http://127.0.0.1:9/face";
    // The face is supplied as an image too, so the page has a picture to show without fetching the
    // address above.
    info.headImage = Image::withColor(Color::rgba(0.1, 0.5, 0.2), {4, 4});
  }

  DunamiSandbox sandbox_;  // the messaging app's schemes caught: it counts as installed
  testsupport::TemporarySandbox files_;
  testsupport::TemporaryFolder folder_;
  // The two managers get a store each, so what one account keeps can't be taken for the other's.
  // folder_, store_ and pool_ come before the managers created from them.
  std::shared_ptr<logintest::TestSecretStore> store_ = std::make_shared<logintest::TestSecretStore>();
  std::shared_ptr<KXLoginManager> manager_ = KXLoginManager::create(folder_.path().string(), store_);
  GVConnectionPool pool_;
  std::shared_ptr<DunamiSDKManager> dunami_ =
      DunamiSDKManager::create(std::make_shared<logintest::TestSecretStore>(), pool_);
};

TEST_F(UserPagePeloryTest, TheSheetAndTheAccountShownFollowWhoIsSignedIn) {
  struct Case {
    const char* name;
    bool installed, messenger, messagingApp;
    std::vector<std::string> sheet;
    std::string shown;  // the name label, empty when the prompt shows
  };
  // The sheet depends on the installed app only while nobody is signed in: either account reduces
  // it to the sign-out. When both are present the messenger account's label wins, in the form
  // name(uin).
  const std::vector<Case> cases = {
      {"nobody, installed", true, false, false, {"Dunami登录", "KX登录"}, ""},
      {"nobody, not installed", false, false, false, {"KX登录"}, ""},
      {"the messaging-app account", true, false, true, {"退出登录"}, "微信用户"},
      {"both: the messenger account shows", true, true, true, {"退出登录"}, "样例用户(20001)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a handler for its scheme the messaging app counts as not installed. The end of the
    // loop registers one again for the next case.
    if (!c.installed) URLSchemeRegistry::shared().unregisterScheme("dunami");
    if (c.messenger) signInMessenger();
    if (c.messagingApp) signInMessagingApp();
    auto page = loadedPage();
    EXPECT_EQ(page->fullNameLabel()->isHidden(), c.shown.empty());
    EXPECT_EQ(page->loginLabelUp()->isHidden(), !c.shown.empty());
    if (!c.shown.empty()) {
      EXPECT_EQ(page->fullNameLabel()->text(), c.shown);
      EXPECT_TRUE(page->faceImageView()->image());
    }
    // The row's picture is drawn whoever is signed in: never the cell's white.
    auto cell = page->tableViewCellForRowAtIndexPath(*page->tableView(), IndexPath{0, 0});
    const auto picture = Renderer::snapshot(*cell, 1, true);
    ASSERT_TRUE(picture);
    const Rect face = page->faceImageView()->frame();
    // The sample is taken 6 in from the picture's left edge at half its height, well inside the
    // frame, and anything but opaque white shows that something was drawn.
    EXPECT_NE(picture->pixelAt(static_cast<int>(face.minX() + 6), static_cast<int>(face.midY())), (Rgba8{255, 255, 255, 255}));
    page->handleLoginEvent();
    ASSERT_TRUE(page->actionSheet());
    EXPECT_EQ(page->actionSheet()->titles(), c.sheet);
    // Closes the sheet without choosing a button, so no sign-in or sign-out starts from it.
    page->actionSheet()->dismissWithClickedButtonIndex(GVActionSheet::kNotFoundIndex, false);
    // Both accounts are cleared whatever the case set, since the managers are shared by all cases
    // and a leftover account would change the next sheet.
    manager_->logout();
    dunami_->logoutPelory();
    URLSchemeRegistry::shared().registerScheme("dunami", [this](const std::string& url) {
      sandbox_.opened.push_back(url);
      return true;
    });
  }
}

TEST_F(UserPagePeloryTest, TheMessagingAppIsAskedAndTheSignInsProgressShows) {
  auto page = loadedPage();
  page->handleLoginEvent();
  ASSERT_TRUE(page->actionSheet());
  // Calls the sheet's delegate method with the first button, which is "Dunami登录" while the app is
  // installed and nobody is signed in.
  page->gvActionSheetClickedButtonAtIndex(*page->actionSheet(), page->actionSheet()->firstOtherButtonIndex());
  ASSERT_FALSE(sandbox_.opened.empty());
  EXPECT_EQ(sandbox_.opened.back(), "dunami://app/" + DunamiSDKManager::appId() + "/sendreq/?");
  // The opened link names only the app and the action; the request itself is handed over through
  // AppCommunicate, so it is read back from there.
  const auto request = AppCommunicate::appCommunicateDataForAppID(DunamiSDKManager::appId());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->command(), uint32_t{HJCommandAuthRequest});
  // The page has to be the delegate, or the login states reported later would never reach it.
  EXPECT_EQ(dunami_->dunamiSDKManagerDelegate().get(), page.get());

  // No messaging app answers here, so the states are reported to the page by hand. The progress
  // has two ways to end, a failure and the arrival of the profile, and each is tried from a newly
  // shown toast.
  page->notifyPeloryLoginState(*dunami_, PeloryLoginStateCodeReceived);
  ASSERT_TRUE(page->peloryLoadingToastView());
  EXPECT_EQ(page->peloryLoadingToastView()->textLabel().text(), "正在登录...");
  page->notifyPeloryLoginState(*dunami_, PeloryLoginStateFailed);
  EXPECT_FALSE(page->peloryLoadingToastView());

  // The profile arrives: the page shows the account and the progress ends.
  page->notifyPeloryLoginState(*dunami_, PeloryLoginStateCodeReceived);
  // The profile has to be in place before the state is reported, because the page reads the name
  // from it when told.
  signInMessagingApp();
  page->notifyPeloryLoginState(*dunami_, PeloryLoginStateUserInfoReceived);
  EXPECT_FALSE(page->peloryLoadingToastView());
  EXPECT_EQ(page->fullNameLabel()->text(), "微信用户");

  // "退出登录" signs both accounts out.
  signInMessenger();
  page->handleLoginEvent();
  ASSERT_EQ(page->actionSheet()->titles(), std::vector<std::string>{"退出登录"});
  // The same index as before now means "退出登录", since the sheet was built anew for the signed-in
  // accounts. This one choice has to clear both of them.
  page->gvActionSheetClickedButtonAtIndex(*page->actionSheet(), page->actionSheet()->firstOtherButtonIndex());
  EXPECT_FALSE(manager_->isKXLogined());
  EXPECT_FALSE(dunami_->isPeloryLogined());
  EXPECT_FALSE(page->loginLabelUp()->isHidden());
}

}  // namespace
