/*
 * Keeps events, the user row and configuration records in SQLite and drives the upload of waiting
 * events. An event is inserted as waiting, loaded in a batch, marked as being sent and handed to
 * the dispatcher; the answer then queues either its deletion or a counted retry. Two mechanisms
 * work together: the serial queue gives the order of the steps, and dbMutex_ guards the handle for
 * each single statement or query. The mutex is not recursive, so code that holds it must use
 * runStatement and not updateDatabase or query. numStoredEvents_ is a running count of waiting
 * events, renewed from the database after each batch.
 */
#include "openplatform/lightstats/brq4xn_store.hpp"

#include <cstdlib>

#include "openplatform/lightstats/brq4xn_config.hpp"
#include "openplatform/lightstats/brq4xn_data_config.hpp"
#include "openplatform/lightstats/brq4xn_dispatcher.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

constexpr const char* kLogTag = "BRQ4XNStore";
constexpr int kWaiting = 1;
constexpr int kSending = 2;

const char* const kCreateTables[] = {
    "create table if not exists events(event_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, content TEXT, status "
    "INTEGER, send_count INTEGER, ts INTEGER)",
    "create table if not exists user(uid TEXT, user_type INTEGER, app_ver TEXT, ts INTEGER, PRIMARY KEY(uid))",
    "create table if not exists config(type INTEGER, content TEXT, md5sum TEXT, version INTEGER, PRIMARY KEY(type))",
};

// One prepared statement, finalised when it goes.
struct Statement {
  sqlite3_stmt* handle = nullptr;
  Statement(sqlite3* db, const std::string& sql, const std::vector<BRQ4XNStore::SqlValue>& values) {
    // A statement that does not compile leaves the handle null; callers check for that, and
    // finalising a null handle does nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr) != SQLITE_OK) {
      handle = nullptr;
      return;
    }
    // SQLite numbers its parameters from 1, so the first value goes to the first question mark.
    int index = 1;
    for (const auto& value : values) {
      if (const auto* number = std::get_if<int64_t>(&value)) {
        sqlite3_bind_int64(handle, index++, *number);
      } else {
        const std::string& text = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive this
        // constructor.
        sqlite3_bind_text(handle, index++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
    }
  }
  ~Statement() { sqlite3_finalize(handle); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
};

// Query results arrive as text, so "42" becomes 42; a missing value or text without leading digits
// becomes 0.
uint64_t asUnsigned(const std::optional<std::string>& text) { return text ? std::strtoull(text->c_str(), nullptr, 10) : 0; }

bool isCorruption(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

}  // namespace

std::shared_ptr<BRQ4XNStore> BRQ4XNStore::getInstance() {
  static platform::NeverDestroyed<std::shared_ptr<BRQ4XNStore>> instance(std::make_shared<BRQ4XNStore>(
      platform::Sandbox::documentsDirectory() / kDatabaseName, BRQ4XNDispatcher::getInstance(), BRQ4XNEnv::gather()));
  return *instance;
}

// initDB queues work at once. That is possible because queue_ is the last member declared: its
// thread starts after everything its blocks use has been constructed.
BRQ4XNStore::BRQ4XNStore(std::filesystem::path file, std::shared_ptr<BRQ4XNDispatcher> dispatcher, BRQ4XNEnv userFacts)
    : file_(std::move(file)), dispatcher_(std::move(dispatcher)), userFacts_(std::move(userFacts)) {
  initDB();
}

BRQ4XNStore::~BRQ4XNStore() {
  waitUntilIdle();
  closeDB();
}

sqlite3* BRQ4XNStore::getDB() {
  // Opens on demand, so a statement after closeDB opens the file again. Opening does not create
  // the tables; initDB and the recovery in runStatement do.
  if (db_) return db_;
  (void)platform::createDirectory(file_.parent_path());
  if (sqlite3_open(file_.c_str(), &db_) != SQLITE_OK) {
    platform::log(platform::LogLevel::Warning, kLogTag, "the analytics database cannot be opened");
    // SQLite can hand out a handle even when opening fails, and it has to be closed as well.
    sqlite3_close(db_);
    db_ = nullptr;
  }
  return db_;
}

bool BRQ4XNStore::createTables() {
  // Each statement says "if not exists", so running the list on a complete database changes
  // nothing.
  for (const char* statement : kCreateTables) {
    if (sqlite3_exec(db_, statement, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  }
  return true;
}

void BRQ4XNStore::initDB() {
  {
    std::lock_guard lock(dbMutex_);
    if (!getDB()) return;
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.objectForKey(kVersionDefaultsKey).isNull()) defaults.setInteger(kVersionDefaultsKey, 1);
    // sqlite3_open does not read the file's content, so a file that is no database is first
    // noticed by these statements.
    if (!createTables()) {
      // A file that is no database, or a damaged one: started again empty.
      sqlite3_close(db_);
      db_ = nullptr;
      std::error_code error;
      std::filesystem::remove(file_, error);
      if (getDB()) createTables();
    }
  }
  queue_.async([this] {
    // Events being sent when the process ended wait again.
    updateDatabase("update events set status = ? where status = ?", {int64_t(kWaiting), int64_t(kSending)});
    // Must follow the update above: only waiting events are counted, and the ones just set back
    // belong to them.
    recount();
  });
}

void BRQ4XNStore::closeDB() {
  std::lock_guard lock(dbMutex_);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void BRQ4XNStore::deleteDB() {
  // closeDB takes dbMutex_ itself, so it is called without the lock. The handle has to be closed
  // before its file is removed.
  closeDB();
  std::error_code error;
  std::filesystem::remove(file_, error);
}

// Success is SQLITE_DONE. After damage the file is made anew but the statement is not run again,
// and the caller gets the corruption code.
int BRQ4XNStore::runStatement(const std::string& statement, const std::vector<SqlValue>& values) {
  if (!getDB()) return -1;
  int code = SQLITE_ERROR;
  {
    // The inner scope finalises the statement before the recovery below, because sqlite3_close
    // refuses a connection that still has open statements.
    Statement prepared(db_, statement, values);
    code = prepared.handle ? sqlite3_step(prepared.handle) : sqlite3_errcode(db_);
    // Only one step is made and rows are dropped here, so a statement that returns a row counts as
    // done.
    if (code == SQLITE_ROW) code = SQLITE_DONE;
  }
  if (isCorruption(code)) {
    platform::log(platform::LogLevel::Warning, kLogTag, "the analytics database is damaged; it starts again empty");
    sqlite3_close(db_);
    db_ = nullptr;
    std::error_code error;
    std::filesystem::remove(file_, error);
    if (getDB()) createTables();
  }
  return code;
}

int BRQ4XNStore::updateDatabase(const std::string& statement, const std::vector<SqlValue>& values) {
  std::lock_guard lock(dbMutex_);
  return runStatement(statement, values);
}

std::vector<std::vector<std::optional<std::string>>> BRQ4XNStore::query(const std::string& statement,
                                                                        const std::vector<SqlValue>& values) {
  std::lock_guard lock(dbMutex_);
  std::vector<std::vector<std::optional<std::string>>> rows;
  if (!getDB()) return rows;
  // Declared after the lock, so it is finalised before the mutex is released.
  Statement prepared(db_, statement, values);
  if (!prepared.handle) return rows;
  int code;
  while ((code = sqlite3_step(prepared.handle)) == SQLITE_ROW) {
    // A row whose first column is NULL is skipped; NULL elsewhere reads as "".
    if (sqlite3_column_type(prepared.handle, 0) == SQLITE_NULL) continue;
    std::vector<std::optional<std::string>> row;
    const int columns = sqlite3_column_count(prepared.handle);
    for (int c = 0; c < columns; ++c) {
      // The text is fetched before its length, since the conversion to text can change the byte
      // count. Integer columns are turned into text here too.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared.handle, c));
      row.emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(prepared.handle, c)))
                            : std::string());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

uint64_t BRQ4XNStore::getStoredEventsNum() {
  const auto rows = query("select count(*) from events where status = ?", {int64_t(kWaiting)});
  return rows.empty() ? 0 : asUnsigned(rows[0][0]);
}

void BRQ4XNStore::recount() { numStoredEvents_ = getStoredEventsNum(); }

void BRQ4XNStore::storeEvent(std::string json, uint64_t ts, std::function<void()> done) {
  queue_.async([this, json = std::move(json), ts, done = std::move(done)] {
    if (numStoredEvents_ >= BRQ4XNConfig::getInstance().maxStoreEventCount) {
      updateDatabase("delete from events where ts = (select min(ts) from events)");
    }
    const int code = updateDatabase("insert into events(content, status, send_count, ts) values(?, ?, ?, ?)",
                                    {json, int64_t(kWaiting), int64_t(0), static_cast<int64_t>(ts)});
    if (code == SQLITE_DONE) ++numStoredEvents_;
    // Runs on the queue's thread once the insert has been tried, so a slow callback holds up the
    // store's later work.
    if (done) done();
  });
}

std::vector<BRQ4XNStoreEvent> BRQ4XNStore::loadCachedEvents() {
  std::vector<BRQ4XNStoreEvent> events;
  // Oldest events come first, and maxLoadEventCount bounds one upload's batch.
  const auto rows = query("select event_id, content, status, send_count, ts from events where status = ? order by ts "
                          "limit ?",
                          {int64_t(kWaiting), static_cast<int64_t>(BRQ4XNConfig::getInstance().maxLoadEventCount)});
  for (const auto& row : rows) {
    events.push_back(BRQ4XNStoreEvent{asUnsigned(row[0]), row[1].value_or(""), asUnsigned(row[2]), asUnsigned(row[3]),
                                      asUnsigned(row[4])});
  }
  return events;
}

// `count` decides whether another batch follows, not how large a batch is. A negative count goes
// on until nothing waits, and 0 sends one batch. With 50 and batches of 20, the follow-ups ask for
// 30 and then 10, and the third batch of 20 covers the rest.
void BRQ4XNStore::sendCachedEvents(int64_t count) {
  queue_.async([this, count] {
    if (!BRQ4XNConfig::getInstance().statEnable || numStoredEvents_ == 0) return;
    std::vector<BRQ4XNStoreEvent> events = loadCachedEvents();
    if (events.empty()) return;
    // Queued before the upload starts, so the marking runs ahead of whatever the answer queues.
    // The other way round, a quick failure could be set back to waiting and then marked as being
    // sent again.
    updateEvents(events, kSending);
    std::vector<std::string> contents;
    for (const auto& event : events) contents.push_back(event.content);
    // The weak pointer only locks when a shared pointer owns the store. It keeps a pending upload
    // from prolonging the store's life.
    dispatcher_->send(contents, [weak = weak_from_this(), events, count](bool success) {
      const auto store = weak.lock();
      if (!store) return;
      if (!success) {
        store->updateSendFailedEvents(events);
        return;
      }
      // Queued first, so the follow-up sends below run after the delivered rows are gone and the
      // count is renewed.
      store->deleteEvents(events);
      const auto sent = static_cast<int64_t>(events.size());
      if (count < 0) {
        store->sendCachedEvents(-1);
      } else if (count > 0 && sent < count) {
        store->sendCachedEvents(count - sent);
      }
      // Counted once the deletion above has run.
      store->queue_.async([raw = store.get(), count] {
        // Here `count` acts as a threshold: with 20, another round starts only if at least 20
        // events still wait. Negative counts and 0 do not pass.
        if (count >= 1 && raw->numStoredEvents_ >= static_cast<uint64_t>(count)) raw->sendCachedEvents(count);
      });
    });
  });
}

// Must run on the queue, since its statements lock one at a time. Two or more events share a
// transaction, which spares a commit for each row. The first failing statement ends the loop, and
// END TRANSACTION, SQLite's other name for COMMIT, is issued all the same.
void BRQ4XNStore::runBatch(const std::vector<BRQ4XNStoreEvent>& events,
                           const std::function<int(const BRQ4XNStoreEvent&)>& statement) {
  const bool transaction = events.size() >= 2;
  if (transaction) updateDatabase("BEGIN TRANSACTION");
  for (const auto& event : events) {
    if (statement(event) != SQLITE_DONE) break;
  }
  if (transaction) updateDatabase("END TRANSACTION");
  recount();
}

void BRQ4XNStore::updateEvents(std::vector<BRQ4XNStoreEvent> events, uint64_t status) {
  queue_.async([this, events = std::move(events), status] {
    runBatch(events, [&](const BRQ4XNStoreEvent& event) {
      return updateDatabase("update events set status = ? where event_id = ?",
                            {static_cast<int64_t>(status), static_cast<int64_t>(event.eventId)});
    });
  });
}

void BRQ4XNStore::deleteEvents(std::vector<BRQ4XNStoreEvent> events) {
  queue_.async([this, events = std::move(events)] {
    runBatch(events, [&](const BRQ4XNStoreEvent& event) {
      return updateDatabase("delete from events where event_id = ?", {static_cast<int64_t>(event.eventId)});
    });
  });
}

void BRQ4XNStore::updateSendFailedEvents(std::vector<BRQ4XNStoreEvent> events) {
  queue_.async([this, events = std::move(events)] {
    const uint64_t limit = BRQ4XNConfig::getInstance().maxSendRetryCount;
    runBatch(events, [&](const BRQ4XNStoreEvent& event) {
      // With a limit of 3, an event with send counts 0 and 1 goes back to waiting with 1 and 2; at
      // 2 the third failure deletes it. A limit of 0 or 1 deletes at the first failure.
      const uint64_t failures = event.sendCount + 1;
      if (failures < limit) {
        return updateDatabase("update events set status = ?, send_count = ? where event_id = ?",
                              {int64_t(kWaiting), static_cast<int64_t>(failures), static_cast<int64_t>(event.eventId)});
      }
      return updateDatabase("delete from events where event_id = ?", {static_cast<int64_t>(event.eventId)});
    });
  });
}

std::optional<BRQ4XNUser> BRQ4XNStore::loadUser(std::optional<uint64_t> now) {
  std::optional<BRQ4XNUser> user;
  // Waiting for the queue puts this read behind writes already queued, and lets the block fill the
  // local `user` by reference.
  queue_.sync([&] {
    const auto rows = query("select uid, user_type, app_ver, ts from user");
    if (rows.empty()) {
      BRQ4XNUser created{userFacts_.deviceid, 0, userFacts_.app_version,
                         now.value_or(static_cast<uint64_t>(platform::Clock::current()->wallTime()))};
      if (updateDatabase("insert into user(uid, user_type, app_ver, ts) values(?, ?, ?, ?)",
                         {created.uid, created.userType, created.appVer, static_cast<int64_t>(created.tagTime)}) ==
          SQLITE_DONE) {
        user = created;
      }
      return;
    }
    // More than one row is ambiguous, so the caller gets nothing.
    if (rows.size() != 1 || rows[0].size() != 4) return;
    user = BRQ4XNUser{rows[0][0].value_or(""), static_cast<int64_t>(asUnsigned(rows[0][1])), rows[0][2].value_or(""),
                      asUnsigned(rows[0][3])};
  });
  return user;
}

void BRQ4XNStore::storeUser(const BRQ4XNUser& user) {
  queue_.async([this, user] {
    // Only changes an existing row: a uid that is not in the table matches nothing, and no row is
    // added.
    updateDatabase("update user set user_type = ?, app_ver = ?, ts = ? where uid = ?",
                   {user.userType, user.appVer, static_cast<int64_t>(user.tagTime), user.uid});
  });
}

void BRQ4XNStore::storeConfig(const BRQ4XNDataConfig& record) {
  queue_.async([this, record] {
    // `type` is the primary key, so a newer record replaces the earlier one of the same type.
    updateDatabase("insert or replace into config(type, content, md5sum, version) values(?, ?, ?, ?)",
                   {static_cast<int64_t>(record.type), record.content, record.md5, static_cast<int64_t>(record.version)});
  });
}

void BRQ4XNStore::loadConfig(const std::function<void(const BRQ4XNDataConfig&)>& block) {
  // The query has returned and released dbMutex_ before the first call of `block`, so `block` may
  // itself use the store.
  for (const auto& row : query("select type, content, md5sum, version from config")) {
    if (row.size() != 4) continue;
    block(BRQ4XNDataConfig{static_cast<uint32_t>(asUnsigned(row[0])), static_cast<uint32_t>(asUnsigned(row[3])),
                           row[2].value_or(""), row[1].value_or("")});
  }
}

void BRQ4XNStore::waitUntilIdle() {
  // The empty block runs after everything queued ahead of it; work that those blocks queue in turn
  // may land behind it and is not waited for.
  if (!queue_.isCurrent()) queue_.sync([] {});
}
