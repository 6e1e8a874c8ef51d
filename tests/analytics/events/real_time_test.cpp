// The real-time buffer's thresholds and timer, its byte limit, its merging form, the uploader
// against a loopback server and the pull interface.
#include <gtest/gtest.h>

#include "tests/analytics/events/events_test_support.hpp"

namespace {

using eventtest::EventsTest;

// A listener that counts how often it was told.
class CountingNotifier : public AnaUplaodNotifier {
 public:
  // Only counts and leaves the buffer alone, so a test sees the moment of the call and decides
  // itself when the events are taken.
  void reachMaxsize() override { ++told; }
  int told = 0;
};

// `storedLength` imitates the length a record has once it was stored; 0 stands for one that never
// was. The byte limit adds up these lengths.
std::shared_ptr<NSEventRecord> event(const std::string& name, int32_t storedLength = 0) {
  auto record = NSEventRecord::initWithEName(name, "", "", "", 1, 0, 0, true);
  record->setEncLength(storedLength);
  return record;
}

// Replaces the strategy with a changed copy, so that only the question of who decides the limits
// differs from before.
void setUseServer(bool useServer) {
  const auto sdk = Analytics::getDefualtAnalytics();
  auto strategy = std::make_shared<AnaLocalStrategy>(*sdk->localStrategy());
  strategy->useServer = useServer;
  sdk->setLocalStrategy(strategy);
}

TEST_F(EventsTest, TheTenthEventSendsAtOnceAndASingleOneWaitsSixtySeconds) {
  const auto notifier = std::make_shared<CountingNotifier>();
  realTime()->setMaxSizeDataListener(notifier);
  // Nine events stay one below the default count of 10, so only the timer is waiting for them.
  for (int i = 0; i < 9; ++i) realTime()->saveObject(event("e" + std::to_string(i)));
  EXPECT_EQ(notifier->told, 0);
  EXPECT_TRUE(realTime()->timerRunningForTesting());
  realTime()->saveObject(event("e9"));
  EXPECT_EQ(notifier->told, 1);
  // Reaching the count must also stop the timer, or the same events would be announced a second
  // time when it ran out.
  EXPECT_FALSE(realTime()->timerRunningForTesting());

  // The counting listener takes nothing, so the test empties the buffer itself. Otherwise "single"
  // would be the eleventh event and not the first of a new wait.
  ASSERT_TRUE(realTime()->getUploadPkg(0));  // the listener's part: the buffer is taken
  realTime()->saveObject(event("single"));
  // Stops half a second short of the 60, then adds the other half, so both sides of the limit are
  // tested. The loop has to run each time, since moving the clock alone fires no timer.
  clock_->advance(59.5);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(notifier->told, 1);
  clock_->advance(0.5);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(notifier->told, 2);
}

TEST_F(EventsTest, TheHostsLimitsApplyOnlyWhileTheServerDoesNotDecide) {
  struct Case {
    const char* what;
    int hostSeconds;
    int hostCount;
    bool useServer;
    int seconds;
    int count;
  };
  // The host's values count only when they are in range and the server does not decide. 4 s and
  // 601 s fall outside the range for the duration and 51 outside that for the count, so the
  // defaults of 60 s and 10 events remain.
  const std::vector<Case> cases{
      {"defaults", 0, 0, false, 60, 10},
      {"host duration 30 s and count 5", 30, 5, false, 30, 5},
      {"the server decides", 30, 5, true, 60, 10},
      {"4 s is ignored", 4, 0, false, 60, 10},
      {"601 s is ignored", 601, 0, false, 60, 10},
      {"count 51 is ignored", 0, 51, false, 60, 10},
  };
  for (const auto& c : cases) {
    // Without a fresh buffer, the 30 s and 5 of an earlier row could still be in force where a
    // later row expects the value to be ignored.
    AnaRealTimeEventHandler::resetForTesting();
    setUseServer(c.useServer);
    // 0 in the table means that the host makes no call at all, not that it asks for 0.
    if (c.hostSeconds) AnalyticsInterface::setUserRealEventDurationSecond(c.hostSeconds);
    if (c.hostCount) AnalyticsInterface::setRealTimeEventUploaMaxCount(c.hostCount);
    EXPECT_EQ(realTime()->effectiveDurationSeconds(), c.seconds) << c.what;
    EXPECT_EQ(realTime()->effectiveCount(), c.count) << c.what;
  }
  // The strategy's own values (minutes) rule while the server decides.
  realTime()->setRealEventDuration(3);
  realTime()->setRealEventMaxCount(20);
  // No host limit is in force after the last row, whose 51 was ignored, so the strategy's values
  // show through: 3 minutes are 180 seconds.
  EXPECT_EQ(realTime()->effectiveDurationSeconds(), 180);
  EXPECT_EQ(realTime()->effectiveCount(), 20);
  // The merging buffer keeps its own strategy values.
  EXPECT_EQ(AnaRealTimeMergeEventHandler::sharedInstance()->effectiveCount(), 10);
}

TEST_F(EventsTest, RecordsPastTheByteLimitAreStoredNotSent) {
  module();  // the record kinds registered
  struct Case {
    const char* what;
    std::vector<int32_t> lengths;
    size_t sent;
  };
  // In the second row 10,000 + 20,000 = 30,000 is below the limit, and 720 more makes exactly
  // 30,720, so two records go. The last two stay with the third, even the one of length 0, because
  // nothing behind the cut is sent.
  const std::vector<Case> cases{
      {"never stored: all go", {0, 0, 0, 0}, 4},
      {"the one that makes exactly 30,720 and every later one stay", {10000, 20000, 720, 1, 0}, 2},
      {"the first alone reaches the limit", {30720, 1}, 0},
  };
  for (const auto& c : cases) {
    platform::Error error;
    // Removes the records that the row before left in the store, which would otherwise be counted
    // again below.
    ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(2, &error));
    for (size_t i = 0; i < c.lengths.size(); ++i) realTime()->saveObject(event("r" + std::to_string(i), c.lengths[i]));
    const auto package = realTime()->getUploadPkg(AnaRealTimeEventHandler::kUploadByteLimit);
    const auto body = package ? std::dynamic_pointer_cast<NSEventRecordPackage>(package->sBuffer) : nullptr;
    // When the first record already reaches the limit there may be no package at all; a missing
    // body counts as 0 sent.
    EXPECT_EQ(body ? body->list.size() : 0u, c.sent) << c.what;
    if (package) {
      EXPECT_EQ(package->cmd, 11);
    }
    // Whatever is not sent must be in the store, so sent and stored add up to the whole row and no
    // record is lost. No flush is needed before counting.
    EXPECT_EQ(storedCount(), static_cast<int>(c.lengths.size() - c.sent)) << c.what;
    EXPECT_TRUE(realTime()->bufferedForTesting().empty());
  }
}

TEST_F(EventsTest, TwoMergedRealTimeEventsOfOneNameBecomeOneRecord) {
  ASSERT_TRUE(handler()->recordAndMergeUserEventAndUpload("scroll", true, 1, 1, platform::Value()));
  ASSERT_TRUE(handler()->recordAndMergeUserEventAndUpload("scroll", true, 2, 2, platform::Value()));
  const auto buffered = realTime()->bufferedForTesting();
  ASSERT_EQ(buffered.size(), 1u);
  // hmwEC carries how many events were merged, here 2, and elapse is their sum, 1 + 2 = 3.
  EXPECT_EQ(buffered[0]->params["hmwEC"].asInt(), 2);
  EXPECT_EQ(buffered[0]->elapse, 3);
}

TEST_F(EventsTest, TheUploaderSendsCommandElevenAndKeepsWhatTheServerRefuses) {
  enableWithEvents();
  waitForQueue();
  // Accepted: the events reach the server and nothing is stored.
  ASSERT_TRUE(handler()->recordUserEventAndImmediateUpload("now", true, 5, 6, platform::Value()));
  waitForQueue();
  EXPECT_EQ(deliveredNames(11), std::vector<std::string>{"now"});

  // Refused by result code: the events go to the record queue for the next mixed upload.
  AnaUploadReply refused;
  refused.result = 3;
  server_.setReply(11, refused);
  ASSERT_TRUE(handler()->recordUserEventAndImmediateUpload("again", true, 0, 0, platform::Value()));
  waitForQueue();
  EXPECT_TRUE(logged("WARN: Hmw failed realtime event uploading with nil rsp or without OK resultcode"));
  // The refused event waits in the record queue, which would write it only with a later batch; the
  // flush makes it visible in the store now.
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  EXPECT_EQ(storedNames(), std::vector<std::string>{"again"});
}

TEST_F(EventsTest, ATransportFailureOrARefusedUploadPutsTheEventsBack) {
  module();
  for (bool refusedByHost : {false, true}) {
    AnaLocalDataRecordInterface::resetForTesting();
    // Nothing connects to this URL: the handler is never queued, and the test calls its hooks
    // directly.
    auto item = std::make_shared<AnaRequestDataPackage>(anaEventUploadRequest({event(refusedByHost ? "b" : "a")}, 11), 1,
                                                        AnaRealTimeEventUploader::kHandlerKey, "http://127.0.0.1:1/");
    AnaRealTimeEventUploader uploader;
    uploader.setRequest(item);
    if (refusedByHost) {
      uploader.onRequestCancel();
    } else {
      uploader.failWithResponse(platform::Error{"AnalyticsErrorDomain", 11, "error network not avaliable", {}});
    }
    // The flush belongs inside the loop, because the next pass resets the record queue and "a" has
    // to be in the store before that.
    AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  }
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(EventsTest, ThePullInterfaceHandsOutOnePackageUntilConfirmed) {
  module();
  const auto uploader = AnaRealTimeEventUploader::sharedInstance();
  platform::Error error;
  EXPECT_FALSE(uploader->getUploadData(false, &error)) << "nothing buffered";
  realTime()->saveObject(event("p1"));
  const auto first = uploader->getUploadData(false, &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(error.code, 0);
  // p2 is buffered while p1 is pending. The next call must hand out p1's bytes again and not mix
  // p2 into them.
  realTime()->saveObject(event("p2"));
  const auto second = uploader->getUploadData(false, &error);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(error.code, 8);
  EXPECT_EQ(error.description,
            "invalid callable, set cleanDataAtomatic to NO must call uploadFinishWithResult before another call of  "
            "getUploadData");

  // The bytes are the envelope the server reads.
  const auto decoded = decodeUploadRequest(*first, "detail", analyticsDefaultBodyKey());
  // The decoder returns either a request or something else; the pointer is null in the second
  // case, so it is asserted before use.
  const auto* request = std::get_if<AnaUploadRequest>(&decoded);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->record.cmd, 11);
  const auto list = eventrecord::readEventList(std::vector<char>(request->body.begin(), request->body.end()));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].eventName, "p1");

  // A failure puts the package back; then the next package can be taken.
  EXPECT_TRUE(uploader->uploadFinishWithResult(false, nullptr));
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  // Only p1 returns to the store. p2 was never part of the pending package and is still buffered,
  // so it forms the next one.
  EXPECT_EQ(storedNames(), std::vector<std::string>{"p1"});
  platform::Error none;
  EXPECT_TRUE(uploader->getUploadData(false, &none));
  EXPECT_EQ(none.code, 0);
  // Settles the package on the shared uploader, so that none stays pending after the test.
  EXPECT_TRUE(uploader->uploadFinishWithResult(true, nullptr));
}

TEST_F(EventsTest, AFlushMovesTheBufferIntoTheStore) {
  module();
  realTime()->saveObject(event("f1"));
  realTime()->saveObject(event("f2"));
  realTime()->flushObjectsToDB();
  EXPECT_TRUE(realTime()->bufferedForTesting().empty());
  EXPECT_FALSE(realTime()->timerRunningForTesting());
  // The names are read without flushing the record queue, so the buffer has to write to the store
  // directly and keep the order of arrival.
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"f1", "f2"}));
}

}  // namespace
