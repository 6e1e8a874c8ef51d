// The location-share manager against the map user server's own location sharing: two devices
// (two managers) carry their requests to one LocationShareService, on a hand-driven clock, so
// the 15-s cadence, timeouts, reconnects and stops run as they would over the wire.
#include <chrono>
#include <deque>
#include <gtest/gtest.h>

#include "account/locshare/location_share_data_manager.hpp"
#include "account/locshare/location_share_phone.hpp"
#include "core/geodesic_distance.hpp"
#include "core/gv_file_manager.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "service/location_share_service.hpp"
#include "tests/account/locshare/location_share_fixtures.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::Value;
using locsharetest::Device;
using locsharetest::kBase;

namespace {

// Each test gets a fresh service, clock and pair of devices. What the managers post is gathered by
// kind into vectors, so a test clears one and then checks what has arrived since. All managers
// post to the one default center, so an entry does not tell which device it came from; a test that
// needs to know lets a single device run.
class LocationShareManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is global, so every manager and every delivery reads the same hand-driven time.
    // TearDown takes it away again, or the next test would run on this one's.
    platform::Clock::setCurrent(clock);
    service.setBaseAddress(kBase);
    observers.push_back(center().addObserver(GVLocationShareSendSMS, [this](const platform::Notification& n) {
      smsSessions.push_back(std::any_cast<LocationShareSession>(n.object));
    }));
    observers.push_back(center().addObserver(GVLocationShareStatusChangeNotification, [this](const platform::Notification& n) {
      const auto& change = std::any_cast<const LocationShareStatusChange&>(n.object);
      statusChanges.emplace_back(change.oldStatus, change.newStatus);
    }));
    // The object is an array: the result code first, the command it belongs to second.
    observers.push_back(center().addObserver(GVLocationShareSourceChanged, [this](const platform::Notification& n) {
      const auto& value = std::any_cast<const Value&>(n.object);
      sources.emplace_back(value[0].asInt(), value[1].asInt());
    }));
  }
  void TearDown() override { platform::Clock::setCurrent(nullptr); }
  static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }

  // Alice invites Bob (13800138000) and Bob accepts the link the SMS carried.
  void share() {
    // createShare only queues its request. The answer comes with deliver(), and from it the
    // manager posts the session whose SMS is due. The counts asserted below hold only when
    // smsSessions and Bob's list were empty before, so a test calling share() twice has to clear
    // both.
    alice.manager->createShare("李雷", "13800138000");
    alice.transport->deliver();
    ASSERT_EQ(smsSessions.size(), 1u);
    const auto [recipients, body] = alice.manager->invitationSMS(smsSessions[0]);
    link = (*smsSessions[0])["url"].asString();
    ASSERT_TRUE(body.find(link) != std::string::npos);
    bob.manager->acceptShareUrl(link);
    bob.transport->deliver();
    ASSERT_EQ(bob.manager->arrSessions().size(), 1u);
  }
  // Time moves one second per tick, as the upload loop expects. Alice ticks first, so what Bob
  // sends in a given second can reach her in the next one at the earliest.
  void both(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock->advance(1);
      alice.tick();
      bob.tick();
    }
  }
  // Counts requests when they are sent, answered or not, since the device was built or its sent
  // list was last cleared. Tests therefore compare against an earlier count.
  int uploads(const Device& device) const {
    return static_cast<int>(std::count_if(device.transport->sent.begin(), device.transport->sent.end(),
                                          [](const auto& sent) { return sent.first == LocationShareCommandUpload; }));
  }

  // The members below depend on this order: both devices hold a reference to the service and keep
  // their files in the folder, so those two are built before them and destroyed after them.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(1'700'000'000.0);
  testsupport::TemporaryFolder folder;
  LocationShareService service;
  // Bob stands 0.004 degrees of latitude (about 444 m) north and 0.005 degrees of longitude (about
  // 473 m here) east of Alice: the root of 444² + 473² is the 648 m that the distance checks
  // expect.
  Device alice{service, "alice-device", folder.path() / "alice.dat", LocationShareFix{31.8610, 117.2830, 20}};
  Device bob{service, "bob-device", folder.path() / "bob.dat", LocationShareFix{31.8650, 117.2880, 15}};
  std::vector<platform::ObserverToken> observers;
  std::vector<LocationShareSession> smsSessions;
  std::vector<std::pair<int, int>> statusChanges;
  std::vector<std::pair<int64_t, int64_t>> sources;
  std::string link;
};

TEST_F(LocationShareManagerTest, AnInvitationSharesBothPositionsEveryFifteenSeconds) {
  share();
  // A session is a shared handle, so this copy still shows what later answers write into it, and
  // comparing it with currSession() asks for the same object, not merely equal contents.
  const LocationShareSession bobSession = bob.manager->arrSessions()[0];
  EXPECT_EQ((*bobSession)["status"].asInt(), 0);
  EXPECT_EQ(bob.manager->currSession(), bobSession);
  // Without live sessions the loop only counts down; Alice's invitation is live from the start.
  both(60);
  // 60 s at one upload every 15 s make four, or five when the first goes out near the start of the
  // minute.
  EXPECT_GE(uploads(alice), 4);
  EXPECT_LE(uploads(alice), 5);
  const LocationShareSession aliceSession = alice.manager->arrSessions()[0];
  EXPECT_EQ((*aliceSession)["status"].asInt(), 0);
  EXPECT_EQ(statusChanges.front(), std::make_pair(-3, 0));  // Alice hears that Bob connected
  const Value* friendOfAlice = alice.manager->getFriend(aliceSession);
  ASSERT_TRUE(friendOfAlice);
  // Bob under the name the server gives him in this session, never his device id.
  EXPECT_NE((*friendOfAlice)["imsi"].asString(), "bob-device");
  EXPECT_NE((*friendOfAlice)["imsi"].asString(), "friend_imsi");
  EXPECT_EQ((*friendOfAlice)["name"].asString(), "李雷");
  EXPECT_NEAR(alice.manager->calCurrDistance(aliceSession), 648, 2);
  EXPECT_NEAR(bob.manager->calCurrDistance(bobSession), 648, 2);
  // Bob's number is known to the server now (the invitation's), and comes back to him.
  EXPECT_EQ(bob.manager->getMyPhoneNum().value_or(""), "13800138000");
}

TEST_F(LocationShareManagerTest, UploadsKeepTheirCadenceAndComeAtOnceAfterAPause) {
  share();
  // Two seconds let the first upload out, so that the count starts inside the cadence. Any 15
  // seconds in a row then hold exactly one upload, wherever in them it falls.
  both(2);
  const int before = uploads(alice);
  both(15);
  EXPECT_EQ(uploads(alice), before + 1);
  // The application was suspended for a minute: the next tick uploads.
  clock->advance(60);
  // The second tick comes with no time passed and must stay quiet. Four periods fit into the
  // missed 60 s, yet a single upload makes up for them: before + 1 becomes before + 2.
  alice.tick();
  alice.tick();
  EXPECT_EQ(uploads(alice), before + 2);
}

TEST_F(LocationShareManagerTest, AFriendWhoFallsSilentDisconnectsAndReconnects) {
  share();
  // More than one full period, so both sides have heard of each other and the session is live.
  // Clearing afterwards leaves only the changes that the silence causes.
  both(20);
  statusChanges.clear();
  // The service notices the silence when its timeout has run out, but Alice reads the new status
  // in the answer to her own next upload, which may be 15 s later. The extra 20 s cover that wait.
  for (int i = 0; i < LocationShareService::kTimeoutSeconds + 20; ++i) {
    clock->advance(1);
    alice.tick();  // Bob's device is off
  }
  EXPECT_EQ((*alice.manager->arrSessions()[0])["status"].asInt(), -1);
  ASSERT_FALSE(statusChanges.empty());
  EXPECT_EQ(statusChanges.back(), std::make_pair(0, -1));
  // Two periods and 2 s to spare: Bob has to upload first, and then Alice has to upload once more
  // to be told.
  both(32);
  EXPECT_EQ((*alice.manager->arrSessions()[0])["status"].asInt(), 0);
  EXPECT_EQ(statusChanges.back(), std::make_pair(-1, 0));
}

TEST_F(LocationShareManagerTest, EitherSideStops) {
  // Both passes use the same devices and service, so each must leave the devices as share() needs
  // them: no sessions, none current, and smsSessions empty.
  for (bool aliceStops : {true, false}) {
    SCOPED_TRACE(aliceStops ? "Alice stops" : "Bob stops");
    smsSessions.clear();
    share();
    both(16);
    Device& stopper = aliceStops ? alice : bob;
    Device& other = aliceStops ? bob : alice;
    stopper.manager->changeCurrSession(stopper.manager->arrSessions()[0]);
    stopper.manager->closeShare(stopper.manager->arrSessions()[0]);
    stopper.transport->deliver();
    EXPECT_EQ((*stopper.manager->arrSessions()[0])["status"].asInt(), -2);
    // The stopper has -2 as soon as its own request is answered. The other side has to wait for
    // its next upload, which falls within 16 s.
    both(16);
    EXPECT_EQ((*other.manager->arrSessions()[0])["status"].asInt(), -2);
    for (Device* device : {&alice, &bob}) {
      // std::vector(...) copies the list first, because removeSession takes entries out of the
      // very list the loop would be walking.
      for (const auto& session : std::vector(device->manager->arrSessions())) device->manager->removeSession(session);
      device->manager->changeCurrSession(nullptr);
    }
  }
}

TEST_F(LocationShareManagerTest, RefusalsOfStrangersAndForgedLinksReachTheList) {
  share();
  Device mallory{service, "mallory-device", folder.path() / "mallory.dat", LocationShareFix{31.9, 117.3, 10}};
  sources.clear();
  // The id has the form of a real one but no session stands behind it, which gives -4. The accept
  // that follows names Bob's real session from a device that is no part of it, which gives -6.
  mallory.manager->acceptShareUrl(std::string(kBase) + "locshare/0123456789abcdef0123456789abcdef");
  mallory.transport->deliver();
  mallory.manager->acceptShare((*bob.manager->arrSessions()[0])["session_id"].asString());
  mallory.transport->deliver();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0], std::make_pair(int64_t{-4}, int64_t{233}));
  EXPECT_EQ(sources[1], std::make_pair(int64_t{-6}, int64_t{233}));
  EXPECT_TRUE(mallory.manager->arrSessions().empty());
  // An answer naming a session this device does not hold changes nothing.
  mallory.manager->processResultData(
      R"({"info":{"error":0},"detail":{"member":{"imsi":"mallory-device"},"sessions":[{"session_id":")" +
          (*bob.manager->arrSessions()[0])["session_id"].asString() + R"(","status":0,"members":[{"imsi":"x","x":1,"y":1}]}]}})",
      LocationShareCommandUpload);
  EXPECT_TRUE(mallory.manager->arrSessions().empty());
}

TEST_F(LocationShareManagerTest, MalformedAnswersAreReportedAndChangeNothing) {
  share();
  // Copies the contents, not the handle. Two handles would point to the same session, and the
  // comparison at the end of the test would hold whatever had happened to it.
  const Value before = *bob.manager->arrSessions()[0];
  // The expected code is what the source notification reports. Text that is not a JSON object
  // gives the unreadable code. The rows with code 0 parse and report success but carry fields of
  // the wrong type, which must be skipped without touching the session.
  struct Case {
    const char* text;
    int64_t code;
  } cases[] = {
      {"", kLocationShareAnswerUnreadable},
      {"[1,2]", kLocationShareAnswerUnreadable},
      {"{\"info\":", kLocationShareAnswerUnreadable},
      {R"({"info":{"error":0},"detail":{"session_id":{"a":1},"members":7}})", 0},
      {R"({"info":{"error":0},"detail":{"sessions":[{"session_id":null},7,{"status":"x"}],"member":[]}})", 0},
      {R"({"info":{"error":3}})", 3},
  };
  for (const Case& c : cases) {
    sources.clear();
    // Each text goes in once as an accept and once as an upload, and each posts one notification,
    // hence two per row.
    bob.manager->processResultData(c.text, LocationShareCommandAccept);
    bob.manager->processResultData(c.text, LocationShareCommandUpload);
    ASSERT_EQ(sources.size(), 2u) << c.text;
    EXPECT_EQ(sources[0].first, c.code) << c.text;
  }
  sources.clear();
  // Unlike the 3 in the table, -8 on an accept posts no source change at all.
  bob.manager->processResultData(R"({"info":{"error":-8}})", LocationShareCommandAccept);
  EXPECT_TRUE(sources.empty());
  // The transport fails just the next request. With no server code to report, the manager posts
  // its own code for a failed request, and the session stays as it was.
  bob.transport->failNext = true;
  bob.manager->activeShare(bob.manager->arrSessions()[0]);
  bob.transport->deliver();
  EXPECT_EQ(sources.back(), std::make_pair(int64_t{kLocationShareRequestFailed}, int64_t{237}));
  EXPECT_EQ(bob.manager->arrSessions().size(), 1u);
  EXPECT_EQ(*bob.manager->arrSessions()[0], before);
}

TEST_F(LocationShareManagerTest, TheSessionsFileSurvivesARestartAndATornFileIsNoSessions) {
  share();
  ASSERT_TRUE(bob.manager->saveJsonDataChange());
  // Same id and same file as Bob. Nothing is delivered to this device, so the session it holds can
  // only have come from the file, read while the manager was built.
  Device again{service, "bob-device", folder.path() / "bob.dat", bob.fix.value()};
  ASSERT_EQ(again.manager->arrSessions().size(), 1u);
  EXPECT_EQ(*again.manager->arrSessions()[0], *bob.manager->arrSessions()[0]);
  EXPECT_TRUE(again.manager->onQuery());
  // A file cut short by a kill of an old writer: read as no sessions, replaced whole on the next write.
  const auto bytes = platform::readFile(folder.path() / "bob.dat");
  ASSERT_TRUE(bytes);
  const std::string whole(platform::stringView(*bytes));
  // Half of a JSON object lacks its closing brace and cannot parse. It goes into a file of its
  // own, so bob.dat stays whole.
  ASSERT_TRUE(platform::writeFileAtomically(folder.path() / "torn.dat", whole.substr(0, whole.size() / 2)));
  Device torn{service, "bob-device", folder.path() / "torn.dat", bob.fix.value()};
  EXPECT_TRUE(torn.manager->arrSessions().empty());
  // Taking in the service numbers makes the manager write its file without a save call here, so
  // the torn text is replaced by JSON that parses.
  torn.manager->processServiceNumber(Value::dictionary({{"china_mobile", "10658000001"}}));
  const auto rewritten = platform::readFile(folder.path() / "torn.dat");
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(platform::parseJSON(platform::stringView(*rewritten)));
  EXPECT_EQ(torn.manager->getServiceNumber(), "10658000001");  // network code 4: China Mobile
}

TEST_F(LocationShareManagerTest, AMeetingWithinTwentyMetresShowsItsCardOnceASession) {
  std::vector<Value> cards;
  // any_cast on a pointer gives null when the object is not a Value, so a post of this
  // notification that carries no answer is not counted as a card.
  observers.push_back(center().addObserver(GVLocationShareGetMeetCardNotification, [&](const platform::Notification& n) {
    if (const auto* reply = std::any_cast<Value>(&n.object)) cards.push_back(*reply);
  }));
  const auto meets = [](const Device& device) {
    return std::count_if(device.transport->sent.begin(), device.transport->sent.end(),
                         [](const auto& sent) { return sent.first == LocationShareCommandMeet; });
  };
  share();
  both(20);
  EXPECT_EQ(meets(alice), 0);  // 648 m apart
  bob.fix = LocationShareFix{31.86108, 117.28308, 15};  // about 11 m from Alice
  // Two periods: Bob's upload takes his new position to the service, and the answer to Alice's
  // next one brings it to her. The meet request she then sends is delivered in the same tick.
  both(32);
  ASSERT_GE(meets(alice), 1);
  ASSERT_FALSE(cards.empty());
  const LocationShareSession session = alice.manager->arrSessions()[0];
  const Value& detail = cards.front()["detail"];
  EXPECT_EQ(LocationShareDataManager::sessionIdText(detail["session_id"]),
            LocationShareDataManager::sessionIdText((*session)["session_id"]));
  EXPECT_GE(detail["rank"].asInt(), 1);
  // The distance the meeting names is the one when the share began.
  EXPECT_NEAR(detail["meet_distance"].asDouble(), 648, 2);
  // Once its card was shown, a session asks no more (Bob met Alice too).
  ASSERT_TRUE(alice.manager->markMeetCardShowed((*session)["session_id"].asString()));
  // The session id comes from the service and is the same on both devices, so Alice's copy of it
  // marks Bob's session too.
  ASSERT_TRUE(bob.manager->markMeetCardShowed((*session)["session_id"].asString()));
  const auto asked = meets(alice) + meets(bob);
  cards.clear();
  // The two still stand within 20 m and each uploads about twice more, so a session that ignored
  // its mark would have the chance to ask again.
  both(32);
  EXPECT_EQ(meets(alice) + meets(bob), asked);
  EXPECT_TRUE(cards.empty());
  const auto stored = platform::readFile(folder.path() / "alice.dat");
  ASSERT_TRUE(stored);
  EXPECT_TRUE((*platform::parseJSON(platform::stringView(*stored)))["detail"]["sessions"][0]["meet_card_showed"].asBool());
  // A meet answer for a session not held here, or refused, shows no card.
  for (const char* text : {R"({"info":{"error":0},"detail":{"session_id":"not-mine","rank":3}})",
                           R"({"info":{"error":-5},"detail":{"session_id":"not-mine"}})", R"({"info":{"error":0}})"}) {
    bob.manager->processResultData(text, LocationShareCommandMeet);
  }
  EXPECT_TRUE(cards.empty());
  EXPECT_FALSE(alice.manager->markMeetCardShowed("not-mine"));
}

// The meeting distance is inclusive: a friend reported exactly 20 m from this device's fix is met,
// one a hair further is not. The positions are chosen so that the distance comes out as 20.0 exactly.
TEST_F(LocationShareManagerTest, AFriendExactlyTwentyMetresAwayIsAMeeting) {
  const auto meets = [](const Device& device) {
    return std::count_if(device.transport->sent.begin(), device.transport->sent.end(),
                         [](const auto& sent) { return sent.first == LocationShareCommandMeet; });
  };
  share();
  both(20);
  const LocationShareSession session = alice.manager->arrSessions()[0];
  // The crafted answers below repeat this status, so nothing but the friend's position changes for
  // Alice.
  const int64_t status = (*session)["status"].asInt();
  ASSERT_TRUE(status == 0 || status == 1) << status;
  ASSERT_TRUE(alice.fix);
  struct Case {
    const char* what;
    double latitude, longitude;
    bool meet;
  };
  // The miss goes first, while no meeting has taken place in this session.
  const Case cases[] = {
      {"a hair past 20 m", 31.8611746, 117.2830532, false},
      {"exactly 20 m", 31.861174570069409, 117.28305315350532, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double distance = geodesicDistanceMeters(c.latitude, c.longitude, alice.fix->latitude, alice.fix->longitude);
    if (c.meet) {
      // Guards the test itself: if the coordinates came out at 19.999 m, a strict comparison in
      // the manager would pass as well and the inclusive limit would go unchecked.
      ASSERT_EQ(distance, 20.0);
    } else {
      ASSERT_GT(distance, 20.0);
      ASSERT_LT(distance, 20.01);
    }
    const double now = clock->wallTime();
    // x is the longitude and y the latitude, the other way round from the Case fields. The update
    // time is the current one, so the position counts as fresh.
    const Value friendMember = Value::dictionary(
        {{"imsi", "bob-device"}, {"x", c.longitude}, {"y", c.latitude}, {"r", 15}, {"update_time", now}});
    const Value entry = Value::dictionary({{"session_id", (*session)["session_id"]},
                                           {"status", status},
                                           {"members", Value::array({friendMember})}});
    const Value reply = Value::dictionary(
        {{"info", Value::dictionary({{"error", 0}})},
         {"detail", Value::dictionary({{"member", Value::dictionary({{"imsi", "alice-device"}})},
                                       {"sessions", Value::array({entry})}})}});
    const auto before = meets(alice);
    // No delivery is needed: the manager sends its meet request while it works through the answer,
    // and meets() counts it from that moment.
    alice.manager->processResultData(*platform::writeJSON(reply), LocationShareCommandUpload);
    EXPECT_EQ(meets(alice) - before, c.meet ? 1 : 0);
  }
}

// A number forgotten on purpose sends the next invitation to the service number too, though the
// server still hands back the old number in an upload before the invitation is composed.
TEST_F(LocationShareManagerTest, AForgottenNumberStillSendsTheNextInvitationThroughTheServiceNumber) {
  const auto file = folder.path() / "carol.dat";
  // Written before the device is built, because the manager reads its file, and with it Carol's
  // number, in its constructor.
  ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view(R"({"my_phone_num":"13900139000"})")));
  Device carol{service, "carol-device", file, LocationShareFix{31.8610, 117.2830, 20}};
  carol.manager->createShare("李雷", "13800138000");  // the server learns Carol's number
  carol.transport->deliver();
  ASSERT_EQ(smsSessions.size(), 1u);
  carol.manager->removeSession(smsSessions[0]);
  carol.manager->clearMyPhoneNum();
  EXPECT_FALSE(carol.manager->getMyPhoneNum());

  carol.manager->createShare("李雷", "13800138000");
  carol.transport->deliver();
  ASSERT_EQ(smsSessions.size(), 2u);
  // Runs until an upload answer restores the number, at most 20 s, which is longer than one upload
  // period.
  for (int i = 0; i < 20 && !carol.manager->getMyPhoneNum(); ++i) {
    clock->advance(1);
    carol.tick();
  }
  ASSERT_EQ(carol.manager->getMyPhoneNum(), "13900139000") << "the upload brought the old number back";
  // With the number back in place, an empty number can no longer be the reason for adding the
  // service number; the manager has to remember that it was cleared. Composing this SMS uses that
  // up, so the second call names only the friend.
  const auto [recipients, body] = carol.manager->invitationSMS(smsSessions[1]);
  EXPECT_EQ(recipients, (std::vector<std::string>{carol.manager->getServiceNumber(), "13800138000"}));
  EXPECT_EQ(carol.manager->invitationSMS(smsSessions[1]).first, std::vector<std::string>{"13800138000"})
      << "only once";
}

// The application's sessions file lives in the user folder; one an older build left in Documents
// moves there with its sessions.
TEST(LocationShareFileTest, TheSessionsFileLivesInTheUserFolder) {
  testsupport::TemporarySandbox sandbox;
  const auto old = platform::Sandbox::documentsDirectory() / "locShareSessions.dat";
  const std::string kept = R"({"detail":{"sessions":[]},"my_phone_num":"13900139000"})";
  ASSERT_TRUE(platform::writeFileAtomically(old, std::string_view(kept)));
  // Asking for the path is what moves the file: the old one is gone afterwards, and the new one
  // holds the same text byte for byte.
  const auto file = LocationShareDataManager::defaultSessionsFile();
  EXPECT_EQ(file, std::filesystem::path(GVFileManager::defaultManager()->userDirectory()) / "locShareSessions.dat");
  EXPECT_FALSE(std::filesystem::exists(old));
  const auto bytes = platform::readFile(file);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(platform::stringView(*bytes), kept);
}

// The upload over the connection pool gives up on a silent server after 15 s, so the next one
// is not held back for the pool's usual minute and more.
TEST(LocationSharePoolTransportTest, AnUploadToASilentServerFailsAfterFifteenSeconds) {
  testsupport::HTTPTestServer silent;
  silent.setHandler([](const testsupport::RecordedHTTPRequest&) {
    testsupport::HTTPTestResponse response;
    response.neverAnswer = true;
    return response;
  });
  bool failed = false;
  // Real time, not the hand-driven clock, so this test takes its 15 s. The run loop may wait up to
  // 40 s, beyond the limit checked below, and 14 s as the lower bound leaves room for timer
  // rounding.
  const auto started = std::chrono::steady_clock::now();
  LocationShareTransport::connectionPool()->send(LocationShareCommandUpload, silent.url("/?s=2"),
                                                 [&](std::optional<std::string> text, std::optional<platform::Error> failure) {
                                                   failed = !text && failure;
                                                 });
  platform::RunLoop::main().runUntil([&] { return failed; }, 40.0);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(failed);
  EXPECT_GE(waited, std::chrono::seconds(14));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST(LocationSharePhoneTest, NumbersAsContactsWriteThem) {
  EXPECT_EQ(simplePhoneNum("(+86) 138-0013 8000"), "13800138000");
  EXPECT_EQ(simplePhoneNum("+8613800138000"), "13800138000");
  EXPECT_EQ(formatPhoneNum("13800138000"), "138-0013-8000");
  // Only ten digits remain once the hyphens are gone. The next number has eleven but starts with
  // 0, so length alone does not make a number invitable.
  EXPECT_FALSE(isInvitablePhoneNum(simplePhoneNum("138-0013-800")));
  EXPECT_FALSE(isInvitablePhoneNum("05511234567"));
  EXPECT_TRUE(isInvitablePhoneNum("13800138000"));
  EXPECT_EQ(carrierKeyForNetworkCode(4), "china_mobile");
  EXPECT_EQ(carrierKeyForNetworkCode(6), "china_unicom");
  EXPECT_EQ(carrierKeyForNetworkCode(5), "china_telecom");
}

}  // namespace

#include "account/locshare/rolling_distance_digits.hpp"

namespace {

TEST(RollingDistanceDigitsTest, WheelsRollTheShortWayRound) {
  // steps[0] is the units wheel, steps[1] the tens. Each list holds the digits a wheel passes
  // through, without the one it starts from and with the one it stops at; an empty list is a wheel
  // that does not move.
  const DistanceRollPlan up = planDistanceRoll(19, 21);
  EXPECT_EQ(up.steps[0], (std::vector<int>{0, 1}));  // 9 up to 1 through 0
  EXPECT_EQ(up.steps[1], (std::vector<int>{2}));
  EXPECT_TRUE(up.steps[2].empty());
  EXPECT_EQ(planDistanceRoll(0, 7).steps[0], (std::vector<int>{9, 8, 7}));  // 7 steps up: 3 down instead
  // A negative distance blanks the wheels and is remembered as -1. Passed back as the old
  // distance, that -1 makes the next roll start from 0, so a 3 comes up through 1 and 2.
  const DistanceRollPlan blank = planDistanceRoll(120, -1);
  EXPECT_TRUE(blank.blank);
  EXPECT_EQ(blank.remembered, -1);
  const DistanceRollPlan again = planDistanceRoll(-1, 3);
  EXPECT_TRUE(again.startFromZero);
  EXPECT_EQ(again.steps[0], (std::vector<int>{1, 2, 3}));
  // Distances beyond seven digits are held at the largest number seven wheels can show.
  EXPECT_EQ(planDistanceRoll(0, 2e7).remembered, 9'999'999);
}

}  // namespace
