// The login manager against the local login server and the map user server on 127.0.0.1: the
// whole sign-in chain, refusals, the stored sign-in without password, and what reaches the disk.
#include "account/login/kx_login_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/ns_data_archive.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/security/digest.hpp"
#include "service/map_user_service.hpp"
#include "service/service_request.hpp"
#include "tests/loginsdk/login_test_support.hpp"

namespace {

using namespace logintest;
using platform::Data;
using platform::Error;

// Joins two servers so a sign-in can run end to end: login_ issues tickets, and the map user
// service behind http_ asks login_'s handler who holds one. Callbacks become strings in events_,
// which tests wait on by running loop_ until the count grows.
class KXLoginManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pointSettingsAt(login_.server.port());
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
    platform::Settings::shared().setOverrideForTesting(std::string(kMapUserServerSetting), http_.url("/"));
    mapUser_.setBaseAddress(http_.url("/"));
    // The map user service cannot judge a ticket itself, so the question goes to the login server
    // that issues them. An unknown ticket gives nullopt, which leads to a refused session.
    mapUser_.setTicketVerifier([this](const std::vector<uint8_t>& st, uint32_t appid)
                                   -> std::optional<MapUserService::TicketHolder> {
      const auto holder = login_.handler->serviceTicketHolder(st, appid);
      if (!holder) return std::nullopt;
      return MapUserService::TicketHolder{holder->uin, holder->nick};
    });
    http_.setHandler([this](const testsupport::RecordedHTTPRequest& request) {
      const auto parsed = ServiceRequest::parse(request.target);
      // Preset to "not found", so a request that does not parse, or that neither branch claims,
      // still gets a definite answer.
      ServiceAnswer answer = ServiceAnswer::notFound("?");
      if (parsed && MapUserService::handles(*parsed)) {
        // The time is read from the fixture on each request, so a test that moves nowMilliseconds_
        // changes what the service sees from the next request on.
        answer = mapUser_.answerPost(*parsed, std::vector<uint8_t>(request.body.begin(), request.body.end()),
                                     nowMilliseconds_);
      } else if (parsed && MapUserService::handlesPath(parsed->path)) {
        answer = mapUser_.answerFace(*parsed);
      }
      testsupport::HTTPTestResponse response;
      response.status = answer.status;
      response.body.assign(answer.body.begin(), answer.body.end());
      return response;
    });
  }
  void TearDown() override {
    // The manager goes first, then the loop is drained, so work already queued runs while the
    // fixture's members still exist. Only then are the settings cleared, so nothing queued runs
    // without them.
    manager_.reset();
    loop_.runUntilIdle();
    clearSettings();
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
  }
  std::shared_ptr<KXLoginManager> makeManager() {
    auto manager = KXLoginManager::create(folder_.path().string(), store_);
    manager->setCallBack([this](const Data* data, const Error* error) {
      // An error wins over data and is recorded as domain and code, such as "KXLoginError 201".
      // Without an error, a non-null data pointer gives "data" and a null one gives "tickets".
      events_.push_back(error ? error->domain + " " + std::to_string(error->code) : data ? "data" : "tickets");
      return 0;
    });
    return manager;
  }
  // Signs in with the password and opens the session, as the login form drives it.
  void signIn(KXLoginManager& manager, const std::string& password) {
    ASSERT_TRUE(manager.login(10001, password, true));
    // Expects events_ to be empty on entry, otherwise this wait ends at once on an old event.
    // After a full sign-in two events are recorded, so callers wait for the third.
    ASSERT_TRUE(loop_.runUntil([&] { return !events_.empty(); }, 20.0));
    ASSERT_EQ(events_.back(), "tickets");
    manager.loginMapServer();
    ASSERT_TRUE(loop_.runUntil([&] { return events_.size() >= 2; }, 20.0));
    ASSERT_EQ(events_.back(), "data");
  }
  // Every byte under the sandbox and the test's folder, and every secret stored.
  std::string everythingKept() {
    std::string all;
    for (const auto& root : {platform::Sandbox::root(), folder_.path()}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // A file that cannot be read adds nothing to the result. The contents are joined without
        // separators, which cannot hide a match inside any one file.
        auto bytes = platform::readFile(entry.path());
        if (bytes.ok()) all.append(bytes->begin(), bytes->end());
      }
    }
    for (const auto& [name, bytes] : store_->items) all.append(bytes.begin(), bytes.end());
    return all;
  }

  testsupport::TemporarySandbox sandbox_;
  testsupport::TemporaryFolder folder_, cloud_;
  TestLoginServer login_;
  testsupport::HTTPTestServer http_;
  // Must stay below cloud_: members are initialised in declaration order, and this one takes
  // cloud_'s path.
  MapUserService mapUser_{cloud_.path()};
  // The service's clock, in milliseconds. It starts at the current whole second and stands still
  // unless a test adds to it.
  int64_t nowMilliseconds_ = static_cast<int64_t>(std::time(nullptr)) * 1000;
  std::shared_ptr<TestSecretStore> store_ = std::make_shared<TestSecretStore>();
  std::shared_ptr<KXLoginManager> manager_;
  std::vector<std::string> events_;
  platform::RunLoop& loop_ = platform::RunLoop::main();
};

TEST_F(KXLoginManagerTest, SignInOpensTheSessionAndThePasswordReachesNoFile) {
  manager_ = makeManager();
  const std::string password = "secret";
  signIn(*manager_, password);
  EXPECT_EQ(manager_->stateLogin(), 6);
  EXPECT_TRUE(manager_->isKXLogined());
  EXPECT_TRUE(manager_->isRIZarServerLogined());
  EXPECT_EQ(manager_->userID(), "u10001");
  EXPECT_EQ(manager_->displayName(), "nick of alice(10001)");
  ASSERT_TRUE(manager_->faceImage());
  EXPECT_EQ(manager_->faceImage()->pixelWidth(), 60);
  ASSERT_TRUE(manager_->pwdMd5());
  EXPECT_EQ(*manager_->pwdMd5(), "5eb65d433a752f20d1da4eb86c784c8a");  // MD5 of "secret"
  // Written before the search below, so that the archive and the stored secrets are among the
  // bytes searched.
  manager_->save();

  // Neither the password nor its MD5 (which signs in as well as the password) is kept anywhere.
  const std::string kept = everythingKept();
  EXPECT_EQ(kept.find(password), std::string::npos);
  EXPECT_EQ(kept.find(*manager_->pwdMd5()), std::string::npos);
  // The raw 16-byte digest is a different byte sequence from its 32 hex characters, so it needs a
  // search of its own.
  const auto md5 = platform::md5Digest(std::span(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
  EXPECT_EQ(kept.find(std::string(md5.begin(), md5.end())), std::string::npos);
  // The sealed ticket is in the secret store, and "user.dat" keeps its field empty.
  EXPECT_FALSE(store_->items.empty());
  auto file = platform::readFile(folder_ / KXLoginManager::kArchiveFile);
  ASSERT_TRUE(file.ok());
  NSDataArchive archive(*file);
  // Steps over the four magic bytes. The archive is read strictly in sequence, so each field must
  // be consumed to reach the next: here the account, then the ticket field.
  for (int i = 0; i < 4; ++i) archive.readUChar();
  EXPECT_EQ(archive.readString(), "10001");
  EXPECT_EQ(archive.readData(), Data());
}

TEST_F(KXLoginManagerTest, AStoredSignInWorksWithoutThePasswordAndLogoutForgetsIt) {
  manager_ = makeManager();
  signIn(*manager_, "secret");
  manager_->save();
  // Drops everything held in memory, so the next manager can learn the account and ticket only
  // from the folder and store_.
  manager_.reset();
  loop_.runUntilIdle();

  // A later launch: the account and the sealed ticket come back; no password is typed.
  manager_ = makeManager();
  EXPECT_EQ(manager_->uin(), 10001u);
  EXPECT_FALSE(manager_->isKXLogined());
  ASSERT_TRUE(manager_->canAutoLogin());
  // Tells three states apart: not called yet, called with false, and called with true.
  std::optional<bool> finished;
  manager_->autoLoginWithCompletion([&](bool ok) { finished = ok; });
  ASSERT_TRUE(loop_.runUntil([&] { return finished.has_value(); }, 20.0));
  EXPECT_TRUE(*finished);
  EXPECT_TRUE(manager_->isKXLogined());

  manager_->logout();
  EXPECT_TRUE(store_->items.find({KXLoginManager::kPasswordTicketItem, ""}) == store_->items.end());
  // No save() comes between logout() and this read, so logout() itself must have rewritten the
  // file.
  auto file = platform::readFile(folder_ / KXLoginManager::kArchiveFile);
  ASSERT_TRUE(file.ok());
  NSDataArchive archive(*file);
  for (int i = 0; i < 4; ++i) archive.readUChar();
  EXPECT_EQ(archive.readString(), "0");
  EXPECT_EQ(archive.readData(), Data());
  EXPECT_EQ(archive.readString(), "");  // no name
  // Reads past a data field and two strings whose values are not checked here, to reach the number
  // that ends the archive.
  archive.readData();
  archive.readString();
  archive.readString();
  EXPECT_EQ(archive.readUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(manager_->displayName(), "未登录");
  manager_ = makeManager();
  finished.reset();
  EXPECT_FALSE(manager_->canAutoLogin());
  manager_->autoLoginWithCompletion([&](bool ok) { finished = ok; });
  EXPECT_FALSE(finished.has_value());  // called later, on the main queue
  loop_.runUntilIdle();
  EXPECT_EQ(finished, false);
}

TEST_F(KXLoginManagerTest, RefusalsReachTheCallbackWithTheirErrors) {
  manager_ = makeManager();
  // A wrong password: the SDK's refusal, with the server's text kept for the form's toast.
  ASSERT_TRUE(manager_->login(10001, std::string("wrong"), true));
  ASSERT_TRUE(loop_.runUntil([&] { return !events_.empty(); }, 20.0));
  EXPECT_EQ(events_.back(), "KXLoginError 201");
  EXPECT_FALSE(manager_->kxLoginErrorText().empty());
  EXPECT_FALSE(manager_->isKXLogined());
  EXPECT_FALSE(manager_->pwdMd5());

  // A ticket the login server never issued: the map user server opens no session.
  manager_->setUin(10001);
  // Bypasses login() with 64 made-up bytes. The login handler finds no holder for them, so the
  // ticket verifier returns nullopt.
  manager_->setStData(Data(64, 0x5a));
  manager_->loginMapServer();
  ASSERT_TRUE(loop_.runUntil([&] { return events_.size() >= 2; }, 20.0));
  EXPECT_EQ(events_.back(), "StaLogin_Map error -1000");
  EXPECT_FALSE(manager_->isRIZarServerLogined());

  // A session answer for another account (replayed from elsewhere) opens nothing either.
  testsupport::HTTPTestServer replay;
  replay.setHandler([](const testsupport::RecordedHTTPRequest&) {
    testsupport::HTTPTestResponse response;
    // A complete session answer, but for account 10003 while the manager is set to 10001. That
    // mismatch has to be enough to reject it, and none of its fields may be kept.
    response.body = R"({"detail":{"uin":"10003","nick":"carol","face":"","session_id":"s","user_id":"u10003"}})";
    return response;
  });
  platform::Settings::shared().setOverrideForTesting(std::string(kMapUserServerSetting), replay.url("/"));
  manager_->loginMapServer();
  ASSERT_TRUE(loop_.runUntil([&] { return events_.size() >= 3; }, 20.0));
  EXPECT_EQ(events_.back(), "StaLogin_Map error -1000");
  EXPECT_FALSE(manager_->isRIZarServerLogined());
  EXPECT_TRUE(manager_->fullName().empty());
}

TEST_F(KXLoginManagerTest, AnExpiredSessionFailsTheRequestAndIsForgotten) {
  manager_ = makeManager();
  signIn(*manager_, "secret");
  manager_->setStaNetRequest(2);
  // Moves the service's clock one second past the session lifetime instead of waiting. The session
  // was opened under the earlier time, so the next request finds it expired.
  nowMilliseconds_ += (MapUserService::kSessionLifetimeSeconds + 1) * 1000;
  manager_->idListFromKXCloud();
  ASSERT_TRUE(loop_.runUntil([&] { return events_.size() >= 3; }, 20.0));
  EXPECT_EQ(events_.back(), "KXLoginError -1000");
  EXPECT_FALSE(manager_->isRIZarServerLogined());
}

// The microblog's verify code goes out a second after it was typed; one typed again before then
// replaces it, and a cancelled sign-in sends none.
TEST_F(KXLoginManagerTest, TheMicroBlogVerifyCodeGoesOutOnceASecondLater) {
  struct CodeRecorder : KXMicroBlogSession {
    bool getBlogLoginData(uint32_t, const std::string&, std::string&, Data&) override { return false; }
    bool getSendVerifyData(uint32_t, const std::string& text, std::string& url, Data& body) override {
      sent.push_back(text);
      url = address;
      body = Data{'v'};
      return true;
    }
    int handleLoginData(const Data&, Error*) override { return 101; }
    const Data& dataVerifyByte() const override { return none; }
    void loadFromArchive(NSDataArchive&) override {}
    void saveToArchive(NSDataArchive&) const override {}
    void logout() override {}
    bool isMicroBlogLogining() const override { return false; }
    void setIsMicroBlogLogining(bool) override {}
    std::vector<std::string> sent;
    std::string address;
    // dataVerifyByte() returns a reference, so the empty value must live as long as the recorder.
    Data none;
  };
  auto microBlog = std::make_shared<CodeRecorder>();
  microBlog->address = http_.url("/microblog");
  // Set on the class rather than on one manager, so it would outlive this test; the last line sets
  // it back to null for the tests that follow.
  KXLoginManager::setMicroBlogSession(microBlog);
  manager_ = makeManager();
  const auto started = std::chrono::steady_clock::now();
  manager_->sendMicroBlogVerifyCode("1111");
  manager_->sendMicroBlogVerifyCode("2222");
  EXPECT_TRUE(microBlog->sent.empty()) << "nothing goes out at once";
  EXPECT_TRUE(loop_.runUntil([&] { return !microBlog->sent.empty(); }, 5.0));
  // Measured from before the first call, with 50 ms of slack below the full second for timer
  // precision.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(950));
  EXPECT_EQ(microBlog->sent, std::vector<std::string>{"2222"}) << "only the last code, once";
  EXPECT_EQ(manager_->stateLogin(), 4);

  manager_->sendMicroBlogVerifyCode("3333");
  manager_->cancelRequest();
  // Cancelling drops the waiting code but does not block later ones: this code still goes out
  // after its own delay.
  manager_->sendMicroBlogVerifyCode("4444");
  EXPECT_TRUE(loop_.runUntil([&] { return microBlog->sent.size() > 1; }, 5.0));
  EXPECT_EQ(microBlog->sent, (std::vector<std::string>{"2222", "4444"})) << "the cancelled code never went out";
  KXLoginManager::setMicroBlogSession(nullptr);
}

TEST(KXLoginManagerArchiveTest, ShortOrForeignArchivesLeaveTheManagerEmpty) {
  testsupport::TemporaryFolder folder;
  auto store = std::make_shared<TestSecretStore>();
  // Built by hand in the order the manager reads: magic, account, an empty ticket, name, data, two
  // strings and the kx type.
  NSDataArchive good;
  // Written byte by byte rather than with writeString, because the magic is read back as four
  // single bytes.
  for (char c : std::string("DRVA")) good.writeUChar(static_cast<uint8_t>(c));
  good.writeString("10001");
  good.writeData({});
  good.writeString("alice");
  good.writeData({});
  good.writeString("");
  good.writeString("");
  good.writeUInt(1);
  struct Case {
    const char* name;
    Data bytes;
    uint64_t uin;
  };
  Data foreign = good.data();
  foreign[0] = 'X';
  // The 15-byte case keeps the valid magic plus 11 more bytes, so it passes the first check and
  // then runs out of fields. The account must then be 0, not a partly loaded state.
  for (const Case& c : {Case{"whole", good.data(), 10001}, Case{"15 bytes", Data(good.data().begin(), good.data().begin() + 15), 0},
                        Case{"another magic", foreign, 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::writeFileAtomically(folder / KXLoginManager::kArchiveFile, c.bytes).ok());
    // The archive is loaded during create(), so the fields can be checked straight away. Each
    // round overwrites the same file and starts a new manager.
    auto manager = KXLoginManager::create(folder.path().string(), store);
    EXPECT_EQ(manager->uin(), c.uin);
    EXPECT_EQ(manager->kxType(), c.uin ? 1u : KXLoginManager::kUnknownKxType);
  }
}

TEST(KXLoginManagerVersionTest, TheSdkGetsFourParts) {
  // Missing parts are filled with zeros up to four, so two parts gain ".0.0" and three gain ".0".
  EXPECT_EQ(KXLoginManager::sdkVersion("4.2"), "4.2.0.0");
  EXPECT_EQ(KXLoginManager::sdkVersion("4.2.1"), "4.2.1.0");
  // Parts after the fourth are cut off, here the "9".
  EXPECT_EQ(KXLoginManager::sdkVersion("4.2.1.7.9"), "4.2.1.7");
  // A version without any dot is returned unchanged, not padded.
  EXPECT_EQ(KXLoginManager::sdkVersion("4"), "4");
}

}  // namespace
