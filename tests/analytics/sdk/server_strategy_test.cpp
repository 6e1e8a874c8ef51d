// Strategies from the server: modules switched on and off by each answer, what is stored, a
// malformed answer that changes nothing, failures and their retry, and mixed answers.
#include "analytics/sdk/ana_module_strategy_handlers.hpp"
#include "analytics/strategy/ana_module_strategies.hpp"
#include "analytics/strategy/ns_mix_package.hpp"
#include "tests/analytics/sdk/sdk_test_support.hpp"

namespace sdktest {
namespace {

// Plays strategy answers to the SDK from a loopback server and checks three results: which modules
// are on, which strategy is in force and which one is stored. A test sets the reply for command
// 200 before the query that should receive it, and the reply stays until it is replaced. Answers
// are handled asynchronously, so tests wait for a new cleanInvalid line from module 2 before
// checking. The later tests hand strategies and modules straight to the processers and handlers,
// without a server round trip.
class ServerStrategyTest : public SdkTest {
 protected:
  // Asks the server again, as the refresh timer does, and waits for the answer's last module pass.
  void queryAgain() {
    // Both counts are taken before the query starts; read afterwards, they might already include
    // its request or its module pass, and the waits would then look for one too many.
    const size_t before = server_.commands().size();
    const size_t cleaned = cleanPasses();
    AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
    ASSERT_TRUE(server_.http().waitForRequestCount(before + 1, 5));
    waitFor([&] { return cleanPasses() > cleaned; });
  }
  // Module 2 is the one to count because passes visit the modules in the order 3, 1, 2, so its
  // line ends the pass. It gets cleanInvalid even while switched off. The comparison is exact, so
  // a line noted on the main thread, which ends in @main, would not count.
  size_t cleanPasses() {
    size_t n = 0;
    for (const auto& line : journal_->of(2)) n += line == "cleanInvalid";
    return n;
  }
  // Tests for exactly one pass, so it only fits the first answer after start-up; later answers go
  // through queryAgain.
  void waitForFirstAnswer() { ASSERT_TRUE(waitFor([&] { return cleanPasses() == 1; })); }
};

TEST_F(ServerStrategyTest, EachAnswerSwitchesTheModulesItNamesOnAndTheOthersOff) {
  server_.setCommonStrategy(commonStrategy({1, 2, 3}));
  enableAndStart();
  waitForFirstAnswer();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

  server_.setCommonStrategy(commonStrategy({1}, 3));
  queryAgain();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false}));
  ASSERT_TRUE(storedStrategy());
  EXPECT_EQ(storedStrategy()->queryInterval, 3);

  // No module at all: every module off, and the answer is in force but not stored.
  server_.setCommonStrategy(commonStrategy({}, 9));
  queryAgain();
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false}));
  // The strategy in force and the stored one now differ: 9 came with the empty answer, 3 is left
  // from the answer before it.
  EXPECT_EQ(sdk()->localStrategy()->queryInterval, 9);
  EXPECT_EQ(storedStrategy()->queryInterval, 3);
  // One group per answer: on, then off, then neither, because the module was already off when the
  // third answer came. The upload and clean-up calls follow in each group, whatever the module's
  // state.
  EXPECT_EQ(journal_->of(2), (std::vector<std::string>{"started", "on", "uploadHistory", "cleanInvalid", "off",
                                                       "uploadHistory", "cleanInvalid", "uploadHistory",
                                                       "cleanInvalid"}));
}

TEST_F(ServerStrategyTest, AMalformedStrategyKeepsTheLastGoodOne) {
  server_.setCommonStrategy(commonStrategy({1, 3}, 4));
  enableAndStart();
  waitForFirstAnswer();
  const auto good = sdk()->localStrategy();

  // Were any of this applied, it would show: the strategy names no module and has interval 9,
  // while the good one has modules 1 and 3 and interval 4. The first malformed body is its first
  // half, the second is 40 equal bytes.
  const platform::Data whole = bytesOf(commonStrategy({}, 9));
  const std::vector<platform::Data> malformed{platform::Data(whole.begin(), whole.begin() + whole.size() / 2),
                                              platform::Data(40, 0xEE)};
  for (const platform::Data& body : malformed) {
    AnaUploadReply reply;
    reply.cmd = 300;
    reply.body = body;
    server_.setReply(200, reply);
    const size_t before = server_.commands().size();
    AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
    ASSERT_TRUE(server_.http().waitForRequestCount(before + 1, 5));
    ASSERT_TRUE(waitFor([] { return AnalyticsInterface::getSDKStatus() == AnaStatusStrategyFailed; }));
    EXPECT_EQ(sdk()->localStrategy(), good);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(storedStrategy()->queryInterval, 4);
    // Puts the status back so that the next round's wait needs a new failure; the status left by
    // this round would satisfy it at once.
    sdk()->setStatus(AnaStatusServerStrategy);
  }
}

TEST_F(ServerStrategyTest, AFailedQueryIsRetriedAfterFiveMinutesOnlyWhileNoStrategyIsKnown) {
  server_.setReply(200, resultOnly('\x03'));
  enableAndStart();
  ASSERT_TRUE(server_.http().waitForRequestCount(1, 5));
  // The retry is scheduled once the answer is handled.
  ASSERT_TRUE(waitFor([] { return platform::RunLoop::main().scheduledCount() >= 2; }));
  // One second short of the five minutes. The retry follows the manual clock, while the 0.3 s wait
  // below is real time that gives an early request a chance to arrive.
  clock_->advance(299);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(server_.http().waitForRequestCount(2, 0.3));
  // The reply is swapped before the last second passes, so the retry at 299 + 1 = 300 s is the
  // request that receives it.
  server_.setCommonStrategy(commonStrategy({2}));
  clock_->advance(1);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(server_.http().waitForRequestCount(2, 5));
  ASSERT_TRUE(waitFor([&] { return cleanPasses() == 1; }));
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));

  // Now a strategy is known: a failure waits for the refresh timer instead.
  server_.setReply(200, resultOnly('\x03'));
  AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
  ASSERT_TRUE(server_.http().waitForRequestCount(3, 5));
  // The same 300 s that brought the retry earlier must bring no fourth request now.
  clock_->advance(300);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(server_.http().waitForRequestCount(4, 0.3));
  EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false}));
}

TEST_F(ServerStrategyTest, TheRefreshTimerAsksAgain) {
  server_.setCommonStrategy(commonStrategy({1}, 1));
  enableAndStart();
  waitForFirstAnswer();
  // With a query interval of 1 the refresh is due by 21600 s, or six hours. The clock only moves
  // the time; running the main loop lets the timer fire.
  clock_->advance(21600);
  platform::RunLoop::main().runUntilIdle();
  ASSERT_TRUE(server_.http().waitForRequestCount(2, 5));
}

TEST_F(ServerStrategyTest, AMixedAnswerAppliesEveryStrategyItHolds) {
  // SetUp clears these registers, so the test has to supply the reply types, the processers and
  // the stored types for the event and crash strategies itself.
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaEventStrategy>(301);
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaCrashStrategy>(302);
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaEventStrategyProcesser::sharedInstance());
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaCrashStrategyProcesser::sharedInstance());
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaEventStrategy>(AnaPersistTypeEventStrategy);
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaCrashStrategy>(AnaPersistTypeCrashStrategy);

  strategy::EventStrategy event;
  event.maxSize = 70;
  event.realDelay = 3;
  event.realMax = 20;
  strategy::CrashStrategy crash;
  crash.isMerge = false;
  std::map<int, std::vector<char>> map;
  // Each key is the command the strategy would carry as an answer of its own, and each value is
  // that strategy's encoded bytes.
  for (const auto& [type, bytes] : std::map<int, platform::Data>{
           {300, bytesOf(commonStrategy({1, 3}, 5))}, {301, bytesOf(event)}, {302, bytesOf(crash)}}) {
    map[type].assign(bytes.begin(), bytes.end());
  }
  common::OutStream out;
  out.write(map, 0);
  const std::vector<char> body = out.release();
  AnaUploadReply reply;
  // The server picks the reply by the request's command, 200; the 305 in the reply is what marks
  // its body as a mix.
  reply.cmd = 305;
  reply.body.assign(body.begin(), body.end());
  server_.setReply(200, reply);

  enableAndStart();
  waitForFirstAnswer();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(sdk()->localStrategy()->queryInterval, 5);
  ASSERT_TRUE(AnaEventStrategyProcesser::sharedInstance()->strategy());
  EXPECT_EQ(AnaEventStrategyProcesser::sharedInstance()->strategy()->maxSize, 70);
  ASSERT_TRUE(AnaCrashStrategyProcesser::sharedInstance()->strategy());
  EXPECT_FALSE(AnaCrashStrategyProcesser::sharedInstance()->strategy()->isMerge);

  // The event strategy was stored, once, and a later one replaces it in place.
  AnaEventStrategyProcesser::sharedInstance()->resetForTesting();
  // The processer has just been reset, so the realMax of 20 checked next has to come from the
  // store.
  ASSERT_TRUE(AnaEventStrategyProcesser::sharedInstance()->restoreFromStore());
  EXPECT_EQ(AnaEventStrategyProcesser::sharedInstance()->strategy()->realMax, 20);
}

// Where the event strategy's limits go, by the bounds of each value.
class LimitsTarget : public AnaEventStrategyTarget {
 public:
  // Each setter notes its own label, so one comparison covers which limits were applied, their
  // values and their order.
  void setMaxPkgSize(int n) override { applied.push_back("size " + std::to_string(n)); }
  void setRealEventDuration(int n) override { applied.push_back("delay " + std::to_string(n)); }
  void setRealEventMaxCount(int n) override { applied.push_back("count " + std::to_string(n)); }
  std::vector<std::string> applied;
};

TEST_F(ServerStrategyTest, EventLimitsApplyOnlyInsideTheirBounds) {
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaEventStrategy>(AnaPersistTypeEventStrategy);
  auto target = std::make_shared<LimitsTarget>();
  const auto processer = AnaEventStrategyProcesser::sharedInstance();
  processer->setTarget(target);
  struct Case {
    int maxSize, realDelay, realMax;
    std::vector<std::string> applied;
  };
  // The bounds are inclusive: size 20 to 100, delay 1 to 10, count 5 to 50. The first two rows lie
  // one step outside on every value, the last two exactly on the limits.
  const Case cases[] = {
      {19, 0, 4, {}},
      {101, 11, 51, {}},
      {20, 1, 5, {"size 20", "delay 1", "count 5"}},
      {100, 10, 50, {"size 100", "delay 10", "count 50"}},
  };
  int storedId = 0;
  for (const Case& c : cases) {
    target->applied.clear();
    auto strategy = std::make_shared<AnaEventStrategy>();
    strategy->maxSize = c.maxSize;
    strategy->realDelay = c.realDelay;
    strategy->realMax = c.realMax;
    // Out-of-range limits do not make the strategy fail: the call still returns true and the
    // strategy is kept, only the target is not told.
    EXPECT_TRUE(processer->processStrategy(strategy));
    EXPECT_EQ(target->applied, c.applied) << c.maxSize;
    // The first case supplies the id. Each later case passes a new object, so an equal id means it
    // took over the existing row.
    if (storedId == 0) storedId = processer->strategy()->id();
    EXPECT_EQ(processer->strategy()->id(), storedId) << "one stored event strategy, replaced in place";
  }
  EXPECT_FALSE(processer->processStrategy(std::make_shared<AnaCrashStrategy>()));
}

TEST_F(ServerStrategyTest, AModuleHandlerAppliesOnlyRepliesOfItsOwnType) {
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaCrashStrategyProcesser::sharedInstance());
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaCrashStrategy>(AnaPersistTypeCrashStrategy);
  AnaCrashStrategyHandler handler;
  auto reply = std::make_shared<NSResponsePackage>();
  // The buffer holds a proper crash strategy, but the command is not the crash handler's 302. The
  // handler returns true and applies nothing, so true does not mean applied; only the null reply
  // gives false.
  reply->cmd = 303;
  reply->sBuffer = std::make_shared<AnaCrashStrategy>();
  EXPECT_TRUE(handler.processStrategy(reply));
  EXPECT_FALSE(AnaCrashStrategyProcesser::sharedInstance()->strategy());
  EXPECT_FALSE(handler.processStrategy(nullptr));
  reply->cmd = 302;
  EXPECT_TRUE(handler.processStrategy(reply));
  EXPECT_TRUE(AnaCrashStrategyProcesser::sharedInstance()->strategy());
}

TEST_F(ServerStrategyTest, TheMixedQueryCoversTheEventAndSpeedModulesOnlyTogether) {
  auto handler = AnaMixStrategyQueryHandler::sharedInstance();
  auto event = std::make_shared<RecordingModule>(1, journal_);
  auto speed = std::make_shared<RecordingModule>(2, journal_);
  auto crash = std::make_shared<RecordingModule>(3, journal_);
  EXPECT_TRUE(handler->registModule(event));
  EXPECT_FALSE(handler->registModule(event));
  EXPECT_FALSE(handler->supportMixStrategyQuery(1)) << "alone, the event module asks for its own";
  EXPECT_TRUE(handler->registModule(crash));
  // -1 means no mixed query covers the module. Event and crash do not make a pair; only adding
  // speed turns the key for modules 1 and 2 into 204.
  EXPECT_EQ(handler->getMixQueryKey(1), -1);
  EXPECT_TRUE(handler->registModule(speed));
  EXPECT_EQ(handler->getMixQueryKey(1), 204);
  EXPECT_EQ(handler->getMixQueryKey(2), 204);
  EXPECT_EQ(handler->getMixQueryKey(3), -1);
  EXPECT_TRUE(handler->removeModule(speed));
  EXPECT_FALSE(handler->removeModule(speed));
  // Removing the speed module breaks the pair, so the event module, though still registered, loses
  // the shared key too.
  EXPECT_EQ(handler->getMixQueryKey(1), -1);
}

}  // namespace
}  // namespace sdktest
