// Become-active and enter-background: the times they keep, what reaches the modules on which
// thread, and what the background step stores.
#include "platform/foundation/application_notifications.hpp"
#include "platform/foundation/notification_center.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"

namespace sdktest {
namespace {

// Moves a hand-driven clock and posts the platform's life-cycle notifications, then checks what
// the SDK kept. The time totals can be read as soon as post returns, but the step after entering
// the background runs off the main thread, so tests wait on backgroundRunsForTesting before they
// look at the journal or the store.
class LifeCycleTest : public SdkTest {
 protected:
  static void post(std::string_view name) { platform::NotificationCenter::defaultCenter().post(name); }
};

TEST_F(LifeCycleTest, ForegroundAndBackgroundTimesAreAddedUp) {
  server_.setReply(200, resultOnly('\x05'));
  enableAndStart();
  const auto model = AnaModel::getDefualtAnaModel();

  // Become-active before any background adds nothing to the background total.
  clock_->advance(5);
  post(platform::ApplicationDidBecomeActiveNotification);
  EXPECT_EQ(sdk()->resumeTime(), 1'400'000'005'000);
  EXPECT_EQ(model->snapshot().appUseTime, 0);
  EXPECT_EQ(model->snapshot().lastRecordTime, 1'400'000'005'000);

  clock_->advance(60.25);
  post(platform::ApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(sdk()->backGroundTime(), 1'400'000'065'250);
  // The foreground stretch goes to appAvaTime: active at 5'000 ms, background at 65'250 ms, so
  // 60'250.
  EXPECT_EQ(model->snapshot().appAvaTime, 60'250);
  // Waiting here keeps the journal in order; the next resume could otherwise be noted before a
  // module has seen this enterBack.
  ASSERT_TRUE(waitFor([] { return sdk()->backgroundRunsForTesting() == 1; }));

  clock_->advance(10);
  post(platform::ApplicationDidBecomeActiveNotification);
  // appUseTime takes the time spent away: background at 65'250, active again at 75'250.
  EXPECT_EQ(model->snapshot().appUseTime, 10'000);
  clock_->advance(2);
  post(platform::ApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(model->snapshot().appAvaTime, 62'250);
  ASSERT_TRUE(waitFor([] { return sdk()->backgroundRunsForTesting() == 2; }));

  // Resumes reach the modules on the main thread, the background step off it, in module order.
  std::vector<std::string> seen;
  for (const auto& line : journal_->all()) {
    if (line.find("resumed") != std::string::npos || line.find("enterBack") != std::string::npos) seen.push_back(line);
  }
  // The missing @main suffix on the enterBack lines is what shows they ran off the main thread.
  EXPECT_EQ(seen, (std::vector<std::string>{"3:resumed@main", "1:resumed@main", "2:resumed@main", "3:enterBack",
                                            "1:enterBack", "2:enterBack", "3:resumed@main", "1:resumed@main",
                                            "2:resumed@main", "3:enterBack", "1:enterBack", "2:enterBack"}));
}

TEST_F(LifeCycleTest, TheBackgroundStepStoresWhatTheRecordQueueHolds) {
  // SetUp resets the register and adds only the local strategy type, so the record type must be
  // registered here.
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<anatest::PayloadRecord>(
      AnaPersistTypeEventRecord);
  server_.setReply(200, resultOnly('\x05'));
  enableAndStart();
  AnaLocalDataRecordInterface::sharedInstance().saveObject(anatest::record("queued before leaving"));
  platform::Error error;
  // The record is still only queued, so the row found later must come from the background step.
  EXPECT_EQ(AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfType(AnaPersistTypeEventRecord, &error), 0);
  post(platform::ApplicationDidEnterBackgroundNotification);
  ASSERT_TRUE(waitFor([] { return sdk()->backgroundRunsForTesting() == 1; }));
  const auto rows =
      AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfType(AnaPersistTypeEventRecord, 10, &error);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(anatest::payloadOf(rows->front()), "queued before leaving");
}

TEST_F(LifeCycleTest, NothingIsObservedBeforeTheLocalStartUp) {
  // The SDK has not been enabled. The first test sees the times change right after post, so zeros
  // here are not just a late update.
  post(platform::ApplicationDidBecomeActiveNotification);
  post(platform::ApplicationDidEnterBackgroundNotification);
  EXPECT_EQ(sdk()->resumeTime(), 0);
  EXPECT_EQ(sdk()->backGroundTime(), 0);
}

}  // namespace
}  // namespace sdktest
