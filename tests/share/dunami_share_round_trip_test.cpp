// A share to the messaging app, played by the stand-in partner program registered as the handler
// of its schemes: the request goes out on the pasteboard, the partner answers there and opens our
// scheme, which reaches this process through the launch-URL socket and the adapter posts the end
// of the share.
#include <gtest/gtest.h>

#include "app/urls/single_instance.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/pasteboard.hpp"
#include "share/dunami_sdk_manager.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Sends real shares to a separate partner program and waits on a run loop for its answer to come
// back. install() chooses whether the messaging app exists and how it behaves; a listener on the
// launch socket then hands the returning URL to the manager, whose notification fills finished_.
// Listener and loop belong to each test, because the tests differ in what they record about the
// URL. A share's success is judged from three sides: the posted code, the returned URL and the
// partner's log.
class DunamiRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(partner_.setUp());
    Pasteboard::setStoreDirectory({});
    // The tests disagree on whether the messaging app is installed, so nothing remembered from an
    // earlier one may carry over.
    PeloryApiUtil::resetCachesForTesting();
    // A notice without a usable errCode is recorded as 99, which cannot be mistaken for the 0 of a
    // completed share or the -2 of a cancelled one.
    observer_ = NotificationCenter::defaultCenter().addObserver(GVDunamiDidFinishSendingNotification,
                                                                [this](const Notification& n) { finished_.push_back(n.userInfo["errCode"].asInt(99)); });
  }
  void install(bool messagingApp, const std::string& behaviour) {
    // Without the messaging app the first list is empty, but our own scheme is still routed in the
    // second, so only the partner's side is missing.
    partner_.routeSchemes(messagingApp ? std::vector<std::string>{"dunami", "pelory"} : std::vector<std::string>{},
                          {std::string(GVDunamiDefaultAppId)});
    partner_.writeSettings("http://127.0.0.1:9/", "-", behaviour);
  }
  std::string partnerLog() const { return partner_.log(); }

  testsupport::TemporaryFolder home_;
  testsupport::PartnerApps partner_{home_.path()};
  std::vector<int64_t> finished_;
  ObserverToken observer_;
};

}  // namespace

TEST_F(DunamiRoundTrip, AWebPageAndATextToAChatAndToTheTimeline) {
  install(true, "answer");
  RunLoop loop;
  // Declared before the listener, whose callback holds a reference to it, so it is destroyed after
  // the listener.
  std::vector<std::string> returned;
  auto socketPath = singleInstanceSocketPath(partner_.runFolder().c_str());
  ASSERT_TRUE(socketPath.ok());
  auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) {
    returned.push_back(url);
    return DunamiSDKManager::defaultManager().handleURL(url);
  });
  ASSERT_TRUE(listener.ok()) << listener.error().description;

  DunamiSDKManager& manager = DunamiSDKManager::defaultManager();
  ASSERT_TRUE(manager.registerAPI());
  EXPECT_TRUE(manager.isSessionSendingAvailable());
  EXPECT_TRUE(manager.isTimelineSendingAvailable());

  auto thumb = Image::withColor(Color::rgba(0.2, 0.4, 0.8), {40, 40});
  struct Share {
    std::function<bool()> send;
    // The text expected in the partner's log after its fixed prefix. With no link the share goes
    // out as a text made from the description, which is why the title "dropped" is absent from the
    // third entry.
    std::string noted;
  };
  const std::string place = "http://127.0.0.1:8620/loc/d.jsp?c=西单&x=1";
  const std::vector<Share> shares = {
      {[&] { return manager.sendToSessionTitle("西单大悦城", "西城区西单北大街131号", thumb, place); },
       "a web page to a chat: 西单大悦城 " + place},
      {[&] { return manager.sendToTimelineTitle("西单大悦城", thumb, place); }, "a web page to the timeline: 西单大悦城 " + place},
      {[&] { return manager.sendToSessionTitle("dropped", "我在西单大悦城", thumb, std::nullopt); }, "a text to a chat: 我在西单大悦城"},
      {[&] { return manager.sendToScene(1, std::nullopt, "我在西单", nullptr, std::nullopt); }, "a text to the timeline: 我在西单"},
  };
  for (size_t i = 0; i < shares.size(); ++i) {
    ASSERT_TRUE(shares[i].send()) << i;
    // Shares go one at a time, each waiting for its own end: for i = 2 the loop runs until
    // finished_ holds three codes, or gives up after 30 seconds.
    loop.runUntil([&] { return finished_.size() > i; }, 30);
    ASSERT_EQ(finished_.size(), i + 1) << partnerLog();
    EXPECT_EQ(finished_[i], 0);
    // The URL says only that an answer is waiting; it carries no result, so the code checked above
    // must have come from the pasteboard.
    EXPECT_EQ(returned.back(), std::string(GVDunamiDefaultAppId) + "://sendresp/?");
    EXPECT_NE(partnerLog().find("messaging app: shared " + shares[i].noted), std::string::npos) << partnerLog();
  }
}

TEST_F(DunamiRoundTrip, ACancelledShareAndADamagedAnswer) {
  RunLoop loop;
  std::vector<bool> handled;
  auto socketPath = singleInstanceSocketPath(partner_.runFolder().c_str());
  ASSERT_TRUE(socketPath.ok());
  auto listener = LaunchURLListener::listen(*socketPath, loop, [&](const std::string& url) {
    // The manager's verdict is recorded here and the listener is told true regardless, so a
    // rejected answer can be seen in handled without changing how the socket is answered.
    handled.push_back(DunamiSDKManager::defaultManager().handleURL(url));
    return true;
  });
  ASSERT_TRUE(listener.ok());
  install(true, "cancel");
  ASSERT_TRUE(DunamiSDKManager::defaultManager().sendToSessionTitle("t", "d", nullptr, "http://127.0.0.1/p"));
  loop.runUntil([&] { return !handled.empty(); }, 30);
  ASSERT_EQ(handled, std::vector<bool>{true}) << partnerLog();
  // A cancelled share is still a properly handled answer: handleURL gives true and the code posted
  // is -2.
  EXPECT_EQ(finished_, std::vector<int64_t>{-2});

  // Only the partner's behaviour changes; the listener and both lists carry over, hence the wait
  // for a second entry in handled while finished_ must stay at one.
  install(true, "damage");
  ASSERT_TRUE(DunamiSDKManager::defaultManager().sendToSessionTitle("t", "d", nullptr, "http://127.0.0.1/p"));
  loop.runUntil([&] { return handled.size() > 1; }, 30);
  ASSERT_EQ(handled.size(), 2u) << partnerLog();
  EXPECT_FALSE(handled[1]);
  EXPECT_EQ(finished_.size(), 1u);  // nothing more delivered
}

TEST_F(DunamiRoundTrip, NoMessagingAppInstalled) {
  install(false, "answer");
  DunamiSDKManager& manager = DunamiSDKManager::defaultManager();
  EXPECT_FALSE(manager.isAvailable());
  EXPECT_FALSE(manager.isTimelineSendingAvailable());
  EXPECT_EQ(PeloryApiUtil::getSDKVersion(), "");
  // The request is written, but nothing can open it: the send answers NO.
  EXPECT_FALSE(manager.sendToSessionTitle("t", "d", nullptr, "http://127.0.0.1/p"));
  // A send that cannot start is reported by its return value alone, with no notification.
  EXPECT_TRUE(finished_.empty());
}
