/*
 * Covers the rules that the login facade applies on its own side: how it reads version texts,
 * shortens a ksid to a device id, sorts accounts into names and numbers, and refuses calls. The
 * first two are static and need no object. The others run on a facade with no login server, where
 * a started login stays pending, so the busy state can be examined at leisure.
 */
#include <gtest/gtest.h>

#include "loginsdk/quvok_sdk.hpp"
#include "tests/loginsdk/login_test_support.hpp"

namespace {

using loginsdk::QuvokSdk;
using namespace logintest;

TEST(FacadeRulesTest, AppVersionsReadAsDottedQuads) {
  struct Case {
    const char* text;
    uint32_t number;
  } cases[] = {{"4.0.0.0", 0x04000000}, {"1.2.3.4", 0x01020304}, {"4.300.0.0", 0xFFFFFFFF}, {"4.0", 0xFFFFFFFF}, {"", 0xFFFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(QuvokSdk::versionNumber(c.text), c.number) << c.text;
}

TEST(FacadeRulesTest, DeviceIdsAreTheFirstFifteenHexDigitsOfTheKsid) {
  // Fifteen digits are seven and a half bytes: the eighth byte, ef, gives only its "e", and the
  // ninth is not used.
  EXPECT_EQ(QuvokSdk::deviceIdFromKsid(loginsdk::Data{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xff}),
            "0123456789abcde");
  EXPECT_EQ(QuvokSdk::deviceIdFromKsid(loginsdk::Data{0xAB}), "ab") << "a short ksid gives what it has";
}

class FacadeWithoutServerTest : public ::testing::Test {
 protected:
  // The facade goes before the loop is drained, while the delegate and the sandbox it was using
  // still exist.
  void TearDown() override {
    sdk.reset();
    platform::RunLoop::main().runUntilIdle();
    clearSettings();
  }
  testsupport::TemporarySandbox sandbox;
  RecordingDelegate delegate;
  std::unique_ptr<QuvokSdk> sdk = std::make_unique<QuvokSdk>("4.0.0.0", 1, &delegate, std::make_shared<TestSecretStore>());
};

TEST_F(FacadeWithoutServerTest, AccountKindsFollowLengthAndDigits) {
  struct Case {
    const char* account;
    // A number account has at least five digits and lies below 3000000000; one letter among the
    // digits already makes it a name.
    bool name;
  } cases[] = {{"12345", false}, {"1234", true}, {"2999999999", false}, {"3000000000", true},
               {"12345678901", true}, {"alice", true}, {"12a45", true}};
  for (const auto& c : cases) EXPECT_EQ(sdk->isNameAccount(c.account), c.name) << c.account;
}

TEST_F(FacadeWithoutServerTest, ABusyProcessRefusesASecondAndResetEndsIt) {
  ASSERT_EQ(sdk->loginWithPasswd("10001", kMapAppid, password("x"), 0, 0), 0) << "parked behind the ping";
  EXPECT_EQ(sdk->loginWithPasswd("10001", kMapAppid, password("x"), 0, 0), loginsdk::QuvokSdkBusy);
  EXPECT_EQ(sdk->loginByExchangeSig("10001", 0, kMapAppid, 0), loginsdk::QuvokSdkBusy);
  EXPECT_TRUE(sdk->resetLoginProcess());
  EXPECT_EQ(sdk->loginProcessState(), QuvokSdk::None);
  // The reset is silent towards the delegate and leaves its trace in the login log instead, as an
  // entry whose `rst1` is "18". The loop accepts that entry at any position.
  const auto log = sdk->loginProcess().loginArray();
  bool endedWith18 = false;
  for (const auto& entry : log.asArray()) endedWith18 |= entry["rst1"].asString() == "18";
  EXPECT_TRUE(endedWith18);
  EXPECT_TRUE(delegate.events.empty());
}

TEST_F(FacadeWithoutServerTest, TooManyOtherAppidsAreRefused) {
  // Eleven further appids are over the limit, and the call is refused at once, before any login
  // process starts.
  EXPECT_EQ(sdk->loginWithPasswd("10001", kMapAppid, password("x"), 0, std::vector<uint32_t>(11, 5), 0),
            loginsdk::QuvokSdkCannotBuild);
}

}  // namespace
