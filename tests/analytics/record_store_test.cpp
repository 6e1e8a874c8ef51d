// The record store: the table as the sqlite3 tool sees it, values that must survive, bound
// conditions, unreadable rows, the version rebuild and the directory rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "analytics/ana_record_cipher.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/security/keychain_item.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

using anatest::payloadOf;
using anatest::record;

// Saves records through the sqlite handler and reads them back through its own queries, and where
// the table itself matters through the sqlite3 program, which shares none of the handler's code.
// Payloads are sealed with a key that the secret store keeps per record directory, and some tests
// reach for that item directly to inspect or drop it. Most tests start with open(), which takes
// the shared handler and expects a live connection; refusals are then judged by the code and
// description left in the error passed to the call. Restarts are imitated by resetting the shared
// objects.
std::string sqliteTool(const std::string& file, const std::string& sql) {
  // The statement stands between double quotes on the command line, so the SQL passed in may hold
  // single quotes but no double ones.
  const auto out = anatest::runTool("sqlite3 \"" + file + "\" \"" + sql + "\"");
  return out ? std::string(platform::stringView(*out)) : std::string("<sqlite3 failed>");
}

// The item is named by the absolute, normalised directory, and this has to match the spelling the
// cipher uses, or the lookup finds a different item. The path is tidied as text only: /a/x/../b
// becomes /a/b, and links are not resolved.
platform::KeychainItem recordKeyItem(const std::filesystem::path& directory) {
  return platform::KeychainItem(AnaRecordCipher::kKeyItemIdentifier,
                                std::filesystem::absolute(directory).lexically_normal().string());
}
bool forgetRecordKey(const std::filesystem::path& directory) { return recordKeyItem(directory).resetKeychainItem().ok(); }

class RecordStoreTest : public anatest::SandboxTest {
 protected:
  std::shared_ptr<AnaSqlitePersistHandler> open() {
    auto handler = AnaSqlitePersistHandler::getDefaultHandler();
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and this
    // function has to return the handler.
    EXPECT_TRUE(handler->isInited());
    return handler;
  }

  // A failed query and a query without rows both give an empty list; only the error tells them
  // apart. Payloads keep the order in which the store returned them, and callers compare that
  // order too.
  std::vector<std::string> payloadsOfType(AnaSqlitePersistHandler& handler, int type, platform::Error* error) {
    std::vector<std::string> out;
    if (auto objects = handler.getObjectsWithCountOfType(type, 1000, error)) {
      for (const auto& object : *objects) out.push_back(payloadOf(object));
    }
    return out;
  }
};

TEST_F(RecordStoreTest, TheSqliteToolReadsTheTableAndItsRows) {
  auto handler = open();
  auto first = record("first", AnaPersistTypeEventRecord, 2);
  first->setTime(1400000000123);
  first->setCount(7);
  first->setMd5(-5);
  platform::Error error;
  ASSERT_TRUE(handler->saveObject(*first, &error)) << error.description;
  ASSERT_TRUE(handler->saveObjects({record("second", AnaPersistTypeLocalStrategy, 1)}, &error));

  const std::string file = (platform::Sandbox::cachesDirectory() / ".analytics.db").string();
  EXPECT_EQ(sqliteTool(file, "select name, lower(type) from pragma_table_info('ana_persist') order by cid"),
            "id|integer\ntype|integer\npriority|integer\nencLength|integer\ntime|integer\ncount|integer\n"
            "md5|integer\nencodeData|blob\n");
  // The last column is a comparison and prints 1 when the recorded length equals the size of the
  // sealed blob.
  EXPECT_EQ(sqliteTool(file, "select id,type,priority,time,count,md5,encLength = length(encodeData) from ana_persist"),
            "1|2|2|1400000000123|7|-5|1\n2|200|1|0|0|0|1\n");
  EXPECT_EQ(sqliteTool(file, "pragma integrity_check"), "ok\n");
  // Nothing of a record's content is readable at rest.
  EXPECT_EQ(sqliteTool(file, "select count(*) from ana_persist where instr(encodeData, 'first') > 0"), "0\n");
}

TEST_F(RecordStoreTest, AwkwardValuesRoundTrip) {
  auto handler = open();
  // Quotes and SQL text, wildcards, two nul bytes kept by the explicit length of 11, 102400 bytes
  // that are not valid UTF-8, and multi-byte text: each must come back byte for byte, in the order
  // saved.
  const std::vector<std::string> values = {
      "it's a \"quoted\" value', 'x'); drop table ana_persist; --",
      "100% of _under_ and %",
      std::string("nul\0inside\0", 11),
      std::string(100 * 1024, '\xAB'),
      "地图",
  };
  platform::Error error;
  for (const auto& value : values) ASSERT_TRUE(handler->saveObject(*record(value), &error)) << error.description;
  EXPECT_EQ(payloadsOfType(*handler, AnaPersistTypeEventRecord, &error), values);
}

TEST_F(RecordStoreTest, ConditionValuesAreBoundAndColumnsMustBeTheTables) {
  auto handler = open();
  platform::Error error;
  // Gives times 100 to 104 and counts 0, 1, 0, 1, 0, so r1 and r3 have count 1 while r0, r2 and r4
  // have count 0.
  for (int i = 0; i < 5; ++i) {
    auto r = record("r" + std::to_string(i));
    r->setTime(100 + i);
    r->setCount(i % 2);
    ASSERT_TRUE(handler->saveObject(*r, &error));
  }
  struct Case {
    const char* name;
    AnaPersistCondition condition;
    std::vector<std::string> expected;
    int expectedCount;  // a count query yields one row whatever the limit
  };
  // Both ends of a range belong to it: 101 to 103 takes three rows. The text condition is compared
  // as one value, which no row's count equals. In the last case three rows have count 0; latest
  // time first and cut to two leaves r4 and r2, while the count query still says 3.
  const std::vector<Case> cases = {
      {"number", {{"count", int64_t{1}}}, {"r1", "r3"}, 2},
      {"text that tries to widen the query", {{"count", std::string("0 or 1=1")}}, {}, 0},
      {"list", {{"time", std::vector<AnaPersistScalar>{int64_t{100}, int64_t{104}}}}, {"r0", "r4"}, 2},
      {"range", {{"time", ANAPersistPropRange{101, 103}}}, {"r1", "r2", "r3"}, 3},
      {"upper bound only", {{"time", ANAPersistPropRange{std::nullopt, 101}}}, {"r0", "r1"}, 2},
      {"order and limit",
       {{"order by", AnaPersistOrderby{"time", false}}, {"limit", int64_t{2}}, {"count", int64_t{0}}},
       {"r4", "r2"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto objects = handler->getObjectsByCondition(c.condition, &error);
    ASSERT_TRUE(objects);
    std::vector<std::string> payloads;
    for (const auto& object : *objects) payloads.push_back(payloadOf(object));
    EXPECT_EQ(payloads, c.expected);
    EXPECT_EQ(handler->getObjectcountsByCondition(c.condition, &error), c.expectedCount);
  }
  // Column names cannot be bound as values, so a key or an order column that the table does not
  // have is refused, as are a range with no bound, an empty list and an ordering given as a
  // column's value.
  const std::vector<AnaPersistCondition> refused = {
      {{"count = 1 or 1", int64_t{1}}},
      {{"order by", AnaPersistOrderby{"time; drop table ana_persist", true}}},
      {{"time", ANAPersistPropRange{}}},
      {{"time", std::vector<AnaPersistScalar>{}}},
      {{"time", AnaPersistOrderby{"time", true}}},
  };
  for (const auto& condition : refused) {
    // A new error for each condition, so that a code 5 left by the one before cannot pass for this
    // refusal.
    platform::Error refusal;
    EXPECT_FALSE(handler->getObjectsByCondition(condition, &refusal));
    EXPECT_EQ(refusal.code, 5);
  }
  EXPECT_EQ(handler->getObjectCount(&error), 5);
}

TEST_F(RecordStoreTest, ConditionTextsKeepTheirShape) {
  auto handler = open();
  platform::Error error;
  // The text opens with 1=1 so that a condition can be joined with "and" whether or not another
  // stands before it. The comparison below is exact, spaces included.
  const auto upperOnly = handler->createQuerySqlByCondition({{"time", ANAPersistPropRange{std::nullopt, 9}}}, &error);
  ASSERT_TRUE(upperOnly);
  EXPECT_EQ(upperOnly->text, " 1=1  and (  time <= ?  ) ");
  const auto list = handler->createQuerySqlByCondition(
      {{"type", std::vector<AnaPersistScalar>{int64_t{2}, std::string("41")}}, {"limit", int64_t{3}}}, &error);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->text, " 1=1  and  ( type = ?  or type = ?  )  limit ?");
  EXPECT_EQ(list->values.size(), 3u);
}

TEST_F(RecordStoreTest, TypesMustBeRegisteredToSaveOneButNotToSaveMany) {
  auto handler = open();
  platform::Error error;
  EXPECT_FALSE(handler->saveObject(*record("x", 99), &error));
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.description, "unsupported persist type ,must regist in AnalyticsPersistObjectRegister");
  // The batch save accepts the unregistered type, so a row of type 99 is stored. Reading then
  // skips it and reports it in the error, while the registered record still comes back.
  ASSERT_TRUE(handler->saveObjects({record("stray", 99), record("kept")}, &error));
  platform::Error readError;
  const auto objects = handler->getObjectsWithCount(10, &readError);
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 1u);
  EXPECT_EQ(payloadOf(objects->front()), "kept");
  EXPECT_EQ(readError.description, "getPersistObjectFromResultSet failed for : error type");
  EXPECT_EQ(handler->getObjectCountOfTypes({}, &error), -1);
  EXPECT_EQ(error.code, 3);
  // Counts the stray row as well: skipping a row for its type does not delete it, unlike a row
  // whose content cannot be read.
  EXPECT_EQ(handler->getObjectCountOfTypes({2, 99}, &error), 2);
  EXPECT_FALSE(handler->getObjectsWithCount(0, &error));
  EXPECT_EQ(error.description, "count must > 0");
}

TEST_F(RecordStoreTest, UnreadableRowsAreDeletedAndTheOthersStillComeBack) {
  auto handler = open();
  platform::Error error;
  ASSERT_TRUE(handler->saveObjects({record("old key 1"), record("old key 2")}, &error));
  // A new record key: rows sealed under the old one can no longer be opened.
  handler->closeDB(&error);
  ASSERT_TRUE(forgetRecordKey(platform::Sandbox::cachesDirectory()));
  ASSERT_TRUE(handler->initDB(&error));
  // "refuse" and "throw" are sealed under the new key and saved without error, but do not come
  // back when read. With the two old ones that makes four unreadable rows out of five.
  ASSERT_TRUE(handler->saveObjects({record("new key"), record("refuse"), record("throw")}, &error));

  platform::Error readError;
  EXPECT_EQ(payloadsOfType(*handler, AnaPersistTypeEventRecord, &readError), std::vector<std::string>{"new key"});
  EXPECT_EQ(readError.code, 2);
  EXPECT_EQ(readError.description, "getPersistObjectFromResultSet failed for : in setEncodeData because bad record");
  EXPECT_EQ(handler->getObjectCount(&error), 1) << "every unreadable row was deleted at the first read";
  // The second read gets its own error; code 0 shows that the bad rows are gone and not merely
  // skipped again.
  platform::Error again;
  EXPECT_EQ(payloadsOfType(*handler, AnaPersistTypeEventRecord, &again), std::vector<std::string>{"new key"});
  EXPECT_EQ(again.code, 0);
}

TEST_F(RecordStoreTest, TheRecordKeyIsRandomPerInstallAndInTheSecretStore) {
  open();
  // No key file: the key is an item of the secret store.
  EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::cachesDirectory() / AnaRecordCipher::kKeyFileName));
  const auto stored = recordKeyItem(platform::Sandbox::cachesDirectory()).objectForKey(platform::kSecValueData);
  ASSERT_TRUE(stored.ok());
  ASSERT_TRUE(stored.value().isData());
  EXPECT_EQ(stored.value().asData().size(), AnaRecordCipher::kKeySize);
  testsupport::TemporaryFolder other;
  // The key belongs to the directory: the cipher of the caches directory cannot open what is
  // sealed here, while a second cipher for this same folder can.
  auto a = AnaRecordCipher::forDirectory(other.path());
  auto sealed = a->seal(platform::dataFromString("x"));
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(AnaRecordCipher::forDirectory(platform::Sandbox::cachesDirectory())->open(*sealed));
  EXPECT_EQ(AnaRecordCipher::forDirectory(other.path())->open(*sealed), platform::dataFromString("x"));
  EXPECT_TRUE(std::filesystem::is_empty(other.path())) << "nothing of the key is written beside the records";
  (*sealed)[sealed->size() / 2] ^= 1;
  // One flipped bit in the middle is enough. It was flipped in place, so this check has to follow
  // those that open the untouched bytes.
  EXPECT_FALSE(a->open(*sealed)) << "an altered record does not open";
}

// A key file of an earlier version moves into the store, so its records still open; the file
// and the temporaries killed writes of it left are deleted.
TEST_F(RecordStoreTest, AnOldKeyFileMovesIntoTheSecretStore) {
  testsupport::TemporaryFolder folder;
  std::vector<uint8_t> oldKey(AnaRecordCipher::kKeySize);
  for (size_t i = 0; i < oldKey.size(); ++i) oldKey[i] = static_cast<uint8_t>(i * 7 + 1);
  std::array<uint8_t, AnaRecordCipher::kKeySize> keyArray;
  std::copy(oldKey.begin(), oldKey.end(), keyArray.begin());
  // Seals with the old key directly. Calling forDirectory this early would give the folder a new
  // key before the old file is there to be moved.
  const auto sealed = AnaRecordCipher(keyArray).seal(platform::dataFromString("kept"));
  ASSERT_TRUE(sealed);
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before forDirectory looks for them.
  std::ofstream(folder.path() / AnaRecordCipher::kKeyFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(oldKey.data()), static_cast<std::streamsize>(oldKey.size()));
  std::ofstream(folder.path() / (std::string(AnaRecordCipher::kKeyFileName) + ".Ab3xYz")) << "half a key";
  std::ofstream(folder.path() / ".analytics.db") << "not ours to touch";
  const auto cipher = AnaRecordCipher::forDirectory(folder.path());
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->open(*sealed), platform::dataFromString("kept"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{".analytics.db"});
  const auto stored = recordKeyItem(folder.path()).objectForKey(platform::kSecValueData);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value().asData(), oldKey);
}

TEST_F(RecordStoreTest, DeletesTakeExactlyTheNamedRows) {
  auto handler = open();
  platform::Error error;
  AnalyticsPersistObjects all;
  for (int i = 1; i <= 10; ++i) all.push_back(record("r" + std::to_string(i)));
  ASSERT_TRUE(handler->saveObjects(all, &error));
  AnalyticsPersistObjects chosen;
  // Ids follow the order of saving from 1, so r4 has id 4. Only the id is set on these records,
  // because the delete goes by it and not by the payload. Ids 4, 7 and 9 go here, then 1 and 2,
  // which leaves 3, 5, 6, 8 and 10.
  for (int id : {4, 7, 9}) {
    auto r = record("");
    r->setId(id);
    chosen.push_back(r);
  }
  ASSERT_TRUE(handler->deleteObjects(chosen, &error));
  ASSERT_TRUE(handler->deleteObjectsByIds({1}, &error));
  ASSERT_TRUE(handler->deleteObjectById(2, &error));
  EXPECT_EQ(payloadsOfType(*handler, AnaPersistTypeEventRecord, &error),
            (std::vector<std::string>{"r3", "r5", "r6", "r8", "r10"}));
  // An empty list is an error with code 5, not a delete that succeeds without touching a row.
  EXPECT_FALSE(handler->deleteObjectsByIds({}, &error));
  EXPECT_EQ(error.code, 5);
  ASSERT_TRUE(handler->deleteObjectsByType(AnaPersistTypeEventRecord, &error));
  EXPECT_EQ(handler->getObjectCount(&error), 0);
}

TEST_F(RecordStoreTest, UpdateReplacesTheRowItNames) {
  auto handler = open();
  platform::Error error;
  ASSERT_TRUE(handler->saveObject(*record("before"), &error));
  auto stored = handler->getObjectById(1, &error);
  ASSERT_TRUE(stored);
  // The record read back still carries id 1, by which updateObject finds its row. The count of 1
  // at the end shows that the row was replaced and no second one added.
  std::dynamic_pointer_cast<anatest::PayloadRecord>(stored)->payload = platform::dataFromString("after");
  stored->setCount(3);
  ASSERT_TRUE(handler->updateObject(*stored, &error));
  auto again = handler->getObjectById(1, &error);
  ASSERT_TRUE(again);
  EXPECT_EQ(payloadOf(again), "after");
  EXPECT_EQ(again->count(), 3);
  EXPECT_EQ(handler->getObjectCount(&error), 1);
}

TEST_F(RecordStoreTest, ExpiredRowsAreThoseOlderThanSevenDays) {
  auto clock = std::make_shared<platform::ManualClock>(2'000'000'000.0);
  platform::Clock::setCurrent(clock);
  auto handler = open();
  platform::Error error;
  // Seven days are 604800 seconds. A row of exactly that age stays and one a second older goes, so
  // the comparison is strict.
  for (int64_t age : {604801, 604800, 10}) {
    auto r = record(std::to_string(age));
    r->setTime(2'000'000'000 - age);
    ASSERT_TRUE(handler->saveObject(*r, &error));
  }
  ASSERT_TRUE(handler->cleanExpireDatas(&error));
  EXPECT_EQ(payloadsOfType(*handler, AnaPersistTypeEventRecord, &error), (std::vector<std::string>{"604800", "10"}));
}

TEST_F(RecordStoreTest, AClosedStoreRefusesWithCode3) {
  auto handler = open();
  platform::Error error;
  handler->closeDB(&error);
  // The handler held here does not reopen itself: the save fails, and a count gives -1 so that it
  // cannot be taken for an empty table. Asking for the default handler is what opens the database
  // again.
  EXPECT_FALSE(handler->saveObject(*record("x"), &error));
  EXPECT_EQ(error.code, 3);
  EXPECT_EQ(error.description, "database is nil");
  EXPECT_EQ(handler->getObjectCount(&error), -1);
  EXPECT_TRUE(AnaSqlitePersistHandler::getDefaultHandler()->isInited()) << "the next use opens it again";
}

TEST_F(RecordStoreTest, TheDirectoryMayChangeOnlyToAnotherExistingDirectory) {
  auto handler = open();
  const std::string current = handler->getDBPath();
  testsupport::TemporaryFolder other;
  std::ofstream(other / "file") << "x";
  // Three refusals: no path at all, a file where a directory is needed, and the directory already
  // in use.
  EXPECT_FALSE(handler->setDBPathStr(std::nullopt));
  EXPECT_FALSE(handler->setDBPathStr((other / "file").string()));
  EXPECT_FALSE(handler->setDBPathStr(current));
  EXPECT_TRUE(handler->isInited()) << "a refused change keeps the connection";
  platform::Error error;
  ASSERT_TRUE(handler->resetDBWithNewPath(other.path().string(), &error));
  EXPECT_EQ(handler->getDBFile(), (other / ".analytics.db").string());
  ASSERT_TRUE(handler->saveObject(*record("elsewhere"), &error));
  EXPECT_TRUE(std::filesystem::exists(other / ".analytics.db"));
  EXPECT_FALSE(std::filesystem::exists(other / AnaRecordCipher::kKeyFileName));
  EXPECT_TRUE(recordKeyItem(other.path()).objectForKey(platform::kSecValueData).value().isData())
      << "the new folder's records have a key of their own";
}

// Runs: the first (a new build) empties the table right after opening, reopening in the same run
// does not; a later run of the same build keeps the rows; a run of another build drops them.
TEST_F(RecordStoreTest, AVersionChangeEmptiesTheTableOncePerRun) {
  platform::Error error;
  auto seed = [&](const char* payload) {
    auto handler = AnaSqlitePersistHandler::getDefaultHandler();
    ASSERT_TRUE(handler->saveObject(*record(payload), &error));
  };
  auto rows = [&] { return AnaSqlitePersistHandler::getDefaultHandler()->getObjectCount(&error); };
  // Imitates a restart. The defaults are written out before the objects are reset, so the next run
  // finds the hash this one saved.
  auto newRun = [&] {
    platform::UserDefaults::standard().synchronize();
    AnaSqlitePersistHandler::resetForTesting();
    AnaModel::resetForTesting();
    platform::UserDefaults::resetStandardForTesting();
  };
  auto rememberThisBuild = [&] {
    auto model = AnaModel::getDefualtAnaModel();
    model->saveVersionHash(model->snapshot().versionuuid);
  };

  // A database left by an earlier build.
  platform::UserDefaults::standard().setDouble(AnaModel::kVersionHashKey, 12345);
  {
    // Uses a handler of its own and closes it, so the row is already in the file when the shared
    // handler first opens it. The row is saved after opening and so outlives any emptying done by
    // that step.
    auto handler = std::make_shared<AnaSqlitePersistHandler>();
    ASSERT_TRUE(handler->initDB(&error));
    ASSERT_TRUE(handler->saveObject(*record("left by the old build"), &error));
    handler->closeDB(&error);
  }
  newRun();
  // Sets the old hash again, so that this run differs from the stored build whatever the first
  // opening left there.
  platform::UserDefaults::standard().setDouble(AnaModel::kVersionHashKey, 12345);
  EXPECT_EQ(rows(), 0) << "a new build starts empty";
  seed("this build");
  // Only the first opening in a run may empty the table; closing here forces a second one, which
  // has to leave the seeded row alone.
  AnaSqlitePersistHandler::getDefaultHandler()->closeDB(&error);
  EXPECT_EQ(rows(), 1) << "reopening in the same run keeps the rows";
  rememberThisBuild();

  newRun();
  EXPECT_EQ(rows(), 1) << "the same build in a later run keeps its rows";

  newRun();
  platform::UserDefaults::standard().setDouble(AnaModel::kVersionHashKey, 777);
  EXPECT_EQ(rows(), 0) << "another build drops every row, strategies included";
}

}  // namespace
