// The facade against the local login server on 127.0.0.1: sign-in, auto sign-in with the sealed
// ticket, refusals, name accounts, verify pictures, redirects, retries and ticket exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "loginsdk/quvok_sdk.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"
#include "tests/loginsdk/login_test_support.hpp"
#include "tests/support/verify_picture_reader.hpp"

namespace {

using namespace logintest;
using loginsdk::QuvokSdk;

// Every test gets its own sandbox, server, secret store and delegate, but the run loop, the
// settings and the default sealing key belong to the whole process. SetUp and TearDown therefore
// reset those around each test, or one test's port or key would reach the next.
class LoginFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port is known by now because the server starts in the constructor of `primary`. It has
    // to be in the settings before a facade exists, since creation pings at once.
    pointSettingsAt(primary.server.port());
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
  }
  void TearDown() override {
    // The facade goes first because it reports to `delegate`. Draining the loop then lets work
    // already queued run while the fixture's members and the settings are still there.
    sdk.reset();
    loop.runUntilIdle();
    clearSettings();
    loginsdk::resetQuvokDefaultSealingKeyForTesting();
  }

  QuvokSdk& makeSdk() {
    // The new facade is built before the assignment destroys the old one. A test that imitates a
    // restart must reset `sdk` itself first, or both would live side by side for a moment.
    sdk = std::make_unique<QuvokSdk>("4.0.0.0", 1, &delegate, store);
    return *sdk;
  }
  // Creation pings at once; most tests start once that is over.
  QuvokSdk& makeSdkAfterPing() {
    makeSdk();
    // A ping result of 2 means an answer came, and 3 that every server failed, so a test without a
    // server must use makeSdk instead. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    EXPECT_TRUE(loop.runUntil([&] { return sdk->loginProcess().quvokProtocol().cPingRst() == 2; }, 10.0));
    loop.runUntilIdle();
    return *sdk;
  }
  // `count` is the total since `events` was last cleared, not the number still to come. A test
  // that never clears waits for 1, then 2, then 3; one that asks for a total already reached gets
  // true at once.
  bool waitForEvents(size_t count) {
    return loop.runUntil([&] { return delegate.events.size() >= count; }, 20.0);
  }

  // Declared first, so destroyed last: the folder is still there while the server, the store and
  // the facade are torn down.
  testsupport::TemporarySandbox sandbox;
  TestLoginServer primary;
  // The fixture shares ownership of the store, so its items outlive a facade and can be handed to
  // the next one.
  std::shared_ptr<TestSecretStore> store = std::make_shared<TestSecretStore>();
  RecordingDelegate delegate;
  std::unique_ptr<QuvokSdk> sdk;
  platform::RunLoop& loop = platform::RunLoop::main();
};

TEST_F(LoginFlowTest, SignInWaitsForTheStartUpPingThenReportsTicketsProfileAndSealedTicket) {
  QuvokSdk& facade = makeSdk();
  // A return of 0 says only that the login was accepted; its outcome comes later through the
  // delegate. The mask 0x1000 is what brings the SKEY: the same login with a mask of 0 reports the
  // ST alone.
  EXPECT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0x1000, loginsdk::QuvokLoginClearPasswordRemembered), 0);
  EXPECT_EQ(facade.loginProcessState(), QuvokSdk::WaitingForPing);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST,SKEY"}));
  EXPECT_EQ(delegate.profile.dwUserUin, 10001u);
  EXPECT_EQ(delegate.profile.sUserMainAccount, "alice");
  EXPECT_EQ(delegate.profile.sNickName, "nick of alice");
  ASSERT_TRUE(delegate.sealedTicket);
  // The login left an ST for kMapAppid, so no password is needed there. Appid 99 has no ticket,
  // and the same account must still give its password for it.
  EXPECT_FALSE(facade.isNeedLoginWithPasswd("10001", kMapAppid));
  EXPECT_TRUE(facade.isNeedLoginWithPasswd("10001", 99));
  EXPECT_EQ(facade.loginProcessState(), QuvokSdk::None);
  // The login was asked for before the ping had ended, yet the ping (0x811/0) reaches the server
  // first and the password login (0x810/1) follows.
  EXPECT_EQ(primary.handler->requests(), (std::vector<std::string>{"0x811/0", "0x810/1"}));
  // The ping's answer named no next server: the list records the one that answered.
  auto list = platform::readPropertyListFile(platform::Sandbox::documentsDirectory() / "ServerSetForWifi");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list.value()["PORT1"].asString(), std::to_string(primary.server.port()));
  EXPECT_GT(facade.serverTime(), 0u);

  // The login log goes up through the transport channel under the new ST.
  ASSERT_TRUE(loop.runUntil([&] { return !primary.handler->deliveries().empty(); }, 10.0));
  // Transport uploads are recorded apart from the login requests, so the log shows up here and not
  // in requests(). Its first two bytes, 00 01, open the log report, and a 16-bit length completes
  // the four-byte header.
  const auto delivery = primary.handler->deliveries().front();
  EXPECT_EQ(delivery.role, loginsdk::kQuvokLoginLogRole);
  EXPECT_EQ(delivery.uin, 10001u);
  ASSERT_GE(delivery.data.size(), 4u);
  EXPECT_EQ(delivery.data[0], 0x00);
  EXPECT_EQ(delivery.data[1], 0x01);
}

TEST_F(LoginFlowTest, AutoSignInWithTheSealedTicketAfterARestart) {
  makeSdkAfterPing().loginWithPasswd("10001", kMapAppid, password("secret"), 0, loginsdk::QuvokLoginClearPasswordRemembered);
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_TRUE(delegate.sealedTicket);
  // A copy, because the delegate replaces its sealed ticket at the next success, while the checks
  // below still need this one.
  const loginsdk::Data sealed = *delegate.sealedTicket;

  // A new process: the same secret store, nothing else.
  sdk.reset();
  // Forgets the sealing key held in memory, as a new process would. The old ticket can then be
  // opened only with what the secret store kept.
  loginsdk::resetQuvokDefaultSealingKeyForTesting();
  delegate.events.clear();
  QuvokSdk& again = makeSdkAfterPing();
  EXPECT_EQ(again.loginWithPasswd("10001", kMapAppid, sealed, 0, loginsdk::QuvokLoginSealedTicket), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST"}));
  EXPECT_TRUE(delegate.sealedTicket) << "a fresh sealed ticket comes back";

  loginsdk::Data tampered = sealed;
  // Flips one bit in the middle and leaves the length alone, so the refusal has to come from the
  // content. It is returned by the call itself and no delegate event is awaited.
  tampered[tampered.size() / 2] ^= 0x20;
  EXPECT_EQ(again.loginWithPasswd("10001", kMapAppid, tampered, 0, loginsdk::QuvokLoginSealedTicket),
            loginsdk::QuvokSdkBadSealedTicket);
  // The ticket is the intact one here and only the account differs, which shows that a sealed
  // ticket is bound to its account.
  EXPECT_EQ(again.loginWithPasswd("10002", kMapAppid, sealed, 0, loginsdk::QuvokLoginSealedTicket),
            loginsdk::QuvokSdkBadSealedTicket)
      << "a ticket of another account";
}

TEST_F(LoginFlowTest, OtherAppidsBringTheirOwnStTickets) {
  QuvokSdk& facade = makeSdkAfterPing();
  // The braces list further appids beside the main one. Their tickets arrive in the same answer,
  // with the main appid's ST first: 17, then 18 and 19.
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, {18, 19}, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST,ST,ST"}));
  std::vector<uint32_t> appids;
  // The recorded event holds ticket names only, and all three are called ST, so the appids have to
  // be read from the tickets.
  for (const auto& sig : delegate.tickets) appids.push_back(sig->dwAppid);
  EXPECT_EQ(appids, (std::vector<uint32_t>{17, 18, 19}));
  EXPECT_TRUE(facade.sdkSigDictionary().at("10001")->sigByAppid(19, "ST"));
}

TEST_F(LoginFlowTest, AKeychainThatRefusesWritesNeverStopsALogin) {
  // Set before the facade is built, so that writes during its creation and the ping are refused
  // too. Reads still work and simply find nothing.
  store->failWrites = true;
  QuvokSdk& facade = makeSdkAfterPing();
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, loginsdk::QuvokLoginClearPasswordRemembered), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST"}));
  ASSERT_TRUE(delegate.sealedTicket) << "sealed under the key kept in memory for this run";
  EXPECT_TRUE(store->items.empty());
  EXPECT_EQ(facade.configDictionary()["IMEI"].asString().size(), 15u) << "the device id of the new ksid";
  delegate.events.clear();
  // This works only because the sealing key in memory has not been reset since the ticket was
  // made. Clearing `events` leaves the delegate's ticket in place.
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, *delegate.sealedTicket, 0, loginsdk::QuvokLoginSealedTicket), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST"}));
}

TEST_F(LoginFlowTest, RefusalsReachTheDelegateWithTheServersText) {
  // Each expected event is the failure type, 16, followed by the server's text. The cases are a
  // wrong password, a locked account and a uin that testAccounts() does not contain.
  struct Case {
    std::string account, password, event;
  } cases[] = {
      {"10001", "wrong", "failed 16 密码错误，请重新输入"},
      {"10002", "secret", "failed 16 帐号已被冻结"},
      {"10009", "secret", "failed 16 帐号不存在"},
  };
  QuvokSdk& facade = makeSdkAfterPing();
  // One facade serves all cases, so each refusal must bring the state back to None; a login still
  // open would make the next call return Busy.
  for (const auto& c : cases) {
    delegate.events.clear();
    ASSERT_EQ(facade.loginWithPasswd(c.account, kMapAppid, password(c.password), 0, 0), 0) << c.account;
    ASSERT_TRUE(waitForEvents(1)) << c.account;
    EXPECT_EQ(delegate.events, (std::vector<std::string>{c.event}));
    EXPECT_EQ(facade.loginProcessState(), QuvokSdk::None);
  }
}

TEST_F(LoginFlowTest, NameAccountsAreLookedUpThenSignedIn) {
  QuvokSdk& facade = makeSdkAfterPing();
  ASSERT_EQ(facade.loginWithPasswd("alice", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST"}));
  EXPECT_EQ(facade.sdkNameDictionary().at("alice"), "10001");
  // The name costs one more request: 0x810/4 looks up its uin, and 0x810/1 then signs in with it.
  EXPECT_EQ(primary.handler->requests(), (std::vector<std::string>{"0x811/0", "0x810/4", "0x810/1"}));
  ASSERT_TRUE(facade.getBasicUserInfo("alice"));
  EXPECT_EQ(facade.getBasicUserInfo("alice")->dwUserUin, 10001u);
}

TEST_F(LoginFlowTest, VerifyPictureRoundUntilTheRightCode) {
  QuvokSdk& facade = makeSdkAfterPing();
  EXPECT_EQ(facade.checkPictureAndLogin("10003", "0000"), loginsdk::QuvokSdkBusy) << "no login waits for a code";
  ASSERT_EQ(facade.loginWithPasswd("10003", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events.back(), "picture");
  const auto first = testsupport::readVerifyPicture(delegate.picture);
  ASSERT_TRUE(first) << "the picture shows a code in the server's font";
  EXPECT_EQ(first->size(), loginservice::kVerifyCodeDigits);
  // A login that waits for a code blocks others, even for another account.
  EXPECT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, 0), loginsdk::QuvokSdkBusy);
  // The guess differs from the shown code in its first digit, so it can never be right by chance:
  // a code 9123 gets 0000, and 5123 gets 9999.
  const std::string wrong = (*first)[0] == '9' ? "0000" : "9999";
  ASSERT_EQ(facade.checkPictureAndLogin("10003", wrong), 0);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(delegate.events.back(), "picture");
  // A refresh draws another picture without an answer being given. The delegate keeps the last
  // picture only, so the code is read again afterwards.
  ASSERT_EQ(facade.refreshPictureData("10003"), 0);
  ASSERT_TRUE(waitForEvents(3));
  const auto latest = testsupport::readVerifyPicture(delegate.picture);
  ASSERT_TRUE(latest);
  ASSERT_EQ(facade.checkPictureAndLogin("10003", *latest), 0);
  ASSERT_TRUE(waitForEvents(4));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"picture", "picture", "picture", "success ST"}));
}

TEST_F(LoginFlowTest, VerifyCodesAreFreshForEachPictureAndWrongOnesAreBounded) {
  QuvokSdk& facade = makeSdkAfterPing();
  ASSERT_EQ(facade.loginWithPasswd("10003", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  std::vector<std::string> codes{*testsupport::readVerifyPicture(delegate.picture)};
  // The code of an earlier picture is no longer good once a new picture was drawn... unless the
  // new one happens to show the same digits, which the draw allows.
  size_t events = 1;
  // Gives one wrong answer fewer than the limit, each of which must still bring a new picture.
  // With a limit of 3 the loop would give answers 1 and 2, and the guess after it would be the
  // third, which ends the session.
  for (int wrong = 1; wrong < loginservice::LoginRequestHandler::kMaximumVerifyAnswers; ++wrong) {
    const std::string guess = codes.back()[0] == '9' ? "0000" : "9999";
    ASSERT_EQ(facade.checkPictureAndLogin("10003", guess), 0);
    ASSERT_TRUE(waitForEvents(++events));
    ASSERT_EQ(delegate.events.back(), "picture") << "wrong answer " << wrong;
    codes.push_back(*testsupport::readVerifyPicture(delegate.picture));
  }
  // Asks for only two different codes among all those drawn, since single repeats are allowed.
  EXPECT_GT(std::set<std::string>(codes.begin(), codes.end()).size(), 1u) << "codes are drawn afresh";
  // One more wrong answer ends the verify session: even the right code of the last picture is late.
  const std::string guess = codes.back()[0] == '9' ? "0000" : "9999";
  ASSERT_EQ(facade.checkPictureAndLogin("10003", guess), 0);
  ASSERT_TRUE(waitForEvents(++events));
  // rfind with position 0 tests for a prefix, so the failure's type and text are left open.
  EXPECT_EQ(delegate.events.back().rfind("failed", 0), 0u) << delegate.events.back();
}

TEST_F(LoginFlowTest, APingAnswerRedirectsTheNextLoginToTheNamedServer) {
  TestLoginServer next;
  // Has to be set before the facade is created, because the answer to its first ping carries the
  // redirect.
  primary.handler->setRedirect(loginservice::LoginRedirect{"127.0.0.1", next.server.port()});
  QuvokSdk& facade = makeSdkAfterPing();
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST"}));
  // Each server has its own handler, so the two lists show the split: the ping went to the first
  // server and the login to the second.
  EXPECT_EQ(primary.handler->requests(), (std::vector<std::string>{"0x811/0"}));
  EXPECT_EQ(next.handler->requests(), (std::vector<std::string>{"0x810/1"}));
  auto list = platform::readPropertyListFile(platform::Sandbox::documentsDirectory() / "ServerSetForWifi");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list.value()["IP1"].asString(), "127.0.0.1");
  EXPECT_EQ(list.value()["PORT1"].asString(), std::to_string(next.server.port()));
  EXPECT_FALSE(list.value().contains("IP2")) << "both servers share a host";
}

TEST_F(LoginFlowTest, ALoginWhoseConnectionDropsIsSentAgainOnTheNextServer) {
  QuvokSdk& facade = makeSdkAfterPing();
  // Armed after the ping is over, so that the one dropped connection is the login's.
  primary.server.dropNextConnections(1);
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"success ST"}));
  // An exchange is not retried (once the login log is up, so that its upload is not the one dropped).
  ASSERT_TRUE(loop.runUntil([&] { return !primary.handler->deliveries().empty(); }, 10.0));
  loop.runUntilIdle();
  EXPECT_EQ(primary.server.connectionCount(), 4u) << "the ping, the dropped login, its retry, the log upload";
  const auto requests = primary.handler->requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "0x810/1"), 1)
      << "the dropped login never reached the handler";
  delegate.events.clear();
  primary.server.dropNextConnections(1);
  ASSERT_EQ(facade.loginByExchangeSig("10001", 0, kMapAppid, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"failed 1 网络超时"}));
}

TEST_F(LoginFlowTest, ExchangeRenewsTicketsWithTheCachedTgt) {
  QuvokSdk& facade = makeSdkAfterPing();
  // An exchange is built from the TGT that an earlier login left behind. Without one the call
  // fails at once and nothing is awaited from the server.
  EXPECT_EQ(facade.loginByExchangeSig("10001", 0, kMapAppid, 0), loginsdk::QuvokSdkCannotBuild) << "no TGT yet";
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  // Copies the bytes, because the next success replaces the delegate's tickets. The comparison
  // below then proves that the exchange (0x810/5) brought a new ST and not the cached one.
  const loginsdk::Data firstSt = delegate.tickets.front()->sig;
  ASSERT_EQ(facade.loginByExchangeSig("10001", 0, kMapAppid, 0), 0);
  ASSERT_TRUE(waitForEvents(2));
  EXPECT_EQ(delegate.events.back(), "success ST");
  EXPECT_NE(delegate.tickets.front()->sig, firstSt);
  const auto requests = primary.handler->requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "0x810/5"), requests.end());
}

TEST_F(LoginFlowTest, NoServerAnsweringEndsInANetworkFailure) {
  // The settings keep the stopped server's port, so every attempt finds nobody there. makeSdk is
  // used since the ping cannot succeed.
  primary.server.stop();
  QuvokSdk& facade = makeSdk();
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(delegate.events.back(), "failed 1 网络超时");
  EXPECT_EQ(facade.loginProcess().quvokProtocol().cPingRst(), 3) << "the ping failed on every server";
  EXPECT_EQ(facade.loginProcessState(), QuvokSdk::None);
  // The account may or may not have an entry after the failure; both are fine as long as no ST is
  // in it. The count guards at(), which throws for a missing key.
  EXPECT_EQ(facade.sdkSigDictionary().count("10001") ? facade.sdkSigDictionary().at("10001")->sigByAppid(kMapAppid, "ST") : nullptr,
            nullptr);
}

}  // namespace

namespace {

// Writes the reply's bytes as text after "ok ", so a server reply of "ok" is recorded as "ok ok".
class TransferRecorder : public loginsdk::QuvokTranCallbackProtocol {
 public:
  void tranSuccessWithData(const loginsdk::Data& data) override { events.push_back("ok " + std::string(data.begin(), data.end())); }
  void tranFailed(int type, const std::optional<std::string>& message) override {
    events.push_back("failed " + std::to_string(type) + " " + message.value_or("(none)"));
  }
  std::vector<std::string> events;
};

TEST_F(LoginFlowTest, TransfersGoUnderTheAccountsStOneAtATime) {
  QuvokSdk& facade = makeSdkAfterPing();
  ASSERT_EQ(facade.loginWithPasswd("10001", kMapAppid, password("secret"), 0, 0), 0);
  ASSERT_TRUE(waitForEvents(1));
  // The login log travels over the same channel. Waiting for it keeps deliveries().back() for this
  // test's own data and keeps the dropped connections below from hitting the upload.
  ASSERT_TRUE(loop.runUntil([&] { return !primary.handler->deliveries().empty(); }, 10.0));
  loop.runUntilIdle();

  TransferRecorder recorder;
  loginsdk::QuvokTranSdk transfers(&facade, &recorder);
  const loginsdk::Data data = password("app data");
  // No ST for the account, no ST for the appid, and empty data: all three are refused by the
  // return value. The recorder hears nothing of them, as its single event further down confirms.
  EXPECT_EQ(transfers.sendToQuvokTran("10002", kMapAppid, 7, data), loginsdk::QuvokTranSdk::NoTicketOrConnection);
  EXPECT_EQ(transfers.sendToQuvokTran("10001", 99, 7, data), loginsdk::QuvokTranSdk::NoTicketOrConnection);
  EXPECT_EQ(transfers.sendToQuvokTran("10001", kMapAppid, 7, {}), loginsdk::QuvokTranSdk::BadRequest);
  ASSERT_EQ(transfers.sendToQuvokTran("10001", kMapAppid, 7, data), loginsdk::QuvokTranSdk::Started);
  // The loop has not run since the call above, so that transfer is still under way. The refused
  // one is neither queued nor reported.
  EXPECT_EQ(transfers.sendToQuvokTran("10001", kMapAppid, 7, data), loginsdk::QuvokTranSdk::Busy);
  ASSERT_TRUE(loop.runUntil([&] { return !recorder.events.empty(); }, 10.0));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"ok ok"}));
  EXPECT_EQ(primary.handler->deliveries().back().data, data);
  EXPECT_EQ(primary.handler->deliveries().back().role, 7u);

  // A broken connection is retried once; a second break is a network failure.
  primary.server.dropNextConnections(2);
  // The two drops use up the first try and its one retry. The failure carries no message, hence
  // "(none)".
  ASSERT_EQ(transfers.sendToQuvokTran("10001", kMapAppid, 7, data), loginsdk::QuvokTranSdk::Started);
  ASSERT_TRUE(loop.runUntil([&] { return recorder.events.size() == 2; }, 20.0));
  EXPECT_EQ(recorder.events.back(), "failed 1 (none)");
}

}  // namespace
