/*
 * Checks the count of running network activities and the indicator visibility it drives, plus a
 * few stored connection flags. Begin and End calls change the count of the platform's shared
 * indicator, which downloads also use directly, so one number covers both. Visibility changes
 * arrive as notifications on the main run loop and are appended to shown. The tests therefore call
 * settle() before looking at visibility or shown, while the count can be read at once.
 */
#include "core/net_state.hpp"

#include <gtest/gtest.h>

#include <any>
#include <thread>
#include <vector>

#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/value.hpp"
#include "platform/net/network_activity_indicator.hpp"

namespace {

// Records what the platform's network-activity indicator was told: requests counted here share
// one indicator with the downloads that count on the platform directly.
class NetStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The indicator is one shared object, so a count left behind by another test would carry over
    // without this reset.
    indicator.resetForTesting();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kNetworkActivityIndicatorVisibilityChangedNotification, [this](const platform::Notification& n) {
          EXPECT_TRUE(platform::RunLoop::isMainThread());
          shown.push_back(std::any_cast<platform::Value>(n.object).asBool());
        });
  }
  void TearDown() override {
    // The observer captures this, so it must be removed before the fixture is destroyed. Removing
    // it ahead of the reset also keeps it from recording anything the reset causes.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    indicator.resetForTesting();
  }
  void settle() { platform::RunLoop::main().runUntilIdle(); }
  platform::NetworkActivityIndicator& indicator = platform::NetworkActivityIndicator::shared();
  std::vector<bool> shown;
};

}  // namespace

TEST_F(NetStateTest, BeginBeginEndKeepsTheIndicatorThenTheLastEndHidesIt) {
  NetStateBeginActivity();
  NetStateBeginActivity();
  settle();
  EXPECT_TRUE(NetStateIsActivityIndicatorVisible());
  EXPECT_TRUE(indicator.isVisible());
  NetStateEndActivity();
  settle();
  EXPECT_TRUE(NetStateIsActivityIndicatorVisible());
  EXPECT_EQ(NetStateActivityCount(), 1);
  NetStateEndActivity();
  settle();
  EXPECT_FALSE(NetStateIsActivityIndicatorVisible());
  // The count went 1, 2, 1, 0, and just the steps away from 0 and back to it are reported.
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(NetStateTest, RequestsAndDownloadsShareOneCount) {
  NetStateBeginActivity();
  indicator.beginActivity();  // a tile download
  EXPECT_EQ(NetStateActivityCount(), 2);
  NetStateEndActivity();
  settle();
  EXPECT_TRUE(indicator.isVisible()) << "the download still runs";
  indicator.endActivity();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 0);
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(NetStateTest, EndAtZeroDoesNothing) {
  NetStateEndActivity();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 0);
  EXPECT_TRUE(shown.empty());
  // Had the extra End taken the count to -1, this Begin would bring it to 0 instead of 1.
  NetStateBeginActivity();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 1);
  EXPECT_EQ(shown, (std::vector<bool>{true}));
  NetStateEndActivity();
  settle();
}

TEST_F(NetStateTest, ConcurrentBeginsAndEndsBalance) {
  std::vector<std::thread> threads;
  // Eight threads make 160,000 pairs in total; an update lost between threads could leave the
  // count off zero.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 20000; ++i) {
        NetStateBeginActivity();
        NetStateEndActivity();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  settle();
  EXPECT_EQ(NetStateActivityCount(), 0);
  EXPECT_FALSE(NetStateIsActivityIndicatorVisible());
  // Thread timing decides how often visibility changes, so the number of notifications is left
  // open and may be zero. If there were some, the last must hide the indicator.
  if (!shown.empty()) {
    EXPECT_FALSE(shown.back());
  }
}

TEST(NetStateFlags, StoreAndRead) {
  struct Case {
    void (*set)(bool);
    bool (*get)();
  };
  const Case cases[] = {
      {NetStateSetCellular, NetStateIsCellular},
      {NetStateSetStreetViewCellularPermitted, NetStateIsStreetViewCellularPermitted},
      {NetStateSetNotReachable, NetStateIsNotReachable},
  };
  for (const Case& c : cases) {
    // The flags outlive this test, so each has to start false and is put back to false at the end.
    EXPECT_FALSE(c.get());
    c.set(true);
    EXPECT_TRUE(c.get());
    c.set(false);
    EXPECT_FALSE(c.get());
  }
  NetStateSetCellularPermitted(true);  // recorded only
  NetStateSetCellularPermitted(false);
}
