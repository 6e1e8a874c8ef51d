// The login form against the local login server and the map user server on 127.0.0.1: the whole
// chain from the login button, what it keeps for the next launch with the auto-login choice on
// and off, and what another account than the last one forgets.
#include "account/screens/kx_login_view_controller.hpp"
#include "account/screens/user_view_controller.hpp"

#include <gtest/gtest.h>

#include "core/server_addresses.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "service/map_user_service.hpp"
#include "service/service_request.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/support/verify_picture_reader.hpp"

using namespace platform;
using namespace logintest;

namespace {

// Stands in for the screen that opened the form. One opener serves the forms of a test in turn, so
// its counters keep growing: a helper that waits for a finish compares with the count taken before
// the tap.
struct Opener : KXLoginDelegate {
  void KXLoginDidCancel() override { ++cancelled; }
  void KXLoginDidFinish() override { ++finished; }
  bool KXLoginSkipsMicroBlogOffer() const override { return accountAlone; }
  int cancelled = 0, finished = 0;
  bool accountAlone = false;
};

// A microblog whose gateway turns every sign-in away with one code, while a post waits for it.
struct RefusingMicroBlog : KXMicroBlogSession {
  // The parameter hides the member of the same name, so std::move(url) takes from the argument and
  // fills the member.
  explicit RefusingMicroBlog(std::string url) : url(std::move(url)) {}
  // Answering true with an address and a one-byte body lets the sign-in go ahead; the refusal
  // comes later, from handleLoginData. The fixture's HTTP handler answers every target that begins
  // with /microblog with status 200, so the transport itself doesn't fail.
  bool getBlogLoginData(uint32_t, const std::string&, std::string& out, Data& body) override {
    out = url;
    body = Data{'x'};
    return true;
  }
  bool getSendVerifyData(uint32_t, const std::string&, std::string&, Data&) override { return false; }
  // The bytes are ignored: whatever the server sent, the result is -4 and the error carries the
  // current `code`, which a test may change between sign-ins. A caller may pass no error to fill.
  int handleLoginData(const Data&, Error* error) override {
    if (error) *error = Error{"未开通微博帐号", code, "未开通微博帐号", {}};
    return -4;
  }
  // Hands out a reference, so the empty data has to be a member that lives as long as the session.
  const Data& dataVerifyByte() const override { return none; }
  void loadFromArchive(NSDataArchive&) override {}
  void saveToArchive(NSDataArchive&) const override {}
  void logout() override {}
  bool isMicroBlogLogining() const override { return waiting; }
  void setIsMicroBlogLogining(bool value) override { waiting = value; }
  std::string url;
  int64_t code = 2;
  // Starts as true, so a new session already has a post waiting; a test that checks the flag twice
  // must set it again in between.
  bool waiting = true;
  Data none;
};

class LoginFormTest : public ::testing::Test {
 protected:
  // Puts two servers behind one sign-in. The login server's port goes into the settings, while the
  // map user service is reached through http_, whose handler passes requests on to mapUser_. The
  // stored defaults and the sealing key are reset first, so nothing kept by an earlier test counts
  // as a previous launch.
  void SetUp() override {
    UserDefaults::resetStandardForTesting();
    pointSettingsAt(login_.server.port());
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
    Settings::shared().setOverrideForTesting(std::string(kMapUserServerSetting), http_.url("/"));
    mapUser_.setBaseAddress(http_.url("/"));
    // Joins the two servers: the map user service can't judge a ticket itself, so it asks the
    // login server's handler who holds it for that appid. An unknown ticket gives nullopt, and a
    // known one gives the uin and nick.
    mapUser_.setTicketVerifier([this](const std::vector<uint8_t>& st, uint32_t appid) -> std::optional<MapUserService::TicketHolder> {
      const auto holder = login_.handler->serviceTicketHolder(st, appid);
      if (!holder) return std::nullopt;
      return MapUserService::TicketHolder{holder->uin, holder->nick};
    });
    // The answer begins as not found and is replaced only when a branch matches. Posts are tried
    // first, then the paths the service handles by path alone, then the microblog's gateway, so a
    // target nobody claims still gets a proper response.
    http_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      const auto parsed = ServiceRequest::parse(request.target);
      ServiceAnswer answer = ServiceAnswer::notFound("?");
      if (parsed && MapUserService::handles(*parsed)) {
        // The service takes the time in milliseconds. The cast comes before the multiplication, so
        // the product is computed in 64 bits even where time_t is narrower.
        answer = mapUser_.answerPost(*parsed, std::vector<uint8_t>(request.body.begin(), request.body.end()),
                                     static_cast<int64_t>(std::time(nullptr)) * 1000);
      } else if (parsed && MapUserService::handlesPath(parsed->path)) {
        answer = mapUser_.answerFace(*parsed);
      } else if (request.target.rfind("/microblog", 0) == 0) {
        // Only the status changes here; the body stays as notFound made it, which does no harm
        // because the refusing session never reads it.
        answer.status = 200;
      }
      testsupport::HTTPTestResponse response;
      response.status = answer.status;
      response.body.assign(answer.body.begin(), answer.body.end());
      return response;
    });
  }
  // Work still queued runs first, while the fixture's servers and manager exist, since members are
  // destroyed only after TearDown. The microblog session, the scheme handler, the settings and the
  // sealing key are shared by the whole process and would otherwise reach the next test.
  void TearDown() override {
    loop_.runUntilIdle();
    KXLoginManager::setMicroBlogSession(nullptr);
    URLSchemeRegistry::shared().unregisterScheme("http");
    clearSettings();
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
  }
  // Signs in through a new form; whether the chain finished.
  bool signIn(uint32_t uin, const std::string& password, bool automatic) {
    // A new form for each call, so a toast left by an earlier attempt can't end the wait below.
    auto form = std::make_shared<KXLoginViewController>(manager_, favorites_);
    form->setDelegate(opener_);
    navigation_->pushViewController(form, false);
    // Loads the view before the fields are used; the form isn't on a real screen that would do it.
    form->view();
    form->textFieldAccount()->setText(std::to_string(uin));
    form->textFieldPassword()->setText(password);
    form->buttonAutoLogin()->setSelected(automatic);
    const int before = opener_->finished;
    form->handleLoginButton();
    EXPECT_FALSE(form->waitingView()->isHidden());
    // Three ways out: the opener hears of a finish, the spinner is gone and a toast explains why,
    // or 20 seconds pass. A hidden spinner alone isn't enough to stop, so lastToast_ is filled
    // when a refusal is reported.
    loop_.runUntil([&] { return opener_->finished > before || (form->waitingView()->isHidden() && !form->lastToast().empty()); }, 20.0);
    lastToast_ = form->lastToast();
    // Judged by the counter, so a sign-in that timed out counts as not finished, just like one
    // that was refused.
    return opener_->finished > before;
  }

  // The order of these members matters: each is built from those above it. mapUser_ needs cloud_,
  // manager_ needs folder_ and store_, and favorites_ needs folder_. They are destroyed in
  // reverse, so the folders outlast what uses them.
  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder folder_, cloud_;
  TestLoginServer login_;
  testsupport::HTTPTestServer http_;
  MapUserService mapUser_{cloud_.path()};
  std::shared_ptr<TestSecretStore> store_ = std::make_shared<TestSecretStore>();
  std::shared_ptr<KXLoginManager> manager_ = KXLoginManager::create(folder_.path().string(), store_);
  std::shared_ptr<FavoriteDataManager> favorites_ = std::make_shared<FavoriteDataManager>(folder_.path() / "fav");
  std::shared_ptr<Opener> opener_ = std::make_shared<Opener>();
  std::shared_ptr<NavigationController> navigation_ = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  std::string lastToast_;
  RunLoop& loop_ = RunLoop::main();
};

TEST_F(LoginFormTest, TheChainFinishesAndOnlyTheAutoLoginChoiceKeepsASignInForLater) {
  ASSERT_TRUE(signIn(10001, "secret", false));
  // The one controller left is the plain root that navigation_ was created with.
  EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "the form went";
  EXPECT_TRUE(manager_->isRIZarServerLogined());
  EXPECT_TRUE(UserDefaults::standard().boolForKey(KXLoginViewController::kNoAutoLoginKey));
  // Opening the form wrote the signed-out account; nothing of this sign-in was kept.
  auto kept = KXLoginManager::create(folder_.path().string(), store_);
  EXPECT_EQ(kept->uin(), 0u);
  // The store is searched directly, because a manager that reports uin 0 wouldn't show whether a
  // ticket had been left behind.
  EXPECT_TRUE(store_->items.find({KXLoginManager::kPasswordTicketItem, ""}) == store_->items.end());

  ASSERT_TRUE(signIn(10001, "secret", true));
  EXPECT_FALSE(UserDefaults::standard().boolForKey(KXLoginViewController::kNoAutoLoginKey));
  // A second manager on the same folder and store reads only what was written down, as the next
  // launch would; manager_ itself would answer from memory.
  EXPECT_EQ(KXLoginManager::create(folder_.path().string(), store_)->uin(), 10001u);
  EXPECT_FALSE(store_->items.find({KXLoginManager::kPasswordTicketItem, ""}) == store_->items.end());
}

TEST_F(LoginFormTest, AnotherAccountForgetsTheCloudsPlacesAndTheLastSync) {
  favorites_->addPOI(JsonPOIInfo::initWithContent(Value::dictionary({{"name", "local"}, {"pointx", "1"}, {"pointy", "1"}})));
  auto cloud = JsonPOIInfo::initWithContent(Value::dictionary({{"name", "cloud"}, {"pointx", "2"}, {"pointy", "2"}}));
  // The identifier is the only difference in kind between the two places: "local" has none,
  // "cloud" has 5. The checks below rest on it when one place is dropped and the other stays.
  cloud->setIdentify(Value(5));
  favorites_->addPOI(cloud);
  // The last account is stored as text. With "10001" here the sign-in of 10001 is a return; with
  // "99999" further down the same sign-in is a change of account.
  UserDefaults::standard().setObject(KXLoginViewController::kUinKey, Value("10001"));
  // Any date would do, since the checks only ask whether one is still there.
  UserDefaults::standard().setObject("LastSyncTime", Value(Date(1)));
  ASSERT_TRUE(signIn(10001, "secret", false));  // the same account keeps them
  EXPECT_EQ(favorites_->POIs().size(), 2u);
  EXPECT_TRUE(UserDefaults::standard().dateForKey("LastSyncTime").has_value());

  UserDefaults::standard().setObject(KXLoginViewController::kUinKey, Value("99999"));
  ASSERT_TRUE(signIn(10001, "secret", false));  // another account: the cloud's places go
  ASSERT_EQ(favorites_->POIs().size(), 1u);
  EXPECT_EQ(favorites_->POIs()[0]->name(), "local");
  EXPECT_FALSE(UserDefaults::standard().dateForKey("LastSyncTime").has_value());
  EXPECT_EQ(UserDefaults::standard().stringForKey(KXLoginViewController::kUinKey), "10001");

  // A wrong password keeps the form with the server's text.
  ASSERT_FALSE(signIn(10001, "wrong", false));
  EXPECT_FALSE(lastToast_.empty());
  // The generic text for a network failure would also be a toast, so the test rules it out to show
  // that the refusal came from the server's answer.
  EXPECT_NE(lastToast_, "网络故障，请稍后重试！");
}

// 10003 asks for a verify picture: the verify screen comes over the form, a wrong code brings a new
// picture, "换一张" another, "取消" ends the sign-in; the code read off the picture finishes it.
TEST_F(LoginFormTest, TheVerifyScreenCarriesThePictureRoundsOfTheSignIn) {
  // Written out instead of using signIn, which waits for a finish or a toast and would sit through
  // its whole timeout while the verify screen is open.
  auto form = std::make_shared<KXLoginViewController>(manager_, favorites_);
  form->setDelegate(opener_);
  navigation_->pushViewController(form, false);
  form->view();
  // Taps through to the verify screen and returns it, or null when the sign-in ended without one,
  // which the assertions after each call catch. The form is reused, so the second call also shows
  // that it can sign in again after a cancel.
  const auto start = [&] {
    form->textFieldAccount()->setText("10003");
    form->textFieldPassword()->setText("secret");
    form->handleLoginButton();
    loop_.runUntil([&] { return form->verifyCodeViewController() != nullptr || form->waitingView()->isHidden(); }, 20.0);
    return form->verifyCodeViewController();
  };
  KXLoginVerifyCodeViewController* screen = start();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(navigation_->topViewController(), screen);
  screen->view();
  ASSERT_TRUE(screen->codeImage());
  EXPECT_EQ(screen->codeImage()->pixelWidth(), 85);
  EXPECT_EQ(screen->codeImage()->pixelHeight(), 35);
  EXPECT_EQ(screen->verifyCodeImageView()->image(), screen->codeImage());
  // The frame has the size of the picture, 85 by 35, so the digits are shown without being
  // stretched.
  EXPECT_EQ(screen->verifyCodeImageView()->frame(), Rect(51, 165, 85, 35));

  // Rounds that bring a new picture, each with the spinner until it comes.
  const auto round = [&](const std::function<void()>& action, const char* what) {
    const auto before = screen->codeImage();
    action();
    EXPECT_FALSE(screen->activityIndicator()->isHidden()) << what;
    loop_.runUntil([&] { return screen->codeImage() != before; }, 20.0);
    EXPECT_NE(screen->codeImage(), before) << what;
    EXPECT_TRUE(screen->activityIndicator()->isHidden()) << what;
  };
  round([&] {
    screen->inputField()->setText("abcd");  // never a code: codes are digits
    screen->handleOKButton();
  }, "a wrong code");
  round([&] { screen->handleExchangeButton(); }, "another picture");
  EXPECT_FALSE(form->waitingView()->isHidden()) << "the sign-in still runs under the screen";

  // After this the form has let go of the screen, so `screen` must not be used until start() sets
  // it again.
  screen->handleBackButton();
  EXPECT_EQ(form->verifyCodeViewController(), nullptr);
  // The form drops the screen at once, but the navigation controller may need turns of the loop
  // before the form is on top again.
  loop_.runUntil([&] { return navigation_->topViewController() == form.get(); }, 5.0);
  EXPECT_EQ(navigation_->topViewController(), form.get());
  EXPECT_TRUE(form->waitingView()->isHidden());
  EXPECT_FALSE(manager_->isKXLogined());

  // Again, with the code read off the picture.
  screen = start();
  ASSERT_NE(screen, nullptr);
  screen->view();
  // Read as a person reads the screen: the picture's digits in the server's font.
  const auto code = testsupport::readVerifyPicture(screen->codeImageData());
  ASSERT_TRUE(code);
  screen->inputField()->setText(*code);
  const int before = opener_->finished;
  screen->handleOKButton();
  loop_.runUntil([&] { return opener_->finished > before; }, 20.0);
  // An exact count, so a chain that told its opener twice would fail here too.
  EXPECT_EQ(opener_->finished, before + 1);
  EXPECT_EQ(form->verifyCodeViewController(), nullptr);
  loop_.runUntil([&] { return navigation_->viewControllers().size() == 1; }, 5.0);
  EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "the verify screen and the form went";
  EXPECT_TRUE(manager_->isRIZarServerLogined());
}

// The microblog turns the account away as the chain's last step while a post waits for the
// sign-in: the form offers to open a microblog account, and closes whatever the answer.
TEST_F(LoginFormTest, AnAccountWithoutAMicroBlogIsOfferedOneUnlessTheOpenerWantsTheAccountAlone) {
  auto microBlog = std::make_shared<RefusingMicroBlog>(http_.url("/microblog"));
  KXLoginManager::setMicroBlogSession(microBlog);
  // Nothing connects to this address: the handler registered for http below catches it and records
  // it, so the test can compare the text of the link.
  Settings::shared().setOverrideForTesting("MicroBlogSiteURL", "http://127.0.0.1:1/microblog/");
  std::vector<std::string> opened;
  URLSchemeRegistry::shared().registerScheme("http", [&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    int64_t code;
    bool accountAlone;
    const char* answer;  // the button tapped, or none when no offer may come
  };
  // Both codes, 2 and -100, have to bring the offer, each tried with a different answer. The third
  // case repeats code 2 and changes only accountAlone, so a missing alert there can come only from
  // the opener's wish.
  for (const Case c : {Case{2, false, "确定"}, Case{-100, false, "取消"}, Case{2, true, nullptr}}) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << (c.accountAlone ? ", the account alone" : ""));
    microBlog->code = c.code;
    opener_->accountAlone = c.accountAlone;
    opened.clear();
    auto form = std::make_shared<KXLoginViewController>(manager_, favorites_);
    form->setDelegate(opener_);
    navigation_->pushViewController(form, false);
    form->view();
    form->textFieldAccount()->setText("10001");
    form->textFieldPassword()->setText("secret");
    form->handleLoginButton();
    loop_.runUntil([&] { return form->waitingView()->isHidden(); }, 20.0);
    // Gives queued work its turn after the spinner goes, so the checks for no toast and no alert
    // aren't made too early.
    loop_.runUntilIdle();
    EXPECT_TRUE(form->waitingView()->isHidden());
    EXPECT_EQ(form->lastToast(), "") << "no toast for an account without a microblog";
    // Compared with zero because the opener is shared by the cases: the second and third rounds
    // also show that the answers given before them reported no finish.
    EXPECT_EQ(opener_->finished, 0);
    if (!c.answer) {
      EXPECT_EQ(form->alertView(), nullptr);
      EXPECT_EQ(navigation_->topViewController(), form.get()) << "the form stays for another try";
      // No alert will close this form, so the test takes it off the stack itself.
      navigation_->popViewControllerAnimated(false);
      continue;
    }
    AlertView* alert = form->alertView();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "您尚未开通微博，是否现在注册开通？");
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "确定");
    // The answer is a C string, so it is wrapped in std::string to compare the text and not the
    // pointers.
    const int tapped = std::string(c.answer) == "确定" ? alert->firstOtherButtonIndex() : alert->cancelButtonIndex();
    alert->buttonAtIndex(tapped)->sendActionsForControlEvents(ControlEventTouchUpInside);
    loop_.runUntil([&] { return navigation_->viewControllers().size() == 1; }, 5.0);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "either answer closes the form";
    EXPECT_EQ(opened, std::string(c.answer) == "确定" ? std::vector<std::string>{"http://127.0.0.1:1/microblog/"}
                                                     : std::vector<std::string>{});
  }
}

// A post of the microblog waiting for a sign-in gives the callback slot up to whoever starts a
// sign-in of its own: the me page's "KX登录" and a favourites sync.
TEST_F(LoginFormTest, ASignInOfItsOwnTellsTheMicroBlogThatNoPostWaits) {
  auto microBlog = std::make_shared<RefusingMicroBlog>(http_.url("/microblog"));
  KXLoginManager::setMicroBlogSession(microBlog);
  // Declared before the page, so it is destroyed after the page and the manager built on it.
  GVConnectionPool pool;
  auto page = std::make_shared<UserViewController>(manager_, DunamiSDKManager::create(store_, pool));
  page->view();
  page->doKXLogin();
  // Checked without running the loop: the flag has to be cleared as the sign-in starts, not when
  // it ends.
  EXPECT_FALSE(microBlog->waiting) << "the me page";

  microBlog->waiting = true;
  favorites_->setCloudAccount(manager_);
  ASSERT_TRUE(favorites_->synchronize());
  EXPECT_FALSE(microBlog->waiting) << "the favourites sync";
  // Ends the sign-in the sync began; its outcome isn't part of this test.
  manager_->cancelRequest();
}

// The delegate method is only asked and changes nothing, so the text is set by hand before each
// question. What counts is the length afterwards: 8 characters with one replaced by "x" stay at 8
// and pass, while 4 characters and a paste of 5 make 9 and are refused.
TEST(VerifyCodeScreen, TheCodeFieldTakesEightCharactersAndAMissingPictureSaysSo) {
  auto screen = std::make_shared<KXLoginVerifyCodeViewController>();
  screen->view();
  TextField& field = *screen->inputField();
  field.setText("1234567");
  EXPECT_TRUE(screen->textFieldShouldChangeCharactersInRange(field, {7, 0}, "8"));
  field.setText("12345678");
  EXPECT_FALSE(screen->textFieldShouldChangeCharactersInRange(field, {8, 0}, "9")) << "a ninth character";
  EXPECT_TRUE(screen->textFieldShouldChangeCharactersInRange(field, {7, 1}, "")) << "deleting";
  EXPECT_TRUE(screen->textFieldShouldChangeCharactersInRange(field, {7, 1}, "x")) << "replacing one";
  field.setText("1234");
  EXPECT_FALSE(screen->textFieldShouldChangeCharactersInRange(field, {4, 0}, "56789")) << "a paste past eight";

  // Empty data stands for a picture that never came and has to give the toast. The three bytes
  // below do hold something, yet can't be decoded, so no image may appear either.
  screen->setCodeImageData({});
  EXPECT_EQ(screen->lastToast(), "验证码获取失败");
  EXPECT_FALSE(screen->codeImage());
  screen->setCodeImageData({1, 2, 3});
  EXPECT_FALSE(screen->codeImage()) << "bytes that are no picture";
}

}  // namespace
