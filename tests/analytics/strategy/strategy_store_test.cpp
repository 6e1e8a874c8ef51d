// The store keeps one record per strategy kind: a new strategy replaces the stored one in place,
// a second record (which no sound run leaves) is thrown away with the first, and a process killed
// while it stores strategy after strategy leaves one whole strategy, never part of one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analytics/ana_log.hpp"
#include "analytics/ana_record_cipher.hpp"
#include "analytics/strategy/ana_local_strategy.hpp"
#include "analytics/strategy/ana_strategy_store.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

const AnaStrategyStoreTexts kTexts{"WARN: none", "ERROR: many", "ERROR: delete failed"};

class StrategyStoreTest : public anatest::SandboxTest {
 protected:
  void SetUp() override {
    anatest::SandboxTest::SetUp();
    AnalyticsPersistObjectRegister::sharedInstance().resetForTesting();
    AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaLocalStrategy>(
        AnaPersistTypeLocalStrategy);
  }

  static std::shared_ptr<AnaLocalStrategy> stored() {
    return std::dynamic_pointer_cast<AnaLocalStrategy>(AnaStrategyStore::readSingle(AnaPersistTypeLocalStrategy, kTexts));
  }
  // What a later run of the same build finds.
  static void newRun() {
    platform::UserDefaults::standard().synchronize();
    AnaSqlitePersistHandler::resetForTesting();
    AnaModel::resetForTesting();
    platform::UserDefaults::resetStandardForTesting();
  }
  static int rows() {
    platform::Error error;
    return AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfType(AnaPersistTypeLocalStrategy, &error);
  }
};

// A strategy whose every field says which one it is.
AnaLocalStrategy numbered(int n) {
  AnaLocalStrategy strategy;
  strategy.queryInterval = n;
  strategy.uploadStrategy = n % 4;
  strategy.url = "http://127.0.0.1/" + std::to_string(n) + std::string(300, 'u');
  strategy.encKey = std::to_string(n);
  for (int key : {1, 2, 3}) {
    strategy.addModuleStrategy(AnaModuleStrategy{key, n % 2 == 0, "http://127.0.0.1/m" + std::to_string(n)});
  }
  return strategy;
}

void expectWhole(const AnaLocalStrategy& strategy) {
  const int n = strategy.queryInterval;
  EXPECT_EQ(strategy.uploadStrategy, n % 4);
  EXPECT_EQ(strategy.url, "http://127.0.0.1/" + std::to_string(n) + std::string(300, 'u'));
  EXPECT_EQ(strategy.encKey, std::to_string(n));
  ASSERT_TRUE(strategy.moduleStrategys);
  ASSERT_EQ(strategy.moduleStrategys->size(), 3u);
  for (const auto& [key, module] : *strategy.moduleStrategys) {
    EXPECT_EQ(module.uploadUrl, "http://127.0.0.1/m" + std::to_string(n));
    EXPECT_EQ(module.needDetail, n % 2 == 0);
  }
}

TEST_F(StrategyStoreTest, ANewStrategyReplacesTheStoredOneInPlace) {
  EXPECT_FALSE(stored());
  AnaLocalStrategy first = numbered(1);
  platform::Error error;
  ASSERT_TRUE(AnaStrategyStore::persist(first, kTexts, &error)) << error.description;
  EXPECT_GT(first.id(), 0);

  // One that came without the stored id (a fresh object) still replaces it.
  AnaLocalStrategy second = numbered(2);
  ASSERT_TRUE(AnaStrategyStore::persist(second, kTexts, &error)) << error.description;
  EXPECT_EQ(second.id(), first.id());
  EXPECT_EQ(rows(), 1);
  ASSERT_TRUE(stored());
  expectWhole(*stored());
  EXPECT_EQ(stored()->queryInterval, 2);
}

TEST_F(StrategyStoreTest, TwoStoredRecordsAreBothThrownAway) {
  platform::Error error;
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  ASSERT_TRUE(handler->saveObject(numbered(1), &error));
  ASSERT_TRUE(handler->saveObject(numbered(2), &error));
  std::vector<std::string> log;
  AnaLog::setLogLevel(3);
  AnaLog::setSinkForTesting([&](std::string_view line) { log.emplace_back(line); });
  EXPECT_FALSE(stored());
  AnaLog::setSinkForTesting(nullptr);
  AnaLog::setLogLevel(0);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"ERROR: many"});
}

[[noreturn]] void storeForever(int reportFd) {
  for (int n = 1;; ++n) {
    AnaLocalStrategy strategy = numbered(n);
    platform::Error error;
    if (!AnaStrategyStore::persist(strategy, kTexts, &error)) _exit(3);
    if (write(reportFd, &n, sizeof n) != sizeof n) _exit(4);
  }
}

TEST_F(StrategyStoreTest, AKillWhileStoringLeavesOneWholeStrategy) {
  platform::Error error;
  AnaLocalStrategy first = numbered(0);
  // The record key exists before the children, and this build is remembered, as after a run.
  ASSERT_TRUE(AnaStrategyStore::persist(first, kTexts, &error));
  AnaModel::getDefualtAnaModel()->saveVersionHash(AnaModel::getDefualtAnaModel()->snapshot().versionuuid);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    newRun();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      storeForever(pipeFds[1]);
    }
    close(pipeFds[1]);
    int last = 0, n = 0;
    while (last < 20 + round * 7 && read(pipeFds[0], &n, sizeof n) == sizeof n) last = n;
    usleep(300 * (round + 1));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(pipeFds[0], &n, sizeof n) == sizeof n) last = n;
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own with " << WEXITSTATUS(status);

    newRun();
    EXPECT_EQ(rows(), 1);
    const auto found = stored();
    ASSERT_TRUE(found);
    expectWhole(*found);
    // The last one reported, or the one being written when the kill came.
    EXPECT_GE(found->queryInterval, last);
    EXPECT_LE(found->queryInterval, last + 1);
  }
}

}  // namespace
