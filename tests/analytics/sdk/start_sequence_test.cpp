// The SDK's start: enabling, the local start-up on a global queue, the first strategy query and
// its timing, the refresh timer, and the user switches of the modules.
#include "tests/analytics/sdk/sdk_test_support.hpp"

namespace sdktest {
namespace {

// The class adds nothing to SdkTest: server_, clock_, journal_ and the helpers used below come
// from that base, and the separate name only groups the start tests.
class StartSequenceTest : public SdkTest {};

TEST_F(StartSequenceTest, WithoutAStoredStrategyTheServerIsAskedAtOnceAndItsAnswerSwitchesTheModules) {
  // The second argument is the server's time in milliseconds. It lies 100'000 ms past the start
  // time of 1'400'000'000'000 checked below, which is why serverTimeDelta is expected to be 100:
  // the difference is kept in seconds.
  server_.setCommonStrategy(commonStrategy({1, 3}, 12), 1'400'000'100'000);
  AnalyticsInterface::setAnalyticsServer(server_.url());
  ASSERT_TRUE(AnalyticsInterface::enableAnalytics("", std::nullopt));
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), AnaStatusNoStrategy);
  EXPECT_EQ(sdk()->startTime(), 1'400'000'000'000);
  EXPECT_EQ(sdk()->resumeTime(), sdk()->startTime());
  EXPECT_EQ(AnaModel::getDefualtAnaModel()->snapshot().vop, "10000");
  EXPECT_EQ(AnaModel::getDefualtAnaModel()->snapshot().gatewayIP, "unknown");
  EXPECT_FALSE(AnalyticsInterface::enableAnalytics("other", std::nullopt)) << "a second enable is refused";
  EXPECT_FALSE(AnalyticsInterface::enableAnalyticsWithoutNetwork("other", std::nullopt));

  // The modules were registered crash, event, speed, each with the user's choice on.
  const auto modules = sdk()->anaModules();
  ASSERT_EQ(modules.size(), 3u);
  EXPECT_EQ(modules[0]->moduleKey(), 3);
  EXPECT_EQ(modules[1]->moduleKey(), 1);
  EXPECT_EQ(modules[2]->moduleKey(), 2);
  for (const auto& module : modules) EXPECT_TRUE(module->userEnabled());

  // Module 2 is the last in registration order and is not switched on here, so its journal is just
  // started, uploadHistory and cleanInvalid. Its third entry is therefore the last one of the
  // whole start-up, and only after it can the full journal be compared.
  ASSERT_TRUE(waitFor([&] { return journal_->of(2).size() >= 3; })) << ::testing::PrintToString(journal_->all());
  // Started once, off the main thread, before the server's answer switched modules 1 and 3 on;
  // then every module's history upload, then every module's clean-up.
  EXPECT_EQ(journal_->all(), (std::vector<std::string>{"3:started", "1:started", "2:started", "3:on", "1:on",
                                                       "3:uploadHistory", "1:uploadHistory", "2:uploadHistory",
                                                       "3:cleanInvalid", "1:cleanInvalid", "2:cleanInvalid"}));
  EXPECT_EQ(server_.commands(), std::vector<int>{200});
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), AnaStatusServerStrategy);
  EXPECT_TRUE(sdk()->hasSyncServer());
  EXPECT_TRUE(sdk()->hasLocalDB());
  // The vector is ordered by module key 1, 2, 3, not by the registration order 3, 1, 2 used in the
  // journal. The strategy {1, 3} thus gives true, false, true.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  EXPECT_EQ(model.gatewayIP, "10.0.0.7");
  EXPECT_EQ(model.serverTimeDelta, 100);

  const auto stored = storedStrategy();
  ASSERT_TRUE(stored) << "a strategy that switches modules on is stored";
  EXPECT_EQ(stored->queryInterval, 12);
  EXPECT_TRUE(stored->isModuleEnabled(1));
  // Equal ids show that the strategy in memory is the very record that was stored, not a separate
  // copy without a row of its own.
  EXPECT_EQ(sdk()->localStrategy()->id(), stored->id());

  // The refresh runs whichever interval was in force when the main thread started it.
  platform::RunLoop::main().runUntilIdle();
  // Two values are valid because the answer races with the main loop: the built-in interval of 6
  // hours gives 6 * 3600 = 21600, and the server's 12 hours give 43200.
  const double refresh = AnalyticsStrategyQueryHandler::sharedInstance()->refreshIntervalForTesting();
  EXPECT_TRUE(refresh == 21600 || refresh == 43200) << refresh;
}

TEST_F(StartSequenceTest, AStoredStrategySwitchesTheModulesAtStartAndTheQueryWaitsForTheSyncDelay) {
  // Modules 1 and 2 with a query interval of 2 hours. The interval gives the 7200 s refresh
  // checked below, and leaving out module 3 lets the test tell the stored strategy from the
  // server's answer.
  storeStrategy({1, 2}, 2);
  server_.setCommonStrategy(commonStrategy({1, 2, 3}));
  AnalyticsInterface::setSynchServerTimerDelay(30);
  AnalyticsInterface::setSynchServerTimerDelay(-5);  // ignored
  enableAndStart();
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), AnaStatusLocalStrategy);
  EXPECT_TRUE(sdk()->hasLocalDB());
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(AnalyticsStrategyQueryHandler::sharedInstance()->refreshIntervalForTesting(), 7200);

  // One second short of the 30 s delay no request may arrive. If the negative value had replaced
  // the 30, the query would already have gone out. Each advance is followed by a turn of the main
  // loop, where the due timer runs.
  clock_->advance(29);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(server_.http().waitForRequestCount(1, 0.3));
  clock_->advance(1);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(waitFor([] { return AnalyticsInterface::getSDKStatus() == AnaStatusServerStrategy; }));
  // Module 2 is switched on by the stored strategy, so it writes four entries here: on, started,
  // uploadHistory and cleanInvalid. The status alone can change before the modules have been
  // switched, so the test waits for the clean-up before it reads them.
  ASSERT_TRUE(waitFor([&] { return journal_->of(2).size() >= 4; }));
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));
}

TEST_F(StartSequenceTest, AfterACrashTheQueryDoesNotWaitForTheSyncDelay) {
  storeStrategy({1});
  // The provider reports that the last run ended in a crash. The hand-driven clock is never
  // advanced in this test, so a request can only arrive if the 30 s delay is skipped.
  Analytics::setLastCloseByCrashProvider([] { return true; });
  AnalyticsInterface::setSynchServerTimerDelay(30);
  enableAndStart();
  EXPECT_TRUE(server_.http().waitForRequestCount(1, 5));
}

TEST_F(StartSequenceTest, ModulesWaitForTheServerWhenTheHostSaysSo) {
  storeStrategy({1, 2, 3});
  // The stored strategy names all three modules, so without this switch they would be on right
  // after the start. The checks come after the request has reached the server, so they cover the
  // wait for its answer.
  AnalyticsInterface::enableModuleFunctionBeforeSeverStrategy(false);
  server_.setReply(200, resultOnly('\x05'));  // a refusal: the stored strategy is never applied
  enableAndStart();
  ASSERT_TRUE(server_.http().waitForRequestCount(1, 5));
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), AnaStatusNoStrategy);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
}

TEST_F(StartSequenceTest, TwoStoredStrategiesAreBothDroppedAndTheBuiltInOneRuns) {
  platform::Error error;
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  // The two records differ in their query interval, 1 and 2 hours. Neither equals the built-in 6,
  // so the interval read below proves that neither of them was picked.
  for (int n : {1, 2}) {
    AnaLocalStrategy strategy;
    strategy.copyFrom(commonStrategy({1, 2, 3}, n));
    ASSERT_TRUE(handler->saveObject(strategy, &error));
  }
  // A refusal keeps the server from supplying a strategy, which would replace the built-in one
  // before it can be checked.
  server_.setReply(200, resultOnly('\x05'));
  enableAndStart();
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), AnaStatusNoStrategy);
  EXPECT_FALSE(sdk()->hasLocalDB());
  EXPECT_EQ(sdk()->localStrategy()->queryInterval, 6);
  EXPECT_EQ(handler->getObjectCountOfType(AnaPersistTypeLocalStrategy, &error), 0);
}

// A switch call returns true only if it changes the user's choice. A module then runs only when
// both the choice and the strategy allow it, so a true result does not mean that the module is on.
TEST_F(StartSequenceTest, UserSwitchesFollowTheEnableRule) {
  EXPECT_FALSE(AnalyticsInterface::enableEventRecord(true)) << "nothing to switch before the enable call";
  storeStrategy({1});
  server_.setReply(200, resultOnly('\x05'));
  enableAndStart();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  // As the app's launch calls them: the choice is already on.
  EXPECT_FALSE(AnalyticsInterface::enableEventRecord(true));
  EXPECT_FALSE(AnalyticsInterface::enableCrashReport(true));
  EXPECT_TRUE(AnalyticsInterface::enableEventRecord(false));
  // Only the user's choice went off; the strategy still names module 1. That is why switching the
  // choice back on is enough to run the module again.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(AnalyticsInterface::enableEventRecord(true));
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  // The crash module's choice changes, but the strategy holds no crash module strategy.
  EXPECT_TRUE(AnalyticsInterface::enableCrashReport(false));
  EXPECT_TRUE(AnalyticsInterface::enableCrashReport(true));
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  // The switch runs on the caller's thread, the start-up's on the global queue.
  EXPECT_EQ(journal_->of(1), (std::vector<std::string>{"on", "started", "off@main", "on@main"}));
}

TEST_F(StartSequenceTest, WithoutNetworkTheCrashAndEventModulesRunAtOnceAndNothingIsAsked) {
  ASSERT_TRUE(AnalyticsInterface::enableAnalyticsWithoutNetwork("u", "192.168.1.1"));
  // The local start-up runs off the calling thread, so the modules may be read only after its run
  // has been counted.
  ASSERT_TRUE(waitFor([] { return sdk()->localServiceRunsForTesting() == 1; }));
  EXPECT_EQ(AnalyticsInterface::getSDKStatus(), AnaStatusLocalStrategy);
  ASSERT_EQ(sdk()->anaModules().size(), 2u);
  EXPECT_TRUE(sdk()->getModuleByKey(1)->isEnabled());
  EXPECT_TRUE(sdk()->getModuleByKey(3)->isEnabled());
  EXPECT_EQ(AnaModel::getDefualtAnaModel()->snapshot().gatewayIP, "192.168.1.1");
  EXPECT_FALSE(AnalyticsInterface::registAnaUploadConfirmer(nullptr)) << "work type 0 only";
  // The return value does not tell whether the second number was taken over: both calls give true,
  // but dbMaxSize reads 400 after 50 was passed and 150 after 150 was passed.
  EXPECT_TRUE(AnalyticsInterface::setStrategyForMaxPkgSize(10, 50));
  EXPECT_EQ(sdk()->localStrategy()->dbMaxSize, 400);
  EXPECT_TRUE(AnalyticsInterface::setStrategyForMaxPkgSize(30, 150));
  EXPECT_EQ(sdk()->localStrategy()->dbMaxSize, 150);
  EXPECT_EQ(AnalyticsInterface::hostMaxPkgSize(), 30);
  EXPECT_EQ(server_.commands().size(), 0u);
}

TEST_F(StartSequenceTest, AModuleAsksForItsOwnStrategyByTheCommonOne) {
  // This module stands alone and is not among the registered ones. needStrategy looks at the SDK's
  // current local strategy, so each case only has to install a different one.
  AnalyticsModuleBase module(AnaModuleKeyEvent);
  struct Case {
    bool listed, needDetail, enforceQuery, holds, want;
  };
  // The rule behind the table: a module the common strategy lists asks when it holds nothing yet,
  // or when both needDetail and enforceQuery are set. Holding a strategy with only one of the two
  // flags set, as in the last two rows of that kind, gives false.
  const Case cases[] = {
      {false, true, true, false, false},  // the common strategy does not name the module
      {true, false, false, false, true},  // it holds no strategy of its own yet
      {true, true, true, true, true},     {true, false, true, true, false},
      {true, true, false, true, false},
  };
  for (const Case& c : cases) {
    auto strategy = std::make_shared<AnaLocalStrategy>();
    strategy->enforceQuery = c.enforceQuery;
    if (c.listed) strategy->addModuleStrategy(AnaModuleStrategy{AnaModuleKeyEvent, c.needDetail, std::nullopt});
    sdk()->setLocalStrategy(strategy);
    // On failure the four flags are printed as digits, so 1011 stands for listed, no needDetail,
    // enforceQuery, holds.
    EXPECT_EQ(module.needStrategy(c.holds), c.want)
        << c.listed << c.needDetail << c.enforceQuery << c.holds;
  }
}

TEST_F(StartSequenceTest, TheRefreshIntervalFollowsTheStrategyInForce) {
  // Hours become seconds, 48 * 3600 = 172800. Zero and negative hours fall back to the 6-hour
  // interval, 21600, so the refresh can't run without a pause.
  const std::pair<int, double> cases[] = {{0, 21600}, {-3, 21600}, {1, 3600}, {6, 21600}, {48, 172800}};
  for (const auto& [hours, seconds] : cases) {
    auto strategy = std::make_shared<AnaLocalStrategy>();
    strategy->queryInterval = hours;
    sdk()->setLocalStrategy(strategy);
    // The task is started again for each case without being cleaned first, so a new start has to
    // replace the interval of the one before.
    AnalyticsStrategyQueryHandler::sharedInstance()->startRefreshStrategyTask();
    EXPECT_EQ(AnalyticsStrategyQueryHandler::sharedInstance()->refreshIntervalForTesting(), seconds) << hours;
  }
  // Cleaning stops the refresh, after which the interval reads 0; this also leaves no timer behind
  // for a later test.
  AnalyticsStrategyQueryHandler::sharedInstance()->cleanStrategyQuery();
  EXPECT_EQ(AnalyticsStrategyQueryHandler::sharedInstance()->refreshIntervalForTesting(), 0);
}

}  // namespace
}  // namespace sdktest
