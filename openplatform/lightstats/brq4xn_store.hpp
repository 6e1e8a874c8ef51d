#pragma once
// The light analytics kit's SQLite database: the events waiting to be uploaded (status 1 waiting,
// 2 being sent, with their failed attempts), the one user row and the server's configuration
// records. It trims the oldest events at its limit and uploads cached events through the
// uploader, deleting what was delivered and counting failures for the rest.
//
// Every statement binds its values; none is formatted into the text. A corrupt database file is
// deleted and made again empty. Writes and event loading run on the store's serial queue
// "BRQ4XNStatStore" in the order queued; loadUser waits for the queue; loadConfig reads on the
// caller's thread. The database handle is guarded by a lock, so any thread may call. An upload's
// answer reaches the store only while it still exists (it is held by a shared pointer).
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "openplatform/lightstats/brq4xn_helper.hpp"
#include "openplatform/lightstats/brq4xn_serial_queue.hpp"

class BRQ4XNDispatcher;
struct BRQ4XNDataConfig;

struct BRQ4XNStoreEvent {
  uint64_t eventId = 0;
  std::string content;
  uint64_t status = 0;
  uint64_t sendCount = 0;
  uint64_t ts = 0;
};

class BRQ4XNStore : public std::enable_shared_from_this<BRQ4XNStore> {
 public:
  static constexpr std::string_view kDatabaseName = "corvath_analysis_qc.db";
  static constexpr std::string_view kVersionDefaultsKey = "BRQ4XN_SDK_DB_VER";
  using SqlValue = std::variant<int64_t, std::string>;

  // The process's store: Documents/corvath_analysis_qc.db, uploading through the shared dispatcher.
  static std::shared_ptr<BRQ4XNStore> getInstance();

  // `userFacts` gives the new user row's device identifier and app version.
  BRQ4XNStore(std::filesystem::path file, std::shared_ptr<BRQ4XNDispatcher> dispatcher, BRQ4XNEnv userFacts);
  ~BRQ4XNStore();

  const std::filesystem::path& file() const { return file_; }
  BRQ4XNSerialQueue& queue() { return queue_; }

  void initDB();
  void closeDB();
  void close() { closeDB(); }
  void deleteDB();
  // The SQLite result code of one statement; -1 without a database.
  int updateDatabase(const std::string& statement, const std::vector<SqlValue>& values = {});

  uint64_t getStoredEventsNum();  // counted in the database
  uint64_t storedEventCount() const { return numStoredEvents_; }

  // Queued on the store's queue, in call order.
  // The event's JSON text and time; `done` runs also when it could not be stored.
  void storeEvent(std::string json, uint64_t ts, std::function<void()> done);
  void sendCachedEvents(int64_t count);
  void updateEvents(std::vector<BRQ4XNStoreEvent> events, uint64_t status);
  void deleteEvents(std::vector<BRQ4XNStoreEvent> events);
  void updateSendFailedEvents(std::vector<BRQ4XNStoreEvent> events);
  void storeUser(const BRQ4XNUser& user);
  void storeConfig(const BRQ4XNDataConfig& record);

  std::vector<BRQ4XNStoreEvent> loadCachedEvents();
  // Reads the user row, or makes it stamped with `now` (the clock's time when not given).
  std::optional<BRQ4XNUser> loadUser(std::optional<uint64_t> now = std::nullopt);
  void loadConfig(const std::function<void(const BRQ4XNDataConfig&)>& block);

  // Waits until everything queued so far has run (tests, and the end of the process).
  void waitUntilIdle();

 private:
  struct Row;
  sqlite3* getDB();  // with dbMutex_ held
  bool createTables();  // with dbMutex_ held
  int runStatement(const std::string& statement, const std::vector<SqlValue>& values);  // dbMutex_ held
  std::vector<std::vector<std::optional<std::string>>> query(const std::string& statement,
                                                             const std::vector<SqlValue>& values = {});
  void runBatch(const std::vector<BRQ4XNStoreEvent>& events,
                const std::function<int(const BRQ4XNStoreEvent&)>& statement);
  void recount();

  std::filesystem::path file_;
  std::shared_ptr<BRQ4XNDispatcher> dispatcher_;
  BRQ4XNEnv userFacts_;
  std::mutex dbMutex_;
  sqlite3* db_ = nullptr;
  std::atomic<uint64_t> numStoredEvents_ = 0;
  BRQ4XNSerialQueue queue_{"BRQ4XNStatStore"};
};
