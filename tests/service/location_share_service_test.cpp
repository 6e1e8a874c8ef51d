// The location-share server: sessions between two devices, positions exchanged, timeouts and
// stops from either side, the refusals of strangers and forged links, and the test peer.
#include <gtest/gtest.h>

#include "platform/foundation/json.hpp"
#include "service/location_share_service.hpp"

using platform::Value;

namespace {

constexpr const char* kBase = "http://127.0.0.1:9/";

class LocationShareServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service.setBaseAddress(kBase); }

  Value ask(const std::string& imsi, const std::string& command, const std::string& rest = "") {
    auto request = ServiceRequest::parse("/?s=2&pf=3&action=vadd&cmd_no=locshare_" + command +
                                         (imsi.empty() ? "" : "&imsi=" + imsi) + rest);
    EXPECT_TRUE(request);
    const ServiceAnswer answer = service.answer(*request, now);
    EXPECT_EQ(answer.status, 200) << answer.error;
    auto parsed = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : Value();
  }
  static int error(const Value& reply) { return static_cast<int>(reply["info"]["error"].asInt(99)); }

  // Alice invites Bob and Bob accepts by the link; the session id.
  std::string share() {
    const Value created = ask("alice", "create", "&b_pho=13800138000&b_name=Bob&x=117.28&y=31.86&r=30");
    EXPECT_EQ(error(created), 0);
    EXPECT_EQ(created["detail"]["status"].asInt(), -3);
    const Value accepted = ask("bob", "accept", "&url=" + created["detail"]["url"].asString());
    EXPECT_EQ(error(accepted), 0);
    EXPECT_EQ(accepted["detail"]["status"].asInt(), 0);
    return accepted["detail"]["session_id"].asString();
  }

  LocationShareService service;
  double now = 1'700'000'000;
};

TEST_F(LocationShareServiceTest, PositionsGoBothWaysAndEachSideSeesTheOtherFirst) {
  const std::string id = share();
  now += 15;
  ask("bob", "up", "&x=117.29&y=31.87&r=12");
  const Value reply = ask("alice", "up", "&x=117.281&y=31.861&r=10");
  ASSERT_EQ(reply["detail"]["sessions"].size(), 1u);
  const Value& session = reply["detail"]["sessions"][0];
  EXPECT_EQ(session["session_id"].asString(), id);
  EXPECT_EQ(session["status"].asInt(), 0);
  // Bob under his name in this session, never his device id; Alice under her own id.
  const std::string bobHere = session["members"][0]["imsi"].asString();
  EXPECT_NE(bobHere, "bob");
  EXPECT_EQ(bobHere.size(), 17u);
  EXPECT_EQ(session["members"][1]["imsi"].asString(), "alice");
  EXPECT_EQ(ask("alice", "up", "")["detail"]["sessions"][0]["members"][0]["imsi"].asString(), bobHere);
  EXPECT_DOUBLE_EQ(session["members"][0]["x"].asDouble(), 117.29);
  EXPECT_EQ(session["members"][0]["pho"].asString(), "13800138000");
  EXPECT_EQ(session["members"][0]["update_time"].asInt(), static_cast<int64_t>(now));
  // Bob's number came with the invitation he accepted.
  EXPECT_EQ(ask("bob", "up", "")["detail"]["member"]["pho"].asString(), "13800138000");
}

TEST_F(LocationShareServiceTest, SilenceDisconnectsAndTheNextPositionsReconnect) {
  share();
  now += LocationShareService::kTimeoutSeconds + 1;
  EXPECT_EQ(ask("alice", "up", "&x=117.28&y=31.86&r=10")["detail"]["sessions"][0]["status"].asInt(), -1);
  ask("bob", "up", "&x=117.29&y=31.87&r=10");
  EXPECT_EQ(ask("alice", "up", "&x=117.28&y=31.86&r=10")["detail"]["sessions"][0]["status"].asInt(), 0);
}

TEST_F(LocationShareServiceTest, EitherSideStopsAndAClosedSessionInvitesAgainUnderANewLink) {
  const std::string id = share();
  EXPECT_EQ(error(ask("bob", "close", "&session_id=" + id)), 0);
  EXPECT_EQ(ask("alice", "up", "")["detail"]["sessions"][0]["status"].asInt(), -2);
  const Value again = ask("alice", "active", "&session_id=" + id);
  EXPECT_EQ(again["detail"]["status"].asInt(), -3);
  const std::string link = again["detail"]["url"].asString();
  EXPECT_TRUE(link.starts_with(std::string(kBase) + "locshare/"));
  EXPECT_EQ(error(ask("bob", "accept", "&url=" + link)), 0);
  EXPECT_EQ(error(ask("alice", "close", "&session_id=" + id)), 0);
  EXPECT_EQ(ask("bob", "up", "")["detail"]["sessions"][0]["status"].asInt(), -2);
}

TEST_F(LocationShareServiceTest, StrangersAndForgedLinksAreRefused) {
  const Value created = ask("alice", "create", "&b_pho=13800138000");
  const std::string id = created["detail"]["session_id"].asString();
  const std::string link = created["detail"]["url"].asString();
  struct Case {
    const char* what;
    std::string imsi, command, rest;
    int expected;
  } cases[] = {
      {"a forged link", "mallory", "accept", "&url=" + std::string(kBase) + "locshare/00112233445566778899aabbccddeeff", -4},
      {"a link of another host", "mallory", "accept", "&url=http://evil/locshare/" + link.substr(link.rfind('/') + 1), -4},
      {"the inviter accepting its own link", "alice", "accept", "&url=" + link, -6},
      {"a session id of others", "mallory", "accept", "&session_id=" + id, -6},
      {"closing a session of others", "mallory", "close", "&session_id=" + id, -6},
      {"meeting in a session of others", "mallory", "meet", "&session_id=" + id + "&x=117.2&y=31.8&distance=5", -6},
      {"an unknown session", "alice", "close", "&session_id=nothing", -5},
      {"no device id", "", "up", "", -1},
      {"the placeholder id", "friend_imsi", "up", "", -1},
      {"a number that is no mobile number", "alice", "create", "&b_pho=0551123456", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(error(ask(c.imsi, c.command, c.rest)), c.expected) << c.what;
  // A stranger's upload carries no session and moves nobody.
  EXPECT_EQ(ask("mallory", "up", "&x=117.3&y=31.9&r=5")["detail"]["sessions"].size(), 0u);
  // Once accepted, the link is spent.
  EXPECT_EQ(error(ask("bob", "accept", "&url=" + link)), 0);
  EXPECT_EQ(error(ask("carol", "accept", "&url=" + link)), -4);
}

// Mallory shares with Alice and reads Alice's member from her own session; whatever she names with
// it, Alice's session with Bob stays out of her reach (before, the member carried Alice's device
// id, and speaking as Alice, Mallory read Bob's position and number and closed the session).
TEST_F(LocationShareServiceTest, AFriendCannotSpeakAsTheOtherMemberInItsOtherSessions) {
  const std::string bobs = share();
  now += 5;
  ask("bob", "up", "&x=117.29&y=31.87&r=12");
  const Value invitation = ask("alice", "create", "&b_pho=13700137000&b_name=Mallory&x=117.28&y=31.86&r=30");
  const Value accepted = ask("mallory", "accept", "&url=" + invitation["detail"]["url"].asString());
  ASSERT_EQ(error(accepted), 0);
  const std::string alice = accepted["detail"]["members"][0]["imsi"].asString();
  ASSERT_FALSE(alice.empty());
  EXPECT_NE(alice, "alice");
  struct Case {
    const char* what;
    std::string imsi, command, rest;
  } cases[] = {
      {"close Bob's session as her", alice, "close", "&session_id=" + bobs},
      {"delete it as her", alice, "delete", "&session_id=" + bobs},
      {"re-open it as her", alice, "active", "&session_id=" + bobs},
      {"accept it as her", alice, "accept", "&session_id=" + bobs},
      {"meet in it as her", alice, "meet", "&session_id=" + bobs + "&x=117.2&y=31.8&distance=5"},
      {"close it as herself", "mallory", "close", "&session_id=" + bobs},
  };
  for (const Case& c : cases) EXPECT_EQ(error(ask(c.imsi, c.command, c.rest)), -6) << c.what;
  // Her upload as Alice's name carries no session of anyone's, and moves nobody.
  const Value up = ask(alice, "up", "&x=10.5&y=10.5&r=5");
  EXPECT_EQ(up["detail"]["sessions"].size(), 0u);
  EXPECT_EQ(up["detail"]["member"]["pho"].asString(), "");
  // Alice's share with Bob goes on as it was.
  const Value mine = ask("alice", "up", "&x=117.281&y=31.861&r=10");
  ASSERT_EQ(mine["detail"]["sessions"].size(), 2u);
  for (const Value& session : mine["detail"]["sessions"].asArray()) {
    if (session["session_id"].asString() != bobs) continue;
    EXPECT_EQ(session["status"].asInt(), 0);
    EXPECT_DOUBLE_EQ(session["members"][0]["x"].asDouble(), 117.29);
  }
}

// One device creating invitation after invitation stops at its own bound; another device still
// creates (before, one device filled the table and every other create got -7).
TEST(LocationShareServiceFloodTest, OneDeviceFillsOnlyItsOwnShare) {
  LocationShareService service(LocationShareLimits{6, 3});
  service.setBaseAddress(kBase);
  double now = 1'700'000'000;
  auto create = [&](const std::string& imsi) {
    const auto request = ServiceRequest::parse("/?s=2&pf=3&action=vadd&cmd_no=locshare_create&imsi=" + imsi +
                                               "&b_pho=13800138000&x=117.28&y=31.86&r=30");
    const ServiceAnswer answer = service.answer(*request, now);
    const auto reply = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(answer.body.data()), answer.body.size()));
    return reply ? static_cast<int>((*reply)["info"]["error"].asInt(99)) : 99;
  };
  int created = 0;
  for (int i = 0; i < 100; ++i) {
    const int result = create("mallory");
    if (result == 0) ++created;
    else EXPECT_EQ(result, -7);
  }
  EXPECT_EQ(created, 3);
  EXPECT_EQ(service.sessionCount(), 3u);
  EXPECT_EQ(create("alice"), 0);
  EXPECT_EQ(create("bob"), 0);
  EXPECT_LE(service.sessionCount(), 6u);
  // At its bound, a device's oldest ended session makes room for a new one.
  now += LocationShareService::kInvitationLifetimeSeconds + 1;  // every invitation has lapsed
  const auto up = ServiceRequest::parse("/?s=2&pf=3&action=vadd&cmd_no=locshare_up&imsi=mallory");
  service.answer(*up, now);
  EXPECT_EQ(create("mallory"), 0);
  EXPECT_EQ(service.sessionCount(), 5u);
}

TEST_F(LocationShareServiceTest, TheTestPeerAcceptsAndWalksTowardsTheInviter) {
  service.setPeer(LocationShareService::Peer{"13900139000", 3, 4, 600, 0});
  const Value created = ask("alice", "create", "&b_pho=13900139000&x=117.28&y=31.86&r=30");
  EXPECT_EQ(ask("alice", "up", "&x=117.28&y=31.86&r=30")["detail"]["sessions"][0]["status"].asInt(), -3);
  now += 3;
  const Value first = ask("alice", "up", "&x=117.28&y=31.86&r=30")["detail"]["sessions"][0];
  EXPECT_EQ(first["status"].asInt(), 0);
  now += 15;
  const Value later = ask("alice", "up", "&x=117.28&y=31.86&r=30")["detail"]["sessions"][0];
  const double x0 = first["members"][0]["x"].asDouble(), x1 = later["members"][0]["x"].asDouble();
  EXPECT_GT(x0, 117.28);
  EXPECT_LT(x1, x0);  // closer to the inviter
  EXPECT_EQ(later["members"][0]["update_time"].asInt(), static_cast<int64_t>(now));
  now += 3600;  // it never walks past the inviter
  const Value end = ask("alice", "up", "&x=117.28&y=31.86&r=30")["detail"]["sessions"][0];
  EXPECT_GT(end["members"][0]["x"].asDouble(), 117.28);
}

TEST_F(LocationShareServiceTest, MeetAnswersItsRankAndPlace) {
  const std::string id = share();
  const Value meet = ask("alice", "meet", "&x=117.28&y=31.86&distance=12&session_id=" + id);
  EXPECT_EQ(meet["detail"]["rank"].asInt(), 1);
  EXPECT_EQ(meet["detail"]["meet_time"].asInt(), static_cast<int64_t>(now));
  EXPECT_EQ(meet["detail"]["session_id"].asString(), id);
  EXPECT_DOUBLE_EQ(meet["detail"]["meet_distance"].asDouble(), 12);
}

}  // namespace
