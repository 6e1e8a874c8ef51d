// The microblog manager against the local login server, the map user server and the microblog
// gateway on 127.0.0.1: a signed-out user is sent to the login form and the post follows the
// sign-in, an expired session signs in again and posts once, the replies' verdicts as the
// composers hear them, and the session in "user.dat".
#include "share/microblog/kx_micro_blog_manager.hpp"

#include <gtest/gtest.h>

#include "account/screens/kx_login_view_controller.hpp"
#include "core/ns_data_archive.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "service/map_user_service.hpp"
#include "service/microblog/micro_blog_gateway.hpp"
#include "service/service_request.hpp"
#include "share/microblog/wire/micro_blog_sealing.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/support/verify_picture_reader.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using namespace logintest;
using platform::Data;
using platform::Error;

// The gateway and the manager's settings are both given these two values. The key has to match on
// both sides, since a reply sealed with another key is refused, and sealingKey accepts its 16
// characters.
constexpr const char* kLicence = "5A3C9E17B2D40F68";
constexpr const char* kSealingKey = "q7#Lm2@Vx9!Rk4$T";

// Turns the callbacks into strings in call order. A failure becomes "failed", the error's domain
// and its code, as in "failed 没有微博帐户 -100"; the domain carries the message. Nothing clears the
// list during a test.
class RecordingMicroBlogDelegate : public MicroBlogDelegate {
 public:
  void microBlogDidBegin() override { events.push_back("begin"); }
  void microBlogDidFinished() override { events.push_back("finished"); }
  void microBlogDidFailWithError(const std::optional<Error>& error) override {
    events.push_back(error ? "failed " + error->domain + " " + std::to_string(error->code) : "failed");
  }
  void microBlogDidCancel() override { events.push_back("cancel"); }
  platform::NavigationController* microBlogNavigationController() override { return navigation.get(); }
  std::vector<std::string> events;
  // The stack starts with one plain root controller, so a count of 1 later means that no form or
  // verify screen is on it.
  std::shared_ptr<platform::NavigationController> navigation =
      std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
};

// The scale is 1.0, so 40 points are 40 pixels; the first test looks for that width after the
// picture has been through JPEG.
std::shared_ptr<const platform::Image> picture() {
  auto context = platform::BitmapContext::create(platform::Size(40, 30), 1.0);
  context->setFillColor(platform::Color{0.9, 0.3, 0.1, 1});
  context->fillRect(platform::Rect(0, 0, 40, 30));
  return context->makeImage();
}

// One HTTP server plays the map user server, the microblog API and the upload server, told apart
// by path, while the login server is separate. The tests steer the gateway through the two account
// flags and count requests by path.
class KXMicroBlogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pointSettingsAt(login_.server.port());
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
    auto& settings = platform::Settings::shared();
    settings.setOverrideForTesting(std::string(kMapUserServerSetting), http_.url("/"));
    settings.setOverrideForTesting(std::string(kMicroBlogApiServerAddressSetting), http_.url("/"));
    settings.setOverrideForTesting(std::string(kMicroBlogUploadServerAddressSetting), http_.url("/"));
    settings.setOverrideForTesting(std::string(kMicroBlogLicenceSetting), kLicence);
    settings.setOverrideForTesting(std::string(kMicroBlogSealingKeySetting), kSealingKey);
    settings.setOverrideForTesting(std::string(kMicroBlogUserAgentSetting), "test-agent");
    mapUser_.setBaseAddress(http_.url("/"));
    // A service ticket is checked by asking the login server who holds it, so the map user session
    // opens only for a sign-in that really took place there. An unknown ticket gives no holder.
    mapUser_.setTicketVerifier([this](const std::vector<uint8_t>& st, uint32_t appid)
                                   -> std::optional<MapUserService::TicketHolder> {
      const auto holder = login_.handler->serviceTicketHolder(st, appid);
      if (!holder) return std::nullopt;
      return MapUserService::TicketHolder{holder->uin, holder->nick};
    });
    http_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      const auto parsed = ServiceRequest::parse(request.target);
      const std::vector<uint8_t> body(request.body.begin(), request.body.end());
      testsupport::HTTPTestResponse response;
      if (parsed && MicroBlogGateway::handlesPostPath(parsed->path)) {
        // Both counters go up before the gateway answers, so refused requests count too. That is
        // how the expired-session test sees two uploads for one stored post.
        if (parsed->path == "fileupload_vantor/api") ++postRequests_;
        if (parsed->path == "g/api") ++apiRequests_;
        const auto answer = gateway_.answerPost(parsed->path, body, 1'800'000'000);
        response.status = answer.status;
        response.body.assign(answer.body.begin(), answer.body.end());
        return response;
      }
      // The answer for any path that neither service claims, such as "elsewhere/g/api" in the
      // out-of-reach test.
      ServiceAnswer answer = ServiceAnswer::notFound("?");
      if (parsed && MapUserService::handles(*parsed)) {
        // Seconds become milliseconds; the widening comes before the multiplication so that a
        // narrow time type cannot overflow.
        answer = mapUser_.answerPost(*parsed, body, int64_t(std::time(nullptr)) * 1000);
      } else if (parsed && MapUserService::handlesPath(parsed->path)) {
        answer = mapUser_.answerFace(*parsed);
      }
      response.status = answer.status;
      response.body.assign(answer.body.begin(), answer.body.end());
      return response;
    });
    account_ = KXLoginManager::create(folder_.path().string(), store_);
    // The microblog manager is built on the account, so the account comes first; it is then
    // registered as the session that the account code works with.
    microBlog_ = std::make_shared<KXMicroBlogManager>(account_);
    KXLoginManager::setMicroBlogSession(microBlog_);
    microBlog_->setDelegate(&delegate_);
  }
  // The registered session is cleared before the objects go. Pending work then runs while the
  // servers and the delegate still exist, because the main loop is shared and leftovers would
  // otherwise run in the next test.
  void TearDown() override {
    KXLoginManager::setMicroBlogSession(nullptr);
    microBlog_.reset();
    account_.reset();
    loop_.runUntilIdle();
    clearSettings();
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
  }
  // The account signs in with its password and opens its map user session, as the login form does.
  void signIn() {
    bool done = false;
    account_->setCallBack([&](const Data*, const Error*) {
      done = true;
      return 0;
    });
    // The gateway's account check expects this same password, so the microblog sign-in that
    // follows can succeed.
    ASSERT_TRUE(account_->login(10001, std::string("secret"), true));
    ASSERT_TRUE(loop_.runUntil([&] { return done; }, 20.0));
    // One callback reports both steps, so the flag is cleared in between; without that the second
    // wait would end at once on the first step's result.
    done = false;
    account_->loginMapServer();
    ASSERT_TRUE(loop_.runUntil([&] { return done; }, 20.0));
    ASSERT_TRUE(account_->isRIZarServerLogined());
  }
  // The login form on the composer's navigation, as the me page opens it: nobody's post waits.
  std::shared_ptr<KXLoginViewController> openForm() {
    auto form = std::make_shared<KXLoginViewController>(account_);
    delegate_.navigation->pushViewController(form, false);
    // The result is dropped; the call is made so that the form's view is there before a test fills
    // in the fields.
    form->view();
    return form;
  }
  // Types the account and password and presses "登录"; answers the verify screen the microblog
  // pushes over the form (nothing when it never comes).
  KXLoginVerifyCodeViewController* signInUntilTheMicroblogAsks(KXLoginViewController& form) {
    form.textFieldAccount()->setText("10001");
    form.textFieldPassword()->setText("secret");
    form.handleLoginButton();
    // The screen counts as ready once it is on top, has its picture and has stopped its activity
    // indicator. The cast gives null while another controller is on top, which just keeps the loop
    // waiting.
    const bool shown = loop_.runUntil(
        [&] {
          auto* top = dynamic_cast<KXLoginVerifyCodeViewController*>(delegate_.navigation->topViewController());
          if (!top || !top->codeImage()) return false;
          top->view();
          return top->activityIndicator()->isHidden();
        },
        20.0);
    // The pointer does not own the screen, so it is good only as long as the form or the
    // navigation keeps it.
    return shown ? form.verifyCodeViewController() : nullptr;
  }
  // An unreadable picture gives "", so the callers' check for four characters fails with their own
  // message.
  static std::string codeOn(KXLoginVerifyCodeViewController& screen) {
    return testsupport::readVerifyPicture(screen.codeImageData()).value_or("");
  }
  // Matches by prefix, so "failed" also finds "failed 没有微博帐户 -100". The whole list is searched, so
  // an event from before the call ends the wait at once. False means 20 seconds passed without
  // one.
  bool waitForEvent(const std::string& prefix) {
    return loop_.runUntil(
        [&] {
          for (const auto& e : delegate_.events) {
            if (e.starts_with(prefix)) return true;
          }
          return false;
        },
        20.0);
  }

  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder folder_, cloud_;
  TestLoginServer login_;
  testsupport::HTTPTestServer http_;
  MapUserService mapUser_{cloud_.path()};
  bool microBlogAccounts_ = true;
  // The verdicts are tried in order: no microblog account, wrong password, verify code asked,
  // signed in. The password is compared through keys, one made from the received MD5 and one from
  // "secret". A uin or MD5 that yields no key counts as a wrong password, so a code is asked for
  // only when the password is right.
  MicroBlogGateway gateway_{kLicence, kSealingKey, [this](uint32_t uin, const std::string& md5) {
                              if (!microBlogAccounts_) return MicroBlogGateway::Account::Unknown;
                              const auto key = loginservice::LoginAccounts::passwordKeyForMd5(uin, md5);
                              if (!key || key != loginservice::LoginAccounts::passwordKeyFor(uin, "secret")) {
                                return MicroBlogGateway::Account::WrongPassword;
                              }
                              return asksVerifyCode_ ? MicroBlogGateway::Account::AsksVerifyCode
                                                     : MicroBlogGateway::Account::SignedIn;
                            }};
  // Declared after the gateway whose callback reads it, which works because the callback runs only
  // when a request comes in.
  bool asksVerifyCode_ = false;
  int postRequests_ = 0;
  int apiRequests_ = 0;
  std::shared_ptr<TestSecretStore> store_ = std::make_shared<TestSecretStore>();
  std::shared_ptr<KXLoginManager> account_;
  std::shared_ptr<KXMicroBlogManager> microBlog_;
  RecordingMicroBlogDelegate delegate_;
  // This is the process-wide main loop, not one of the fixture's own, hence the draining in
  // TearDown.
  platform::RunLoop& loop_ = platform::RunLoop::main();
};

TEST_F(KXMicroBlogManagerTest, ASignedOutUserSignsInFirstAndThePostArrivesWithItsPicture) {
  // Nobody is signed in, so the post has to be held by the manager until the form below has done
  // its work.
  microBlog_->doSendMicoBlog("合肥市长江中路 http://127.0.0.1:9/s/ab", picture());
  loop_.runUntilIdle();
  // Nobody can sign in by themselves: the login form comes, on the composer's navigation.
  auto* form = dynamic_cast<KXLoginViewController*>(delegate_.navigation->topViewController());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(gateway_.posts().empty());

  form->view();
  form->textFieldAccount()->setText("10001");
  form->textFieldPassword()->setText("secret");
  form->handleLoginButton();
  // The post is not sent again by the test: "finished" can only come from the one held since
  // before the sign-in.
  ASSERT_TRUE(waitForEvent("finished")) << ::testing::PrintToString(delegate_.events);
  const auto posts = gateway_.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].uin, 10001u);
  EXPECT_EQ(posts[0].content, "合肥市长江中路 http://127.0.0.1:9/s/ab");
  const auto image = platform::Image::fromData(posts[0].picture);
  ASSERT_TRUE(image) << "the picture arrives as a JPEG";
  EXPECT_EQ(image->pixelWidth(), 40);
  // One upload request means that nothing was tried before there was a session.
  EXPECT_EQ(postRequests_, 1);

  // The session is kept with the account, so a later launch posts without signing in again.
  auto file = platform::readFile(folder_.path() / KXLoginManager::kArchiveFile);
  ASSERT_TRUE(file.ok());
  auto reloaded = std::make_shared<KXMicroBlogManager>(account_);
  // The new manager has to be registered before the account is created again, because creating the
  // account reads the archive and fills whichever session is registered then.
  KXLoginManager::setMicroBlogSession(reloaded);
  auto again = KXLoginManager::create(folder_.path().string(), store_);
  EXPECT_EQ(reloaded->sid(), microBlog_->sid());
  // Two missing sids would also compare equal, so the presence is checked as well.
  EXPECT_TRUE(reloaded->sid());
}

TEST_F(KXMicroBlogManagerTest, AnExpiredSessionSignsInAgainAndPostsOnce) {
  signIn();
  // An expired session is made by loading one the gateway never issued. The archive holds two
  // strings, first sid and then ksid, and is reopened from its bytes for reading.
  NSDataArchive stale;
  stale.writeString("stale-sid");
  stale.writeString("stale-ksid");
  NSDataArchive reading(stale.data());
  microBlog_->loadFromArchive(reading);
  microBlog_->doSendMicoBlog("再来一次", nullptr);
  ASSERT_TRUE(waitForEvent("finished")) << ::testing::PrintToString(delegate_.events);
  EXPECT_EQ(postRequests_, 2) << "the refused post and the one after the new sign-in";
  const auto posts = gateway_.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(posts[0].picture.empty());
  EXPECT_NE(microBlog_->sid(), std::optional<std::string>("stale-sid"));
  // The refusal of the first upload is handled inside the manager, so the composer must not hear
  // of it.
  for (const auto& e : delegate_.events) EXPECT_FALSE(e.starts_with("failed")) << e;
}

TEST_F(KXMicroBlogManagerTest, AUserWithoutAMicroblogAccountIsToldSoAndNotSentToTheLoginForm) {
  // Set before signing in, so that the gateway already gives its "unknown account" verdict to any
  // microblog sign-in from then on.
  microBlogAccounts_ = false;
  signIn();
  microBlog_->doSendMicoBlog("x", nullptr);
  ASSERT_TRUE(waitForEvent("failed")) << ::testing::PrintToString(delegate_.events);
  EXPECT_EQ(delegate_.events.back(), "failed 没有微博帐户 -100");
  // Drains the loop first, so that a login form pushed late would show up in the count below.
  loop_.runUntilIdle();
  EXPECT_EQ(delegate_.navigation->viewControllers().size(), 1u);
  EXPECT_TRUE(gateway_.posts().empty());
}

TEST_F(KXMicroBlogManagerTest, TheMicroblogsVerifyPictureIsAnsweredOnTheLoginFormAndThePostFollows) {
  asksVerifyCode_ = true;
  microBlog_->doSendMicoBlog("验证之后再发", nullptr);
  loop_.runUntilIdle();
  // The shared pointer keeps the form alive after the navigation has dropped it, since the test
  // still asks it at the end whether the sign-in finished.
  auto form = std::static_pointer_cast<KXLoginViewController>(delegate_.navigation->viewControllers().back());
  ASSERT_TRUE(form);
  form->view();
  KXLoginVerifyCodeViewController* screen = signInUntilTheMicroblogAsks(*form);
  ASSERT_NE(screen, nullptr) << "the microblog's picture comes over the form";
  EXPECT_NE(account_->stateLogin(), 0) << "the answers go to the microblog, not the SDK";
  const std::string firstCode = codeOn(*screen);
  ASSERT_EQ(firstCode.size(), 4u) << "the picture shows the gateway's code";
  EXPECT_EQ(screen->codeImage()->pixelWidth(), 85);
  EXPECT_FALSE(microBlog_->sid());

  // "换一张" sends the sign-in again; the first picture's code no longer counts.
  const int signIns = apiRequests_;
  const std::string firstKey = microBlog_->verifyKey();
  screen->handleExchangeButton();
  // Both conditions are needed: the changed key shows that the new challenge has arrived, and the
  // hidden indicator that the screen has finished loading it.
  ASSERT_TRUE(loop_.runUntil([&] { return microBlog_->verifyKey() != firstKey && screen->activityIndicator()->isHidden(); },
                             20.0));
  EXPECT_EQ(apiRequests_, signIns + 1);
  EXPECT_EQ(form->verifyCodeViewController(), screen) << "the same screen shows the new picture";
  // The code is read again because the exchange made the first one useless.
  const std::string code = codeOn(*screen);
  ASSERT_EQ(code.size(), 4u);

  screen->inputField()->setText(code);
  screen->handleOKButton();
  ASSERT_TRUE(waitForEvent("finished")) << ::testing::PrintToString(delegate_.events);
  EXPECT_TRUE(form->isLoginFinished());
  EXPECT_EQ(delegate_.navigation->viewControllers().size(), 1u) << "the verify screen and the form are gone";
  EXPECT_TRUE(account_->isKXLogined());
  EXPECT_TRUE(microBlog_->sid());
  const auto posts = gateway_.posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].content, "验证之后再发");
  // The waiting post went up once, after the code was accepted, and not once for each sign-in
  // attempt.
  EXPECT_EQ(postRequests_, 1);
}

TEST_F(KXMicroBlogManagerTest, AWrongMicroblogCodeSignsTheAccountOut) {
  asksVerifyCode_ = true;
  // The form is opened by itself, so no post is waiting and the outcome concerns the account
  // alone.
  auto form = openForm();
  KXLoginVerifyCodeViewController* screen = signInUntilTheMicroblogAsks(*form);
  ASSERT_NE(screen, nullptr);
  std::string wrong = codeOn(*screen);
  ASSERT_EQ(wrong.size(), 4u);
  // Changes only the last character, so the code keeps its length but is sure to differ: "4712"
  // becomes "4713" and "4719" becomes "4710".
  wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);
  screen->inputField()->setText(wrong);
  screen->handleOKButton();
  // The waiting view going away marks the end of the attempt. The loop is then drained so that the
  // verify screen's removal is done before the checks.
  ASSERT_TRUE(loop_.runUntil([&] { return form->waitingView()->isHidden(); }, 20.0));
  loop_.runUntilIdle();
  // The account password was right, yet a refused microblog code takes back the whole sign-in: the
  // uin returns to 0 and no sid is kept.
  EXPECT_FALSE(account_->isKXLogined());
  EXPECT_EQ(account_->uin(), 0u);
  EXPECT_FALSE(microBlog_->sid());
  EXPECT_FALSE(form->isLoginFinished());
  EXPECT_EQ(form->lastToast(), "验证码错误");
  EXPECT_EQ(form->verifyCodeViewController(), nullptr);
  EXPECT_EQ(delegate_.navigation->topViewController(), form.get()) << "the form stays for another try";
}

TEST_F(KXMicroBlogManagerTest, CancellingTheMicroblogsVerifySignsOutAndAMissingPictureIsSaid) {
  asksVerifyCode_ = true;
  auto form = openForm();
  KXLoginVerifyCodeViewController* screen = signInUntilTheMicroblogAsks(*form);
  ASSERT_NE(screen, nullptr);
  // Going back counts as giving up the sign-in, so the form must be on top again with no waiting
  // view and the account signed out.
  screen->handleBackButton();
  loop_.runUntilIdle();
  EXPECT_EQ(delegate_.navigation->topViewController(), form.get());
  EXPECT_EQ(form->verifyCodeViewController(), nullptr);
  EXPECT_TRUE(form->waitingView()->isHidden());
  EXPECT_FALSE(account_->isKXLogined());

  // A challenge that came without a picture: the screen still comes, and says so.
  auto bare = std::make_shared<KXMicroBlogManager>(account_);
  KXLoginManager::setMicroBlogSession(bare);
  // The notification is posted by hand in place of a gateway challenge. The manager just
  // registered has handled no reply, so it has no picture to give.
  platform::NotificationCenter::defaultCenter().post(GVMicroBlogVerifyViewNotification);
  loop_.runUntilIdle();
  ASSERT_NE(form->verifyCodeViewController(), nullptr);
  EXPECT_EQ(delegate_.navigation->topViewController(), form->verifyCodeViewController());
  EXPECT_EQ(form->verifyCodeViewController()->lastToast(), "验证码获取失败");
  EXPECT_FALSE(form->verifyCodeViewController()->codeImage());
}

TEST_F(KXMicroBlogManagerTest, AMicroblogGatewayOutOfReachDoesNotKeepTheAccountFromSigningIn) {
  std::string closed;
  {
    // A server is started only to obtain an address and is gone at the end of the block, so the
    // port was real but nobody answers on it.
    testsupport::HTTPTestServer gone;
    closed = gone.url("/");
  }
  const struct {
    const char* what;
    std::string address;
  } cases[] = {
      {"nothing listens", closed},
      {"the server does not know the gateway's path", http_.url("/elsewhere/")},
  };
  for (const auto& c : cases) {
    // Only the API address changes from case to case; the map user server stays reachable, so the
    // account itself can still sign in fully.
    platform::Settings::shared().setOverrideForTesting(std::string(kMicroBlogApiServerAddressSetting), c.address);
    const int signIns = apiRequests_;
    auto form = openForm();
    form->textFieldAccount()->setText("10001");
    form->textFieldPassword()->setText("secret");
    form->handleLoginButton();
    ASSERT_TRUE(loop_.runUntil([&] { return form->isLoginFinished(); }, 20.0)) << c.what << ": " << form->lastToast();
    EXPECT_TRUE(account_->isRIZarServerLogined()) << c.what;
    EXPECT_FALSE(microBlog_->sid()) << c.what;
    // The closed port never reaches this server. The second address does, but its path is
    // "elsewhere/g/api" rather than "g/api", so it gets the not-found answer and the counter
    // stays.
    EXPECT_EQ(apiRequests_, signIns) << c.what << ": the gateway itself was never reached";
    // Lets the finished form's remaining work run before the next case opens its own.
    loop_.runUntilIdle();
  }
}

// Replies made by hand for the sign-in step (request id 1).
Data reply(int32_t requestId, int32_t iRet, std::optional<int32_t> ret, std::map<std::string, std::string> strings = {},
           const char* key = kSealingKey) {
  microblog::Packet packet;
  packet.requestId = requestId;
  packet.funcName = "login";
  // The gateway's own verdict travels in the open part, while the service's result goes in the
  // sealed one. Without a ret the sealed part says nothing about the sign-in, as in the replies
  // where iRet already refuses.
  packet.open.put("iRet", int(iRet));
  if (ret) packet.sealed.put("ret", int(*ret));
  for (const auto& [name, value] : strings) packet.sealed.put(name, value);
  // The key is unwrapped without a check, so a caller must pass one that sealingKey accepts; both
  // used here have 16 characters.
  return microblog::encodePacket(packet, *microblog::sealingKey(key));
}

TEST_F(KXMicroBlogManagerTest, SignInRepliesGiveTheirResultsAndMessages) {
  // The result is the return value, the message is expected in the error's domain and the code in
  // its code. A refusal in iRet always returns -4 and keeps the verdict in the code: iRet 7 gives
  // -4 and 7. With iRet 0 the sealed ret is used for both, so ret -7 gives -7 and -7.
  const struct {
    const char* what;
    Data bytes;
    int result;
    std::string message;
    int64_t code;
  } cases[] = {
      {"an earlier request's id", reply(3, 0, 0), -4, "Unmatch requestId!", -4},
      {"session expired", reply(1, 1, std::nullopt), -4, "sid过期", 1},
      {"no microblog", reply(1, 2, std::nullopt), -4, "未开通微博帐号", 2},
      {"another gateway verdict", reply(1, 7, std::nullopt), -4, "其他错误", 7},
      {"no microblog account", reply(1, 0, -100), -100, "没有微博帐户", -100},
      {"the service's own error", reply(1, 0, -7, {{"errorstring", "密码错误"}}), -7, "密码错误", -7},
      {"not a packet", Data(12, 0x01), -1001, "throw exception", -1001},
      {"sealed with another key", reply(1, 0, 0, {}, "0123456789abcdef"), -1001, "throw exception", -1001},
  };
  std::string url;
  Data body;
  for (const auto& c : cases) {
    // A request is built before each reply, as in a real sign-in. The reply must carry that
    // request's id, which is why id 3 is turned away even though its verdicts are all 0.
    ASSERT_TRUE(microBlog_->getBlogLoginData(10001, "md5", url, body));
    Error error;
    EXPECT_EQ(microBlog_->handleLoginData(c.bytes, &error), c.result) << c.what;
    EXPECT_EQ(error.domain, c.message) << c.what;
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_FALSE(microBlog_->sid()) << c.what;
  }
  ASSERT_TRUE(microBlog_->getBlogLoginData(10001, "md5", url, body));
  EXPECT_EQ(url, http_.url("/g/api"));
  // The error starts with a marker text, so the check after the last reply shows that neither the
  // verify challenge nor the success wrote to it.
  Error none{"untouched", 0, "", {}};
  // 101 is not a failure: it asks for a verify code, and the key sent with it is kept for the next
  // sign-in.
  EXPECT_EQ(microBlog_->handleLoginData(reply(1, 0, 101, {{"verifyKey", "k-1"}}), &none), 101);
  EXPECT_EQ(microBlog_->verifyKey(), "k-1");
  EXPECT_EQ(microBlog_->handleLoginData(reply(1, 0, 0, {{"sid", "s"}, {"ksid", "k"}}), &none), 0);
  EXPECT_EQ(none.domain, "untouched");
  EXPECT_EQ(microBlog_->sid(), std::optional<std::string>("s"));
}

// Empty strings stand for "no session" in the archive. They load as missing values, and missing
// values are saved as two empty strings again, so the bytes come out the same and the two-string
// layout holds with or without a session.
TEST_F(KXMicroBlogManagerTest, AnArchiveWithEmptyStringsHoldsNoSession) {
  NSDataArchive written;
  written.writeString("");
  written.writeString("");
  NSDataArchive reading(written.data());
  microBlog_->loadFromArchive(reading);
  EXPECT_FALSE(microBlog_->sid());
  EXPECT_FALSE(microBlog_->ksid());
  NSDataArchive saved;
  microBlog_->saveToArchive(saved);
  EXPECT_EQ(saved.data(), written.data());
}

}  // namespace
