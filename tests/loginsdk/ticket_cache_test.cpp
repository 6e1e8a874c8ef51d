/*
 * Checks how a user's tickets are kept in memory and how a password ticket is packed into bytes
 * and read back. encodeUserPwdSig writes the ticket, sealed under a key or plain when the key
 * pointer is null, and decodeUserPwdSigData returns 0 only if user, appid and key fit. The later
 * tests cover filing by appid and name, priorities and the text description.
 */
#include "loginsdk/mem_sig.hpp"

#include <gtest/gtest.h>

namespace {

using namespace loginsdk;

MemSig passwordTicket() { return MemSig{"TGTGT", 17, Data(40, 0xAB), Data(16, 0xCD)}; }

MemUserAppidSig userCache(uint32_t uin) {
  MemUserAppidSig cache;
  cache.setUserUin(uin);
  return cache;
}

TEST(TicketCacheTest, TheSealedPasswordTicketRoundTripsUnderItsKey) {
  const MemUserAppidSig cache = userCache(10001);
  const Data key(16, 0x42);
  Data sealed;
  ASSERT_TRUE(cache.encodeUserPwdSig(passwordTicket(), &key, std::nullopt, sealed));
  MemSig read;
  ASSERT_EQ(cache.decodeUserPwdSigData(sealed, 17, &key, std::nullopt, read), 0);
  EXPECT_EQ(read.sigName, "TGTGT");
  EXPECT_EQ(read.sig, passwordTicket().sig);
  EXPECT_EQ(read.sigKey, passwordTicket().sigKey);

  struct Case {
    const char* what;
    uint32_t uin;
    uint32_t appid;
    Data key;
  } refusals[] = {
      {"another user's cache", 10002, 17, key},
      {"another appid", 10001, 18, key},
      {"another key", 10001, 17, Data(16, 0x43)},
      {"a short key without an installation key", 10001, 17, Data(10, 0x42)},
  };
  for (const auto& c : refusals) {
    MemSig out;
    EXPECT_EQ(userCache(c.uin).decodeUserPwdSigData(sealed, c.appid, &c.key, std::nullopt, out), -1) << c.what;
  }
}

TEST(TicketCacheTest, ShortKeysFallBackToTheInstallationKeyOrMakeNoTicket) {
  const MemUserAppidSig cache = userCache(10001);
  const Data shortKey(10, 1);
  const QuvokKey installKey{7, 7, 7};
  Data sealed;
  EXPECT_FALSE(cache.encodeUserPwdSig(passwordTicket(), &shortKey, std::nullopt, sealed)) << "no key, no ticket";
  EXPECT_TRUE(sealed.empty());
  ASSERT_TRUE(cache.encodeUserPwdSig(passwordTicket(), &shortKey, installKey, sealed));
  MemSig read;
  // Both short keys are replaced by the installation key, so a different short key still opens the
  // ticket. A full 16-byte key is used as given and does not.
  const Data otherShortKey(3, 9);
  EXPECT_EQ(cache.decodeUserPwdSigData(sealed, 17, &otherShortKey, installKey, read), 0);
  const Data fullOtherKey(16, 9);
  EXPECT_EQ(cache.decodeUserPwdSigData(sealed, 17, &fullOtherKey, installKey, read), -1);
}

TEST(TicketCacheTest, PlainLayoutStartsWithTheUinAndItsLengthsAreBounded) {
  const MemUserAppidSig cache = userCache(10001);
  Data plain;
  ASSERT_TRUE(cache.encodeUserPwdSig(passwordTicket(), nullptr, std::nullopt, plain));
  // Numbers are stored high byte first: 10001 is 0x2711, giving 0, 0, 0x27, 0x11, and the appid 17
  // follows in the next four bytes.
  EXPECT_EQ(Data(plain.begin(), plain.begin() + 8), (Data{0, 0, 0x27, 0x11, 0, 0, 0, 17}));
  MemSig read;
  EXPECT_EQ(cache.decodeUserPwdSigData(plain, 17, nullptr, std::nullopt, read), 0);
  Data truncated(plain.begin(), plain.end() - 1);
  EXPECT_EQ(cache.decodeUserPwdSigData(truncated, 17, nullptr, std::nullopt, read), -1) << "a ticket length beyond the bytes";
}

TEST(TicketCacheTest, TicketsAreFiledPerAppidAndReplaced) {
  MemUserAppidSig cache = userCache(10001);
  cache.setSig(std::make_shared<MemSig>(MemSig{"ST", 17, {1}, {}}));
  // The same name and appid replace the earlier ticket, so {2} remains; appid 18 has its own entry
  // and keeps {3}.
  cache.setSig(std::make_shared<MemSig>(MemSig{"ST", 17, {2}, {}}));
  cache.setSig(std::make_shared<MemSig>(MemSig{"ST", 18, {3}, {}}));
  EXPECT_EQ(cache.sigByAppid(17, "ST")->sig, Data{2});
  EXPECT_EQ(cache.sigByAppid(18, "ST")->sig, Data{3});
  EXPECT_EQ(cache.sigByAppid(19, "ST"), nullptr);
  cache.removeSigByAppid(17);
  EXPECT_EQ(cache.sigByAppid(17, "ST"), nullptr);
  cache.setPriority(1, 60, 99);  // no entry: nothing happens
  EXPECT_EQ(cache.userSigList().entry(99), nullptr);
}

TEST(TicketCacheTest, TopPriorityIsTheSmallestPriority) {
  MemUserAppidSig cache = userCache(1);
  // Without entries the answer is 0.
  EXPECT_EQ(cache.topPriorityAppid(), 0u);
  for (uint32_t appid : {17u, 18u, 19u}) cache.setSig(std::make_shared<MemSig>(MemSig{"TGT", appid, {}, {}}));
  cache.setPriority(5, 0, 17);
  cache.setPriority(2, 0, 18);
  cache.setPriority(2, 0, 19);
  const uint32_t top = cache.topPriorityAppid();
  // Appids 18 and 19 share priority 2, ahead of 17 with 5. Either may win, as the order between
  // equals is left open.
  EXPECT_TRUE(top == 18 || top == 19);
}

TEST(TicketCacheTest, DescriptionsNeverShowTicketBytes) {
  const MemSig sig{"ST", 17, {0xDE, 0xAD}, {0xBE, 0xEF}};
  EXPECT_EQ(sig.description().find("dead"), std::string::npos);
  EXPECT_NE(sig.description().find("2 bytes"), std::string::npos);
}

}  // namespace
