// The account's launch glue tells the statistics who is signed in: the upload and the
// configuration requests carry the account number (its low 32 bits), "0" when signed out.
#include <gtest/gtest.h>

#include "account/login/kx_login_manager.hpp"
#include "app/account/account_screens.hpp"
#include "stats/protocol/userop_packets.hpp"
#include "stats/user_op_data_manager.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

std::string packetAccount(const platform::Data& bytes) {
  Package package;
  userop::parsePacketData(std::span(reinterpret_cast<const char*>(bytes.data()), bytes.size()), package);
  return package.strUserId;
}

TEST(StatisticsAccountTest, ThePacketsNameTheSignedInAccount) {
  testsupport::TemporarySandbox sandbox;
  plugAccountScreens();
  const auto login = KXLoginManager::defaultLoginManager();
  const auto statistics = UserOpDataManager::sharedInstance();
  for (const auto& [uin, expected] : {std::pair{uint64_t(0x100000000ull + 4000000000u), "4000000000"},
                                      std::pair{uint64_t(0), "0"}}) {
    login->setUin(uin);
    EXPECT_EQ(packetAccount(statistics->configCheckPacket()), expected) << uin;
    EXPECT_EQ(packetAccount(statistics->userActionPacket()), expected) << uin;
  }
}

}  // namespace
