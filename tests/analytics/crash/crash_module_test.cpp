// The crash module switches crash capture on with the SDK, the user's crash switch and the
// strategy, and off again when one of them no longer allows it.
#include <dlfcn.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/crash/ana_user_info_package.hpp"
#include "analytics/crash/analytics_crash_module.hpp"
#include "analytics/crash/crash_capture.hpp"
#include "analytics/crash/crash_capture_state.hpp"
#include "analytics/crash/crash_images.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/crash/crash_reporter.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"

namespace {

class CrashModuleTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    sdktest::SdkTest::SetUp();
    CrashReporter::resetForTesting();
    CrashHandler::resetForTesting();
    AnalyticsCrashModule::registerModule();
    AnalyticsCrashModule::sharedInstance()->resetForTesting();
  }
  void TearDown() override {
    // The module outlives the test: switched off, as a new run would find it.
    const auto module = AnalyticsCrashModule::sharedInstance();
    module->setUserEnabled(false);
    module->checkAndEnable();
    CrashReporter::sharedInstance().uninstall();
    sdktest::SdkTest::TearDown();
  }

  static void* segvAction() {
    struct sigaction current {};
    sigaction(SIGSEGV, nullptr, &current);
    return reinterpret_cast<void*>(current.sa_sigaction);
  }
};

TEST_F(CrashModuleTest, CaptureRunsExactlyWhileTheSdkAndTheUserAllowCrashReports) {
  const auto module = AnalyticsCrashModule::sharedInstance();
  void* const before = segvAction();
  ASSERT_TRUE(AnalyticsInterface::enableAnalyticsWithoutNetwork("u", std::nullopt));
  ASSERT_TRUE(waitFor([] { return sdk()->localServiceRunsForTesting() == 1; }));
  EXPECT_TRUE(module->isEnabled());
  EXPECT_TRUE(CrashReporter::sharedInstance().isInstalled());
  EXPECT_NE(segvAction(), before);
  EXPECT_FALSE(module->checkAndEnable()) << "enabling twice changes nothing";
  EXPECT_FALSE(AnaSigHandler::sharedInstance().install()) << "a second install is refused";

  EXPECT_TRUE(AnalyticsInterface::enableCrashReport(false));
  EXPECT_FALSE(module->isEnabled());
  EXPECT_FALSE(CrashReporter::sharedInstance().isInstalled());
  EXPECT_EQ(segvAction(), before) << "the previous action is back";
  EXPECT_FALSE(AnaSigHandler::sharedInstance().uninstall()) << "a second uninstall is refused";

  EXPECT_TRUE(AnalyticsInterface::enableCrashReport(true));
  EXPECT_TRUE(CrashReporter::sharedInstance().isInstalled());
  EXPECT_TRUE(module->uploadModuleHistoryData());
}

// The host takes the crash reporter as an uploader only in the work type without a strategy
// server, where it posts the bytes itself.
TEST_F(CrashModuleTest, TheHostTakesTheCrashUploaderOnlyWithoutAStrategyServer) {
  EXPECT_EQ(AnalyticsInterface::getCrashDataUploader(), nullptr) << "not enabled";
  ASSERT_TRUE(AnalyticsInterface::enableAnalyticsWithoutNetwork("u", std::nullopt));
  const auto uploader = AnalyticsInterface::getCrashDataUploader();
  EXPECT_EQ(uploader.get(), static_cast<AnaUploader*>(&CrashReporter::sharedInstance()));
  ASSERT_TRUE(waitFor([] { return sdk()->localServiceRunsForTesting() == 1; }));
}

// The crash log's header is prepared outside the handler: leaving the foreground brings its
// background time, foreground total and last-record base up to date, so that a crash in the
// background reports them.
TEST_F(CrashModuleTest, TheLogHeaderFollowsTheAppIntoTheBackground) {
  ASSERT_TRUE(AnalyticsInterface::enableAnalyticsWithoutNetwork("u", std::nullopt));
  ASSERT_TRUE(waitFor([] { return sdk()->localServiceRunsForTesting() == 1; }));
  ASSERT_TRUE(CrashReporter::sharedInstance().isInstalled());
  // Work type 1 watches no notifications: the handlers are called as the notifications would.
  sdk()->appResumed();
  clock_->advance(42);
  sdk()->appEnterBackground();
  ASSERT_TRUE(waitFor([] { return sdk()->backgroundRunsForTesting() == 1; }));
  const crashcapture::PreparedContext* context = crashcapture::preparedContext();
  ASSERT_NE(context, nullptr);
  const std::string header = context->afterDate;
  EXPECT_NE(header.find("SDK enter background time: "), std::string::npos) << header;
  EXPECT_NE(header.find("App forground time : 42000 ms\n"), std::string::npos) << header;
  EXPECT_EQ(context->lastRecordBase, sdk()->backGroundTime());
}

// A library loaded while the app runs is in the image list of a crash in the background.
TEST_F(CrashModuleTest, ALibraryLoadedSinceTheInstallIsListedAfterEnteringTheBackground) {
  ASSERT_TRUE(AnalyticsInterface::enableAnalyticsWithoutNetwork("u", std::nullopt));
  ASSERT_TRUE(waitFor([] { return sdk()->localServiceRunsForTesting() == 1; }));
  ASSERT_TRUE(CrashReporter::sharedInstance().isInstalled());
  const auto listed = [] {
    const MachImageTable* table = CrashImages::current();
    for (size_t i = 0; table && i < table->count; ++i) {
      if (std::string_view(table->images[i].name) == "libanl.so.1") return true;
    }
    return false;
  };
  ASSERT_FALSE(listed()) << "the test needs a library the process has not loaded";
  void* library = dlopen("libanl.so.1", RTLD_NOW);
  ASSERT_NE(library, nullptr);
  sdk()->appEnterBackground();
  ASSERT_TRUE(waitFor([] { return sdk()->backgroundRunsForTesting() == 1; }));
  EXPECT_TRUE(listed());
}

// A thread's own alternate signal stack (the address checker gives every thread one and unmaps it
// when the thread ends) stays in place through an install and an uninstall; a thread without one
// gets ours, and ends normally after the install.
TEST(CrashAltStackTest, AThreadKeepsItsOwnAlternateStackAndOneWithoutGetsOurs) {
  auto& handler = AnaSigHandler::sharedInstance();
  std::thread([&] {
    stack_t before{};
    ASSERT_EQ(sigaltstack(nullptr, &before), 0);
    void* own = nullptr;
    if (before.ss_flags & SS_DISABLE) {  // no runtime gave this thread one: give it its own
      own = std::malloc(65536);
      stack_t stack{};
      stack.ss_sp = own;
      stack.ss_size = 65536;
      ASSERT_EQ(sigaltstack(&stack, nullptr), 0);
      ASSERT_EQ(sigaltstack(nullptr, &before), 0);
    }
    ASSERT_TRUE(handler.install());
    stack_t during{};
    sigaltstack(nullptr, &during);
    EXPECT_EQ(during.ss_sp, before.ss_sp);
    ASSERT_TRUE(handler.uninstall());
    stack_t after{};
    sigaltstack(nullptr, &after);
    EXPECT_EQ(after.ss_sp, before.ss_sp);
    EXPECT_FALSE(after.ss_flags & SS_DISABLE);
    if (own) {
      stack_t disable{};
      disable.ss_flags = SS_DISABLE;
      sigaltstack(&disable, nullptr);
      std::free(own);
    }
  }).join();

  std::thread([&] {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ASSERT_EQ(sigaltstack(&none, nullptr), 0);  // as a thread no runtime gave a stack
    ASSERT_TRUE(handler.install());
    stack_t during{};
    sigaltstack(nullptr, &during);
    EXPECT_FALSE(during.ss_flags & SS_DISABLE) << "the handler has a stack to run on";
    ASSERT_TRUE(handler.uninstall());
    stack_t after{};
    sigaltstack(nullptr, &after);
    EXPECT_TRUE(after.ss_flags & SS_DISABLE) << "ours is switched off again";
  }).join();

  // Installed from a thread that then ends (the SDK switches capture on from its own threads).
  std::thread([&] { ASSERT_TRUE(handler.install()); }).join();
  EXPECT_TRUE(handler.uninstall());
}

TEST_F(CrashModuleTest, AnInstallThatFailsHalfwayPutsBackWhatItHadInstalled) {
  struct sigaction before[3];
  for (int i = 0; i < 3; ++i) sigaction(std::array{SIGABRT, SIGBUS, SIGFPE}[i], nullptr, &before[i]);
  AnaSigHandler::failInstallAtForTesting(2);
  EXPECT_FALSE(AnaSigHandler::sharedInstance().install());
  AnaSigHandler::failInstallAtForTesting(-1);
  EXPECT_FALSE(AnaSigHandler::sharedInstance().isInstalled());
  for (int i = 0; i < 3; ++i) {
    struct sigaction after {};
    sigaction(std::array{SIGABRT, SIGBUS, SIGFPE}[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << i;
  }
  // Nothing of the failed attempt stands in the way of the next one.
  EXPECT_TRUE(AnaSigHandler::sharedInstance().install());
  EXPECT_TRUE(AnaSigHandler::sharedInstance().uninstall());
}

// The start types of the stored summaries, oldest first.
std::vector<int> storedSummaries() {
  platform::Error error;
  std::vector<int> types;
  const auto objects = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsWithCountOfTypes(
      {AnaPersistTypeSummaryInfo, AnaPersistTypeSummaryInfoOther}, 100, &error);
  for (const auto& object : objects.value_or(AnalyticsPersistObjects{})) {
    if (const auto summary = std::dynamic_pointer_cast<AnaSummaryInfo>(object)) types.push_back(summary->startType);
  }
  return types;
}

// The start types of the summaries of each user-info upload the server got.
std::vector<std::vector<int>> deliveredSummaries(sdktest::StrategyServer& server) {
  std::vector<std::vector<int>> uploads;
  for (const auto& posted : server.http().requests()) {
    const platform::ByteView bytes(reinterpret_cast<const uint8_t*>(posted.body.data()), posted.body.size());
    const auto decoded = decodeUploadRequest(bytes, "detail", analyticsDefaultBodyKey());
    const auto* request = std::get_if<AnaUploadRequest>(&decoded);
    if (!request || request->record.cmd != 110) continue;
    userinfo::UserInfoPackage body;
    common::InStream in(reinterpret_cast<const char*>(request->body.data()), request->body.size());
    body.readFrom(in);
    std::vector<int>& types = uploads.emplace_back();
    for (const auto& summary : body.summaryInfos) types.push_back(summary.startType);
  }
  return uploads;
}

TEST_F(CrashModuleTest, TheLaunchAndEveryLaterReturnToTheForegroundLeaveASummary) {
  const auto module = AnalyticsCrashModule::sharedInstance();
  storeStrategy({AnaModuleKeyCrash});
  enableAndStart();
  EXPECT_TRUE(module->isEnabled());
  // The launch summary (saved by the start-up on the global queue) leaves with the run's first
  // user-info upload, after the strategy query.
  ASSERT_TRUE(waitFor([this] { return server_.count(110) == 1; }));
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  EXPECT_EQ(deliveredSummaries(server_), (std::vector<std::vector<int>>{{1}}));
  EXPECT_TRUE(storedSummaries().empty());
  module->appHmwResumed();  // the launch's own become-active
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  EXPECT_TRUE(storedSummaries().empty());
  module->appHmwResumed();
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  EXPECT_EQ(storedSummaries(), (std::vector<int>{2}));
  // With nine waiting, a new one goes straight into the store and the upload takes all ten.
  for (int i = 0; i < 8; ++i) module->creatSummaryInfoAndCheckUpload(3);
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
  ASSERT_EQ(storedSummaries().size(), 9u);
  module->appHmwResumed();
  AnaNetWorkHandlerQueue::sharedInstance().waitUntilAllOperationsAreFinished();
  ASSERT_EQ(server_.count(110), 2u);
  const auto second = deliveredSummaries(server_).at(1);
  EXPECT_EQ(second.size(), 10u);
  EXPECT_EQ(second.back(), 2);
  EXPECT_TRUE(storedSummaries().empty());
  const double untilMidnight = AnalyticsCrashModule::secondsToNextMidnight();
  EXPECT_GT(untilMidnight, 0);
  EXPECT_LE(untilMidnight, 25 * 3600);
}

}  // namespace
