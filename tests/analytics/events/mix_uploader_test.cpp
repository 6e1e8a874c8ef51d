// The mixed package uploader: its package size, when it uploads by mode and count, how a package
// is cut, what a failure does, the pull interface, and uploads against a loopback server.
#include <gtest/gtest.h>

#include "analytics/analytics_operation_center.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "platform/foundation/settings.hpp"
#include "tests/analytics/events/events_test_support.hpp"

namespace {

using eventtest::EventsTest;

// Fixture for the mixed uploader: its helpers fill the store directly, change the strategy and
// build replies, so that a test can drive the shared uploader step by step. The uploader is one
// shared object, so a size, a failure count or an uploading flag set in one step is still there in
// the next.
class MixUploaderTest : public EventsTest {
 protected:
  static std::shared_ptr<AnaMixDataUploader> uploader() { return AnaMixDataUploader::sharedInstance(); }

  // Stores `count` events directly.
  static void store(int count, const std::string& prefix = "s") {
    AnalyticsPersistObjects records;
    for (int i = 0; i < count; ++i) {
      records.push_back(NSEventRecord::initWithEName(prefix + std::to_string(i), "v", "", "", i, 0, 0, true));
    }
    platform::Error error;
    ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->saveObjects(records, &error)) << error.description;
  }
  // Copies the strategy in force and changes only the mode in the copy, so the other values stay
  // as they were and the SDK is handed a new object instead of having its current one altered.
  static void setMode(int mode) {
    const auto sdk = Analytics::getDefualtAnalytics();
    auto strategy = std::make_shared<AnaLocalStrategy>(*sdk->localStrategy());
    strategy->uploadStrategy = mode;
    sdk->setLocalStrategy(strategy);
  }
  // A null package, and a package whose body is not a mixed one, both count as 0, so a test that
  // needs a real batch has to assert the number it expects.
  static size_t packageSize(const std::shared_ptr<NSRequestPackage>& package) {
    const auto mix = package ? std::dynamic_pointer_cast<NSMixPackage>(package->sBuffer) : nullptr;
    return mix ? anaMixGetUploadElements(*mix).size() : 0;
  }
  static std::shared_ptr<NSResponsePackage> reply(int8_t result) {
    auto response = std::make_shared<NSResponsePackage>();
    response->result = result;
    return response;
  }
};

TEST_F(MixUploaderTest, ThePackageSizeTakesOnly21To99) {
  struct Case {
    int value;
    int expected;
  };
  // The rows share one uploader, so their order matters: 0 comes last and must leave the 99 of the
  // row before it.
  for (const auto& c : std::vector<Case>{{20, 50}, {100, 50}, {21, 21}, {99, 99}, {0, 99}}) {
    uploader()->setMaxPkgSize(c.value);
    EXPECT_EQ(uploader()->maxPkgSize(), c.expected) << c.value;
  }
}

// The host's setting in work type 1 comes after the enable call, when the uploader exists.
TEST_F(MixUploaderTest, TheHostsPackageSizeReachesTheRunningUploader) {
  // Taken before the enable call and read through this same pointer afterwards, so a size that
  // reached only some newly made uploader would fail the test.
  const auto running = uploader();
  ASSERT_TRUE(AnalyticsInterface::enableAnalyticsWithoutNetwork("u", std::nullopt));
  ASSERT_TRUE(waitFor([] { return Analytics::getDefualtAnalytics()->localServiceRunsForTesting() == 1; }));
  for (const int size : {20, 100, 10, 64}) {
    ASSERT_TRUE(AnalyticsInterface::setStrategyForMaxPkgSize(size, 0));
    // The host's path has other limits than the setter above: 20 and 100 arrive unchanged here,
    // while 10 turns into 100.
    EXPECT_EQ(running->maxPkgSize(), size == 10 ? 100 : size) << size;
  }
  ASSERT_TRUE(AnalyticsInterface::setStrategyForMaxPkgSize(50, 0));  // as a new run starts
}

TEST_F(MixUploaderTest, TheModeAndTheCountDecideWhenStoredRecordsGoOut) {
  enableWithEvents();
  waitForQueue();
  platform::Error error;
  // Clears whatever enabling has stored, so that `stored` below can truthfully start at 0.
  ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(2, &error));
  struct Case {
    int mode;
    bool wifi;
    int stored;
    bool onPersist;  // checkMaxSizeWithStrategy
    bool onStart;    // checkOnstartUploadWithStrategy
  };
  // Mode 0 sends on persist at any count, even 0, but at start only with a record waiting. Mode 1
  // sends on persist from 25 records on Wi-Fi or 50 on cellular, and not at start. Mode 2 sends at
  // start only. Mode 3 joins both: the thresholds of mode 1 on persist, and any waiting record at
  // start.
  const std::vector<Case> cases{
      {0, false, 0, true, false},  {0, false, 1, true, true},    {1, true, 24, false, false},
      {1, true, 25, true, false},  {1, false, 49, false, false}, {1, false, 50, true, false},
      {2, false, 50, false, true}, {3, true, 25, true, true},    {3, false, 49, false, true},
      {3, false, 0, false, false},
  };
  int stored = 0;
  for (const auto& c : cases) {
    platform::NetworkReachability::setForcedStatus(c.wifi ? platform::ReachableViaWiFi : platform::ReachableViaWWAN);
    setMode(c.mode);
    // The store is rewritten only when the count changes; neighbouring rows with the same count
    // reuse the records, since the two checks send nothing themselves.
    if (c.stored != stored) {
      ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(2, &error));
      store(c.stored);
      stored = c.stored;
    }
    EXPECT_EQ(uploader()->checkMaxSizeWithStrategy(), c.onPersist) << "mode " << c.mode << ", " << c.stored;
    EXPECT_EQ(uploader()->checkOnstartUploadWithStrategy(), c.onStart) << "mode " << c.mode << ", " << c.stored;
  }
}

TEST_F(MixUploaderTest, APackageHoldsTwiceTheRecordsOnWiFiAndHalfAfterRepeatedFailures) {
  enableWithEvents();
  waitForQueue();
  // More than the largest package expected below (100), so the package size sets the result and
  // not a store that runs out.
  store(120);
  struct Case {
    const char* what;
    bool wifi;
    int failures;  // failed uploads in a row before the package is built
    size_t records;
  };
  // The base is 50 records. Wi-Fi doubles it to 100; on cellular the fourth failure in a row
  // halves it to 25, while three change nothing. Wi-Fi still gives 100 after four failures.
  const std::vector<Case> cases{
      {"Wi-Fi", true, 0, 100},
      {"cellular", false, 0, 50},
      {"cellular after three failures", false, 3, 50},
      {"cellular after four failures", false, 4, 25},
      {"Wi-Fi after four failures", true, 4, 100},
  };
  for (const auto& c : cases) {
    // Starts each row without the failures of the row before. The module is registered again
    // because the reset uploader has to learn anew whose records it may take.
    AnaMixDataUploader::resetForTesting();
    uploader()->registMixUploadModule(1, module());
    for (int i = 0; i < c.failures; ++i) {
      // Each failure is reported by a handler of its own, yet the shared uploader's next package
      // shrinks, so the count of failures must not live in the single handler.
      AnaMixDataUploader handler;
      handler.finishWithResponse(reply(1));
    }
    platform::NetworkReachability::setForcedStatus(c.wifi ? platform::ReachableViaWiFi : platform::ReachableViaWWAN);
    // The limit 0 means no byte limit, and `false` leaves the records in the store. Were they
    // taken, the first two rows would ask for 150 of the 120 records and the later ones would find
    // nothing.
    EXPECT_EQ(packageSize(uploader()->getUploadPkg(0, false)), c.records) << c.what;
    EXPECT_EQ(uploader()->lastPackageCount(), static_cast<int>(c.records)) << c.what;
  }
}

TEST_F(MixUploaderTest, TheByteLimitCutsBeforeTheRecordThatReachesIt) {
  struct Case {
    std::vector<int32_t> lengths;
    int limit;
    size_t kept;
  };
  // A record is kept while the running sum stays below the limit. With 600, 100 + 200 = 300 fits
  // but 300 more makes exactly 600, so two are kept; with 601 all three are. The cut is final: in
  // the last row 10 + 900 passes 500, and the record of length 1 behind it is dropped too, though
  // it would fit. Limit 0 keeps all.
  const std::vector<Case> cases{
      {{100, 200, 300}, 0, 3},
      {{100, 200, 300}, 600, 2},
      {{100, 200, 300}, 601, 3},
      {{700, 1}, 700, 0},
      {{10, 900, 1}, 500, 1},
  };
  for (const auto& c : cases) {
    AnalyticsPersistObjects records;
    for (int32_t length : c.lengths) {
      records.push_back(std::make_shared<NSEventRecord>());
      // These records never pass through the store, so the length that the cut adds up is set by
      // hand.
      records.back()->setEncLength(length);
    }
    EXPECT_EQ(AnaMixDataUploader::doSizeProtect(records, 50, c.limit).size(), c.kept) << c.limit;
  }
}

TEST_F(MixUploaderTest, WhenTheFirstRecordAloneFillsTheLimitNothingIsSent) {
  enableWithEvents();
  waitForQueue();
  NSEventRecord huge;
  huge.eventName = "huge";
  huge.eventValue = std::string(70000, 'x');
  platform::Error error;
  ASSERT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->saveObject(huge, &error));
  // Read after the queue has drained, so requests caused by enabling are not taken for an upload
  // of the huge record.
  const size_t before = server_.http().requestCount();
  EXPECT_FALSE(uploader()->doUpload());
  // A refused start must not leave the flag set, or every later doUpload would be turned away as a
  // second upload.
  EXPECT_FALSE(uploader()->isUploading());
  waitForQueue();
  EXPECT_EQ(server_.http().requestCount(), before);
  EXPECT_EQ(storedCount(), 1);
}

TEST_F(MixUploaderTest, AnUploadDeliversTheBatchAndAFailedOnePutsItBack) {
  enableWithEvents();
  waitForQueue();
  store(3, "ok");
  ASSERT_TRUE(uploader()->doUpload());
  // Has to come before waitForQueue: the first upload holds the uploading flag only until its
  // reply is handled.
  EXPECT_FALSE(uploader()->doUpload()) << "one upload at a time";
  waitForQueue();
  EXPECT_EQ(deliveredNames(207), (std::vector<std::string>{"ok0", "ok1", "ok2"}));
  EXPECT_EQ(storedCount(), 0);
  EXPECT_FALSE(uploader()->isUploading());

  // The transport succeeds here and only the result code is not 0, so this covers the path through
  // a finished response, not the one through an error.
  AnaUploadReply refused;
  refused.result = 2;
  server_.setReply(207, refused);
  store(2, "kept");
  ASSERT_TRUE(uploader()->doUpload());
  waitForQueue();
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"kept0", "kept1"}));
  EXPECT_FALSE(uploader()->isUploading());
  EXPECT_TRUE(logged("ERROR: AnaMixDataUploader failed with  error result code"));

  // A transport failure and a refusal by the host put the batch back too.
  for (bool refusedByHost : {false, true}) {
    // The batch is kept0 and kept1, put back by the refused upload above. `true` takes the records
    // out of the store at once, and each pass must return them, or the second pass would find no
    // two records to take.
    const auto package = uploader()->getUploadPkg(AnaMixDataUploader::kByteLimit, true);
    ASSERT_EQ(packageSize(package), 2u);
    EXPECT_EQ(storedCount(), 0);
    AnaMixDataUploader handler;
    // The handler is never queued: it knows its batch only through the request set here, and the
    // hooks are called directly, so no network is involved.
    handler.setRequest(std::make_shared<AnaRequestDataPackage>(package, 1, AnaMixDataUploader::kHandlerKey, server_.url()));
    if (refusedByHost) {
      handler.onRequestCancel();
    } else {
      handler.failWithResponse(platform::Error{"AnalyticsNetworkTimeOutError", -1005, "timed out", {}});
    }
    EXPECT_EQ(storedCount(), 2);
  }
}

TEST_F(MixUploaderTest, AnUploadThatEndsWithoutAReplyPutsItsBatchBack) {
  enableWithEvents();
  waitForQueue();
  store(4, "exit");
  // Taken as doUpload takes it, then cancelled with the queue (as at exit) before any hook ran.
  uploader()->setIsUploading(true);
  auto handler = std::make_shared<AnaMixDataUploader>();
  handler->setRequest(std::make_shared<AnaRequestDataPackage>(uploader()->getUploadPkg(AnaMixDataUploader::kByteLimit, true),
                                                              1, AnaMixDataUploader::kHandlerKey, server_.url()));
  EXPECT_EQ(storedCount(), 0);
  handler->cancel();
  // No finish or failure hook is called in this test. Dropping the last reference before the
  // checks means that cancelling and destroying the handler must by themselves return the batch
  // and clear the uploading flag.
  handler.reset();
  EXPECT_EQ(storedNames(), (std::vector<std::string>{"exit0", "exit1", "exit2", "exit3"}));
  EXPECT_FALSE(uploader()->isUploading()) << "the next upload may start";
}

TEST_F(MixUploaderTest, ABatchOfTheRecordQueueStartsAnUploadWhenEnoughWait) {
  enableWithEvents(1);
  waitForQueue();
  const size_t before = deliveredNames(207).size();
  // The queue's full batch of 20 is not yet enough on Wi-Fi; its timed batch of 5 more is.
  const int batches = AnaLocalDataRecordInterface::completedBatchCountForTesting();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(AnalyticsInterface::onUserAction("tap", true, i, 0, platform::Value()));
  ASSERT_TRUE(waitFor([&] { return AnaLocalDataRecordInterface::completedBatchCountForTesting() == batches + 1; }));
  // The batch may only have scheduled its check for an upload. Without draining this queue too,
  // the test for no new delivery could pass merely because the upload had not begun.
  AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(storedCount(), 20);
  EXPECT_EQ(deliveredNames(207).size(), before);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(AnalyticsInterface::onUserAction("tap", true, i, 0, platform::Value()));
  // The timed batch follows the test clock, so the clock has to move on and the main loop has to
  // run before the five records are stored.
  clock_->advance(31);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return deliveredNames(207).size() >= before + 25; }));
  EXPECT_EQ(storedCount(), 0);
}

// A package the envelope cannot wrap (here a body key the cipher refuses) is no upload: the
// records it took go back to the store, on the real-time and on the mixed pull interface.
TEST_F(MixUploaderTest, APackageTheEnvelopeCannotWrapGoesBackToTheStore) {
  enableWithEvents();
  waitForQueue();
  platform::Settings::shared().setOverrideForTesting(kAnalyticsBodyKeySetting, platform::Value(std::string("short")));
  auto buffered = NSEventRecord::initWithEName("realtime", "v", "", "", 1, 0, 0, true);
  realTime()->saveObject(buffered);
  platform::Error error;
  EXPECT_FALSE(AnaRealTimeEventUploader::sharedInstance()->getUploadData(false, &error));
  EXPECT_EQ(error.code, 8);
  // The real-time event goes back by way of the record queue and shows in the store only after a
  // flush. The mixed records below need none: they are put straight back.
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  EXPECT_EQ(storedNames(), std::vector<std::string>{"realtime"});

  store(2, "mixed");
  platform::Error mixError;
  EXPECT_FALSE(uploader()->getUploadData(true, &mixError)) << "taken with the clean flag";
  EXPECT_EQ(mixError.code, 8);
  // The one real-time record from above and the two mixed ones.
  EXPECT_EQ(storedCount(), 3);
  // The settings are shared by the whole process, so a key left overridden would break the uploads
  // of later tests.
  platform::Settings::shared().clearOverridesForTesting();
}

TEST_F(MixUploaderTest, ThePullInterfaceKeepsThePackagePendingUntilSettled) {
  enableWithEvents();
  waitForQueue();
  store(2, "pull");
  platform::Error error;
  const auto first = uploader()->getUploadData(false, &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(storedCount(), 2) << "the records stay until the host confirms";
  // While a package is pending, the call returns the same bytes again and also sets an error, so a
  // set error does not mean that no data came back.
  const auto again = uploader()->getUploadData(false, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(error.code, 8);
  EXPECT_TRUE(uploader()->uploadFinishWithResult(true, nullptr));
  EXPECT_EQ(storedCount(), 0);
  // Confirming with nothing pending still returns true; only the logged warning tells the
  // difference.
  EXPECT_TRUE(uploader()->uploadFinishWithResult(true, nullptr));
  EXPECT_TRUE(logged("WARN: error for deleteUploadData, no data to clean"));

  // Taken with the clean flag: gone from the store at once, nothing pending.
  store(1, "clean");
  platform::Error none;
  ASSERT_TRUE(uploader()->getUploadData(true, &none));
  EXPECT_EQ(storedCount(), 0);
  // An empty store is not an error: there is no data and the code stays 0.
  EXPECT_TRUE(uploader()->getUploadData(true, &none) == std::nullopt);
  EXPECT_EQ(none.code, 0);
}

TEST_F(MixUploaderTest, AMixedStrategyReplyHandsItsEntriesToTheirProcessers) {
  enableWithEvents();
  waitForQueue();
  strategy::EventStrategy events;
  events.maxSize = 70;
  events.realDelay = 2;
  events.realMax = 30;
  NSMixPackage mix;
  auto body = std::make_shared<AnaEventStrategy>();
  // The strategy is written to bytes and read back, so the entry is filled from the wire form and
  // not by copying fields.
  common::OutStream out;
  events.writeTo(out);
  const auto bytes = out.release();
  common::InStream in(bytes.data(), bytes.size());
  ASSERT_TRUE(body->initLocalObjWithKibBuffer(in));
  mix.mixMap[301].reply = body;
  auto response = reply(0);
  response->cmd = 304;
  response->sBuffer = std::make_shared<NSMixPackage>(mix);
  AnaMixDataUploader handler;
  handler.finishWithResponse(response);
  // One entry changes two objects: maxSize goes to the mixed uploader, realDelay and realMax to
  // the real-time buffer.
  EXPECT_EQ(uploader()->maxPkgSize(), 70);
  EXPECT_EQ(realTime()->realEventDuration(), 2);
  EXPECT_EQ(realTime()->realEventMaxCount(), 30);
}

}  // namespace
