/*
 * Checks how the Pelory record judges the age of its tokens and session, and how it is saved,
 * loaded, migrated and reset. The fixture sets the clock before any record is built, and each test
 * writes its timestamps as now() minus an age. Records built on the same store_ share what was
 * saved, so a test writes through one object and reads through another to see the stored state.
 */
#include "share/pelory/gv_pelory_user_info.hpp"

#include <gtest/gtest.h>

#include <map>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/memory_secret_store.hpp"

using namespace platform;

namespace {

using MemoryStore = testsupport::MemorySecretStore;

class PeloryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user defaults are process-wide, so a "sessionID" left by one test could be migrated in
    // the next.
    UserDefaults::resetStandardForTesting();
    clock_->setWallTime(kTimeIntervalBetween1970And2001 + 1'000'000);
    Clock::setCurrent(clock_);
  }
  // The current clock is global too and is let go here, before the fixture's own clock_ is
  // destroyed.
  void TearDown() override { Clock::setCurrent(nullptr); }
  GVPeloryUserInfo signedIn() {
    GVPeloryUserInfo info(store_);
    info.accessToken = "at";
    info.openId = "oi";
    info.refreshToken = "rt";
    return info;
  }

  testsupport::TemporarySandbox sandbox_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

TEST_F(PeloryTest, TokensExpireAThousandSecondsBeforeTheirEndAndSessionsAfterTwentyThreeHours) {
  struct Case {
    int32_t lifetime;
    double age;
    int state;
  };
  // A lifetime of 7200 s ends, for this check, at 7200 - 1000 = 6200 s: age 6300 is past it, age
  // 6100 is not. A lifetime of 0 is not treated as already over; even an age of 1e7 s stays
  // Usable.
  for (const Case& c : {Case{7200, 6300, GVPeloryUserInfo::Expired}, Case{7200, 6100, GVPeloryUserInfo::Usable},
                        Case{0, 1e7, GVPeloryUserInfo::Usable}}) {
    GVPeloryUserInfo info = signedIn();
    info.expiresIn = c.lifetime;
    info.time = GVPeloryUserInfo::now() - c.age;
    EXPECT_EQ(info.checkPeloryInfoType(), c.state) << c.lifetime << " " << c.age;
  }
  EXPECT_EQ(GVPeloryUserInfo(store_).checkPeloryInfoType(), GVPeloryUserInfo::NoTokens);
  // 23 hours are 82,800 s, and the limit itself still counts as valid; one second more does not.
  for (const auto& [age, valid] : {std::pair{82'800.0, true}, std::pair{82'801.0, false}}) {
    GVPeloryUserInfo info(store_);
    info.kxSessionID = "s";
    info.kxUserID = "u";
    info.kxSessionIDTime = GVPeloryUserInfo::now() - age;
    EXPECT_EQ(info.checkKXSessionIDState(), valid) << age;
  }
}

TEST_F(PeloryTest, TheRecordIsKeptInTheSecretStoreWithFiveOrSevenKeys) {
  GVPeloryUserInfo tokens = signedIn();
  tokens.nickName = "只有名字";  // no head-picture URL: the profile is not kept
  tokens.savePeloryInfo();
  GVPeloryUserInfo loaded(store_);
  loaded.loadPeloryInfo();
  EXPECT_EQ(loaded.accessToken, "at");
  EXPECT_TRUE(loaded.nickName.empty());
  // Tokens alone do not make a login. The same check turns true below, once the head-picture URL
  // lets the profile be stored beside them.
  EXPECT_FALSE(loaded.isPeloryLogined());

  tokens.headImageUrl = "http://127.0.0.1/h.png";
  tokens.savePeloryInfo();
  loaded.loadPeloryInfo();
  EXPECT_TRUE(loaded.isPeloryLogined());

  // An entry an older build left in the user defaults moves to the secret store.
  UserDefaults::standard().setObject("sessionID", Value("old-session"));
  GVPeloryUserInfo migrated(store_);
  migrated.loadKXSessionID();
  EXPECT_EQ(migrated.kxSessionID, "old-session");
  // The migration must also delete the old entry. With it gone, the second object below can only
  // get the session from the secret store.
  EXPECT_TRUE(UserDefaults::standard().dictionaryRepresentation()["sessionID"].isNull());
  GVPeloryUserInfo again(store_);
  again.loadKXSessionID();
  EXPECT_EQ(again.kxSessionID, "old-session");
}

TEST_F(PeloryTest, ResetRemovesTheStoredRecordButLeavesTheHeadPicture) {
  GVPeloryUserInfo info = signedIn();
  info.headImage = Image::withColor(Color::rgb255(200, 0, 0), Size{4, 4});
  info.savePeloryInfo();
  info.savePeloryHeadImage();
  ASSERT_TRUE(std::filesystem::exists(info.headImageFullPath));
  info.resetPeloryInfo();
  EXPECT_TRUE(std::filesystem::exists(info.headImageFullPath));
  // A fresh object is needed here: info's own fields could be cleared in memory while the store
  // still held the record.
  GVPeloryUserInfo loaded(store_);
  loaded.loadPeloryInfo();
  EXPECT_TRUE(loaded.accessToken.empty());

  info.kxSessionID = "s";
  info.kxUserID = "u";
  info.saveKXSessionID();
  info.resetKXInfo();
  loaded.loadKXSessionID();
  EXPECT_FALSE(loaded.isMapServerLogined());
}

}  // namespace
