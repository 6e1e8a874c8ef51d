/*
 * Checks how the network's state is derived and announced: reachability monitors, the activity
 * indicator, and the survey that sorts interfaces into Wi-Fi and cellular. The first two are
 * observed through the default notification center, with each fixture collecting what it hears in
 * a list. Forced status, settings and the indicator are shared by the whole process, so the
 * fixtures restore them after each test. Changes made off the main thread are seen only once the
 * main run loop has been drained. The survey is tested on hand-built address lists and needs no
 * real interfaces.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <any>
#include <thread>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_activity_indicator.hpp"
#include "platform/net/network_reachability.hpp"
#include "tests/platform/net/net_test_support.hpp"

namespace {

using platform::NetworkReachability;
using platform::NetworkStatus;

struct ReachabilityEvent {
  // Kept for comparing identity only. It doesn't keep the monitor alive, so it must not be
  // followed once the monitor may be gone.
  NetworkReachability* monitor;
  NetworkStatus status;
  bool onMainThread;
};

class NetworkReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before any monitor starts, as the baseline for showing that the watcher's socket is
    // closed again.
    socketsBefore = nettest::openSocketCount();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kNetworkReachabilityChangedNotification, [this](const platform::Notification& n) {
          // The notification carries the monitor as a shared_ptr inside std::any; any_cast throws
          // if the stored type is a different one.
          auto monitor = std::any_cast<std::shared_ptr<NetworkReachability>>(n.object);
          events.push_back({monitor.get(), monitor->currentReachabilityStatus(), platform::RunLoop::isMainThread()});
        });
  }
  void TearDown() override {
    // Removed first, so that lifting the forced status below can't call into this fixture, whose
    // address the callback holds.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    NetworkReachability::setForcedStatus(std::nullopt);
    platform::Settings::shared().clearOverridesForTesting();
    platform::RunLoop::main().runUntilIdle();
  }

  std::vector<ReachabilityEvent> events;
  int socketsBefore = 0;
};

TEST_F(NetworkReachabilityTest, UnforcedStatusComesFromTheInterfaces) {
  const platform::InterfaceSurvey survey = platform::surveyInterfaces();
  // The result depends on the machine running the test, so it is worked out from the same survey.
  // Wi-Fi wins when both kinds of link are up.
  const NetworkStatus expected = survey.wifi       ? platform::ReachableViaWiFi
                                 : survey.cellular ? platform::ReachableViaWWAN
                                                   : platform::NotReachable;
  EXPECT_EQ(NetworkReachability::reachabilityForInternetConnection()->currentReachabilityStatus(), expected);
  EXPECT_EQ(NetworkReachability::reachabilityWithHostName("www.example.com")->currentReachabilityStatus(), expected);
  EXPECT_EQ(NetworkReachability::reachabilityForLocalWiFi()->currentReachabilityStatus(),
            survey.wifi ? platform::ReachableViaWiFi : platform::NotReachable);
}

TEST_F(NetworkReachabilityTest, ForcedChangesAreAnnouncedOnTheMainThreadToStartedMonitors) {
  auto internet = NetworkReachability::reachabilityForInternetConnection();
  auto wifiOnly = NetworkReachability::reachabilityForLocalWiFi();
  auto silent = NetworkReachability::reachabilityWithHostName("host.invalid");  // never started
  // Forced before the monitors start, so they begin from a known status whatever the machine has.
  // The clear() below then drops anything announced so far.
  NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  ASSERT_TRUE(internet->startNotifier());
  ASSERT_TRUE(wifiOnly->startNotifier());
  events.clear();

  NetworkReachability::setForcedStatus(platform::ReachableViaWWAN);
  // No run loop pass is needed: a change forced on the main thread is announced before
  // setForcedStatus returns, to the monitors in the order they were started.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].monitor, internet.get());
  EXPECT_EQ(events[0].status, platform::ReachableViaWWAN);
  EXPECT_EQ(events[1].monitor, wifiOnly.get());
  EXPECT_EQ(events[1].status, platform::NotReachable) << "a cellular link is no local Wi-Fi";
  // A monitor that was never started announces nothing, yet still answers correctly when asked.
  EXPECT_EQ(silent->currentReachabilityStatus(), platform::ReachableViaWWAN);

  events.clear();
  NetworkReachability::setForcedStatus(platform::ReachableViaWWAN);
  EXPECT_TRUE(events.empty()) << "no change, no notification";

  // Forced from another thread: announced on the main thread.
  std::thread([] { NetworkReachability::setForcedStatus(platform::NotReachable); }).join();
  // The other thread only queues the announcement; it is delivered when the main loop runs.
  platform::RunLoop::main().runUntilIdle();
  // The Wi-Fi monitor already counted the cellular link as not reachable, so for it nothing
  // changed.
  ASSERT_EQ(events.size(), 1u) << "only the monitor whose status changed";
  EXPECT_EQ(events[0].monitor, internet.get());
  EXPECT_EQ(events[0].status, platform::NotReachable);
  EXPECT_TRUE(events[0].onMainThread);

  internet->stopNotifier();
  events.clear();
  // Both monitors would go from unreachable to Wi-Fi here, so the single event shows that
  // stopNotifier took effect.
  NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].monitor, wifiOnly.get());

  // The other monitor is already stopped, so this releases the last started one and with it the
  // watcher's socket.
  wifiOnly.reset();  // a started monitor that goes away stops by itself
  EXPECT_EQ(nettest::openSocketCount(), socketsBefore) << "the watcher closes with the last monitor";
}

TEST_F(NetworkReachabilityTest, TheSettingForcesAStatus) {
  auto monitor = NetworkReachability::reachabilityForInternetConnection();
  const std::pair<const char*, NetworkStatus> cases[] = {
      {"none", platform::NotReachable}, {"wifi", platform::ReachableViaWiFi}, {"cellular", platform::ReachableViaWWAN}};
  for (const auto& [value, status] : cases) {
    // The setting is read at each query: the same monitor follows all three values without being
    // started or rebuilt.
    platform::Settings::shared().setOverrideForTesting(platform::kNetworkReachabilityStatusSetting, value);
    EXPECT_EQ(monitor->currentReachabilityStatus(), status) << value;
  }
  // The setting still says "cellular" from the last pass, so a Wi-Fi answer proves which of the
  // two takes precedence.
  NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  EXPECT_EQ(monitor->currentReachabilityStatus(), platform::ReachableViaWiFi) << "a test's forcing wins";
}

class NetworkActivityIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The indicator is one shared object, so its count and visibility are reset both before and
    // after each test.
    indicator.resetForTesting();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kNetworkActivityIndicatorVisibilityChangedNotification,
        [this](const platform::Notification& n) { shown.push_back(std::any_cast<platform::Value>(n.object).asBool()); });
  }
  void TearDown() override {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    indicator.resetForTesting();
  }
  platform::NetworkActivityIndicator& indicator = platform::NetworkActivityIndicator::shared();
  std::vector<bool> shown;
};

TEST_F(NetworkActivityIndicatorTest, ShowsWhileActivityIsCountedOrVisibilityIsSet) {
  auto& loop = platform::RunLoop::main();
  indicator.beginActivity();
  indicator.beginActivity();
  // Two begins and one end leave a count of 1, so the indicator has to stay visible.
  indicator.endActivity();
  loop.runUntilIdle();
  EXPECT_TRUE(indicator.isVisible());
  indicator.endActivity();
  // Two begins against three ends would give -1 if the count could go below zero, and the next
  // begin would then fail to show the indicator.
  indicator.endActivity();  // unpaired: stays at zero
  loop.runUntilIdle();
  EXPECT_EQ(indicator.activityCount(), 0);
  EXPECT_FALSE(indicator.isVisible());
  // Five calls, but only the two real changes of visibility are announced.
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));

  indicator.setVisible(true);
  EXPECT_TRUE(indicator.isVisible());
  indicator.setVisible(false);
  // Setting visibility directly on the main thread is announced at once, with no run loop pass in
  // between, unlike the counted activity above.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
}

// Eight threads make 1000 pairs each. A lost update among those 16000 calls would leave the count
// away from zero or the indicator showing.
TEST_F(NetworkActivityIndicatorTest, ConcurrentBeginsAndEndsBalance) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < 1000; ++i) {
        indicator.beginActivity();
        indicator.endActivity();
      }
    });
  }
  // All threads must be joined before the loop is drained, or an announcement could still be
  // queued afterwards.
  for (auto& thread : threads) thread.join();
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(indicator.activityCount(), 0);
  EXPECT_FALSE(indicator.isVisible());
  // How many changes are announced depends on scheduling and may be none, so only the last one is
  // checked.
  if (!shown.empty()) {
    EXPECT_FALSE(shown.back()) << "the last announcement is the final state";
  }
}

}  // namespace

namespace {

TEST(InterfaceSurveyTest, KindsOfLinkComeFromNamesFlagsAndAddresses) {
  struct Interface {
    const char* name;
    unsigned flags;
    const char* address;  // IPv4 or IPv6 text
  };
  struct Case {
    std::vector<Interface> interfaces;
    bool wifi;
    bool cellular;
  };
  const unsigned up = IFF_UP | IFF_RUNNING;
  // Wired eth0 counts as Wi-Fi, while wwan, ppp and rmnet names count as cellular. A link needs
  // both the up and running flags and an address beyond link-local, which rules out 169.254.x.x
  // and fe80:: addresses. The last case shows that both kinds can be reported together.
  const Case cases[] = {
      {{{"lo", up | IFF_LOOPBACK, "127.0.0.1"}}, false, false},
      {{{"eth0", up, "10.1.2.3"}}, true, false},
      {{{"wlan0", up, "192.168.1.9"}}, true, false},
      {{{"wwan0", up, "100.64.1.1"}}, false, true},
      {{{"ppp0", up, "2001:db8::1"}}, false, true},
      {{{"eth0", IFF_UP, "10.1.2.3"}}, false, false},         // no carrier
      {{{"eth0", up, "169.254.3.4"}}, false, false},         // link-local only
      {{{"eth0", up, "fe80::1"}}, false, false},
      {{{"rmnet0", up, "10.0.0.2"}, {"wlp2s0", up, "10.0.0.3"}}, true, true},
  };
  for (const Case& c : cases) {
    // Sized up front because the list stores pointers into these vectors; growing them later would
    // leave those pointers dangling.
    std::vector<ifaddrs> items(c.interfaces.size());
    std::vector<sockaddr_storage> addresses(c.interfaces.size());
    std::vector<std::string> names;
    // All names are copied before data() is taken below, since a reallocation would move short
    // strings. The copies also give ifa_name the writable char pointer it requires.
    for (const auto& i : c.interfaces) names.emplace_back(i.name);
    for (size_t k = 0; k < items.size(); ++k) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&addresses[k]);
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&addresses[k]);
      // Both pointers view the same storage. The address text decides the family: inet_pton
      // returns 1 only for the family whose syntax matches.
      if (inet_pton(AF_INET, c.interfaces[k].address, &v4->sin_addr) == 1) v4->sin_family = AF_INET;
      else if (inet_pton(AF_INET6, c.interfaces[k].address, &v6->sin6_addr) == 1) v6->sin6_family = AF_INET6;
      items[k] = {};
      items[k].ifa_name = names[k].data();
      items[k].ifa_flags = c.interfaces[k].flags;
      items[k].ifa_addr = reinterpret_cast<sockaddr*>(&addresses[k]);
      // The last entry ends the list with null, as getifaddrs does. The vectors own the memory, so
      // freeifaddrs must not be called on it.
      items[k].ifa_next = k + 1 < items.size() ? &items[k + 1] : nullptr;
    }
    auto survey = platform::surveyInterfaceList(items.data());
    EXPECT_EQ(survey.wifi, c.wifi) << c.interfaces[0].name << " " << c.interfaces[0].address;
    EXPECT_EQ(survey.cellular, c.cellular) << c.interfaces[0].name << " " << c.interfaces[0].address;
  }
}

}  // namespace
