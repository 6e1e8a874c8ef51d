// The analytics store against a report server on 127.0.0.1: events stored, trimmed at the limit,
// uploaded and deleted on success, kept with a failure count on error, and the file read back by
// the sqlite3 tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/openplatform/lightstats/lightstats_test_support.hpp"
#include "tests/support/required_tool.hpp"

namespace {

using statstest::eventually;
using statstest::LightStatsTest;

// The rows the sqlite3 tool reads from the database, one line each.
std::string sqliteRows(const std::filesystem::path& database, const std::string& query) {
  // The query stands in double quotes for the shell, so it may hold single-quoted SQL strings but
  // no double quotes of its own.
  const std::string command = "sqlite3 -separator '|' '" + database.string() + "' \"" + query + "\"";
  std::string out;
  // If the pipe cannot be opened, the result is an empty string, the same as for a query without
  // rows.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

// For example, 3 gives {"ei":"e3"}, so a row or an upload can be traced back to its number.
std::string eventJson(int n) { return "{\"ei\":\"e" + std::to_string(n) + "\"}"; }

class BRQ4XNStoreTest : public LightStatsTest {
 protected:
  void SetUp() override {
    LightStatsTest::SetUp();
    VURN_REQUIRE_TOOL(testsupport::commandExists("sqlite3"), "sqlite3");
  }
  // Needs openStore() first. The times rise by one per event, which gives a definite oldest-first
  // order, and the wait makes sure the rows are written before the caller looks.
  void storeEvents(int count, uint64_t firstTs = 1000) {
    for (int i = 0; i < count; ++i) store_->storeEvent(eventJson(i), firstTs + static_cast<uint64_t>(i), {});
    store_->waitUntilIdle();
  }
};

TEST_F(BRQ4XNStoreTest, EventsAreStoredWithTheirStateAndReadBackByTheTool) {
  openStore();
  bool done = false;
  // The apostrophe and the non-ASCII character must come back unchanged, which they would not if
  // the text were pasted into the SQL unescaped.
  store_->storeEvent("{\"ei\":\"它's\"}", 1234, [&] { done = true; });
  store_->waitUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_EQ(store_->storedEventCount(), 1u);
  EXPECT_EQ(store_->getStoredEventsNum(), 1u);
  store_->close();
  // Status 1 is an event waiting to be sent, here with no failed attempts yet.
  EXPECT_EQ(sqliteRows(databasePath(), "select content, status, send_count, ts from events"),
            "{\"ei\":\"它's\"}|1|0|1234\n");
  // SQLite creates sqlite_sequence itself for AUTOINCREMENT columns, so it is left out of the
  // store's own tables.
  EXPECT_EQ(sqliteRows(databasePath(), "select name from sqlite_master where type='table' and name != 'sqlite_sequence' order by name"),
            "config\nevents\nuser\n");
  EXPECT_EQ(platform::UserDefaults::standard().integerForKey(BRQ4XNStore::kVersionDefaultsKey), 1);
}

TEST_F(BRQ4XNStoreTest, AtTheLimitEveryEventOfTheOldestTimeGoesBeforeTheInsert) {
  BRQ4XNConfig::getInstance().maxStoreEventCount = 6;
  openStore();
  // Three events share the oldest time.
  for (int i = 0; i < 3; ++i) store_->storeEvent(eventJson(i), 500, {});
  for (int i = 3; i < 6; ++i) store_->storeEvent(eventJson(i), 600 + static_cast<uint64_t>(i), {});
  // Six events are stored, which is the limit. The three at time 500 all go, not just one, and the
  // new event joins e3, e4 and e5: four rows remain.
  store_->storeEvent(eventJson(6), 700, {});
  store_->waitUntilIdle();
  EXPECT_EQ(sqliteRows(databasePath(), "select content from events order by event_id"),
            "{\"ei\":\"e3\"}\n{\"ei\":\"e4\"}\n{\"ei\":\"e5\"}\n{\"ei\":\"e6\"}\n");
}

TEST_F(BRQ4XNStoreTest, AllCachedEventsGoInBatchesOfThirtyAndAreDeleted) {
  openStore();
  storeEvents(45);
  // -1 sets no limit on the count, so 45 events go as one batch of 30 and one of 15.
  store_->sendCachedEvents(-1);
  ASSERT_TRUE(eventually([&] { return server_.eventsUploaded() == 45; }));
  // The server counts events before the store has handled its answer, so the deletion needs time
  // to finish before the rows are checked.
  settle();
  const auto uploads = server_.uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].events.size(), 30u);
  EXPECT_EQ(uploads[1].events.size(), 15u);
  EXPECT_EQ(uploads[0].events[0]["ei"].asString(), "e0");  // oldest first
  EXPECT_EQ(uploads[0].encoding, "rc4,gzip");
  EXPECT_EQ(store_->storedEventCount(), 0u);
  EXPECT_EQ(sqliteRows(databasePath(), "select count(*) from events"), "0\n");
}

TEST_F(BRQ4XNStoreTest, FailedUploadsCountUpAndTheThirdDropsTheEvent) {
  openStore();
  storeEvents(2);
  server_.setStatus(500);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE(attempt);
    store_->sendCachedEvents(-1);
    // Both events travel in one request, so the number of uploads equals the number of attempts,
    // failed ones included.
    ASSERT_TRUE(eventually([&] { return server_.uploads().size() == static_cast<size_t>(attempt); }));
    settle();
    // After the first failure both rows read 1|1, after the second 1|2: waiting again with the
    // count raised. The third failure deletes them, so no rows are left.
    const std::string expected = attempt < 3 ? "1|" + std::to_string(attempt) + "\n1|" + std::to_string(attempt) + "\n" : "";
    EXPECT_EQ(sqliteRows(databasePath(), "select status, send_count from events"), expected);
  }
  EXPECT_EQ(store_->storedEventCount(), 0u);
}

TEST_F(BRQ4XNStoreTest, NothingIsSentWhileSwitchedOffOrEmpty) {
  openStore();
  // The first send finds the store empty, the second finds an event but reporting switched off.
  // The single check at the end covers both, after settle() has given a wrong upload time to
  // arrive.
  store_->sendCachedEvents(-1);
  settle();
  storeEvents(1);
  BRQ4XNConfig::getInstance().statEnable = false;
  store_->sendCachedEvents(-1);
  settle();
  EXPECT_TRUE(server_.uploads().empty());
}

TEST_F(BRQ4XNStoreTest, EventsLeftBeingSentByAKilledProcessWaitAgain) {
  openStore();
  storeEvents(3);
  // Status 2 marks events as being sent. storedEventCount() leaves them out, so it drops to 0
  // while the three rows are still in the file.
  store_->updateEvents(store_->loadCachedEvents(), 2);
  store_->waitUntilIdle();
  EXPECT_EQ(store_->storedEventCount(), 0u);
  store_.reset();
  EXPECT_EQ(sqliteRows(databasePath(), "select distinct status from events"), "2\n");

  // Opening the file again turns status 2 back into 1; otherwise these events would never be
  // picked up by a later send.
  openStore();
  store_->waitUntilIdle();
  EXPECT_EQ(store_->storedEventCount(), 3u);
  store_->sendCachedEvents(-1);
  ASSERT_TRUE(eventually([&] { return server_.eventsUploaded() == 3; }));
}

TEST_F(BRQ4XNStoreTest, ACorruptFileStartsAgainEmpty) {
  std::filesystem::create_directories(databasePath().parent_path());
  // 4096 bytes without the SQLite header, so the file cannot be read as a database. The store is
  // expected to replace it and accept new events.
  ASSERT_TRUE(platform::writeFileAtomically(databasePath(), std::string(4096, 'x')).ok());
  openStore();
  storeEvents(1);
  EXPECT_EQ(store_->storedEventCount(), 1u);
  store_->close();
  EXPECT_EQ(sqliteRows(databasePath(), "select count(*) from events"), "1\n");
}

TEST_F(BRQ4XNStoreTest, UserRowIsMadeOnceAndReadOnTheStoresOwnQueueWithoutWaitingForItself) {
  openStore();
  std::optional<BRQ4XNUser> fromQueue;
  // loadUser() runs here on the queue it uses itself; waiting for that queue from inside would
  // hang the test.
  store_->queue().sync([&] { fromQueue = store_->loadUser(); });
  ASSERT_TRUE(fromQueue);
  EXPECT_EQ(fromQueue->uid, "device-1");
  EXPECT_EQ(fromQueue->userType, 0);
  EXPECT_EQ(fromQueue->appVer, "2.0");
  BRQ4XNUser changed = *fromQueue;
  changed.userType = 3;
  // Replaces the existing row rather than adding one: the query below returns a single line.
  store_->storeUser(changed);
  EXPECT_EQ(store_->loadUser()->userType, 3);
  store_->close();
  EXPECT_EQ(sqliteRows(databasePath(), "select uid, user_type, app_ver from user"), "device-1|3|2.0\n");
}

// A clock whose every reading is a minute later, starting a moment before midnight in Shanghai.
class TickingClock final : public platform::Clock {
 public:
  // The first reading is 23:59:50 and the second 00:00:50 on the next day, so code that reads the
  // clock twice for one user gets two different dates.
  double wallTime() const override { return start_ + 60.0 * readings_++; }
  double monotonicTime() const override { return 1000.0; }

 private:
  double start_ = 1677686390.0;  // 2023-03-01 23:59:50
  mutable int readings_ = 0;
};

TEST_F(BRQ4XNStoreTest, AUserMadeJustBeforeMidnightIsNewNotReturning) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  openStore();
  // Set only after the store is open, so that opening it does not use up the reading before
  // midnight.
  platform::Clock::setCurrent(std::make_shared<TickingClock>());
  BRQ4XNHelper helper(statstest::testFacts());
  const auto user = helper.getUser(*store_);
  // Restored before the assertion, because a failing ASSERT_TRUE leaves the test at once and would
  // keep the ticking clock in place.
  platform::Clock::setCurrent(nullptr);
  ASSERT_TRUE(user);
  // 0 is a new user. Comparing a creation date from one reading with today's date from another
  // would have made this user a returning one.
  EXPECT_EQ(user->userType, 0);
}

TEST_F(BRQ4XNStoreTest, ConfigurationRecordsAreReplacedPerType) {
  openStore();
  store_->storeConfig(BRQ4XNDataConfig{1, 2, "m1", "{\"rs\":2}"});
  // Same type as the record before, so version 3 replaces version 2; type 2 keeps a record of its
  // own, and two records are loaded in all.
  store_->storeConfig(BRQ4XNDataConfig{1, 3, "m2", "{\"rs\":1}"});
  store_->storeConfig(BRQ4XNDataConfig{2, 1, "m3", "{\"k\":\"v\"}"});
  store_->waitUntilIdle();
  std::vector<std::string> loaded;
  store_->loadConfig([&](const BRQ4XNDataConfig& record) {
    loaded.push_back(std::to_string(record.type) + ":" + std::to_string(record.version) + ":" + record.content);
  });
  EXPECT_EQ(loaded, (std::vector<std::string>{"1:3:{\"rs\":1}", "2:1:{\"k\":\"v\"}"}));
}

}  // namespace
