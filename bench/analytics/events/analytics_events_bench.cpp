// Recording 10,000 events through the SDK (the event handler, the record queue and its batch
// writes into the store, as the app records its user actions) beside plain SQLite inserting the
// same number of rows with one prepared statement, in the same transactions the queue commits
// (batches of 20), in the same run. The ratio is the recording's time over plain SQLite's as it
// comes (a rollback journal); ratio_wal over plain SQLite in the store's own mode (a write-ahead
// log synced at checkpoints), where the per-event work weighs more.
// Build with -DCMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "analytics/ana_data_persist_queue.hpp"
#include "analytics/ana_local_data_record_interface.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_operation_center.hpp"
#include "analytics/events/event_record_handler.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/user_defaults.hpp"

namespace {

std::filesystem::path freshDirectory(const char* name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

class PlainStore {
 public:
  // SQLite as it comes (a rollback journal, a sync per commit), or in the store's own mode (a
  // write-ahead log synced at checkpoints).
  PlainStore(const std::filesystem::path& directory, bool writeAhead) {
    sqlite3_open((directory / (writeAhead ? "plain-wal.db" : "plain.db")).c_str(), &database_);
    if (writeAhead) {
      sqlite3_exec(database_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
      sqlite3_exec(database_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(database_,
                 "create table if not exists ana_persist (id integer primary key, type integer, priority integer,"
                 "encLength integer,time integer, count integer, md5 integer, encodeData blob)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(database_,
                       "insert into ana_persist (type,priority,time,encodeData,encLength,count,md5) values "
                       "(?,?,?,?,?,?,?)",
                       -1, &insert_, nullptr);
  }
  ~PlainStore() {
    sqlite3_finalize(insert_);
    sqlite3_close(database_);
  }
  // `count` rows of an event's size, a transaction per `batch`.
  void insert(int count, int batch) {
    for (int done = 0; done < count;) {
      sqlite3_exec(database_, "begin", nullptr, nullptr, nullptr);
      for (int i = 0; i < batch && done < count; ++i, ++done) {
        sqlite3_reset(insert_);
        sqlite3_bind_int(insert_, 1, 2);
        sqlite3_bind_int(insert_, 2, 2);
        sqlite3_bind_int64(insert_, 3, 1400000000000 + done);
        sqlite3_bind_blob(insert_, 4, blob_.data(), static_cast<int>(blob_.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert_, 5, static_cast<int>(blob_.size()));
        sqlite3_bind_int(insert_, 6, 0);
        sqlite3_bind_int64(insert_, 7, 0);
        sqlite3_step(insert_);
      }
      sqlite3_exec(database_, "commit", nullptr, nullptr, nullptr);
    }
  }

 private:
  sqlite3* database_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  // A sealed event record of the size the SDK stores for a user action.
  const std::vector<uint8_t> blob_ = std::vector<uint8_t>(1 + 12 + 150 + 16, 'e');
};

// Records `count` user actions and waits until the queue has stored them all. A full queue hands
// its batch to the writing thread and fills again while the batch is written; an event the queue
// refuses (full, its batch not yet taken) is recorded again, as a producer that keeps its events
// does.
void recordEvents(int count) {
  const auto handler = EventRecordHandler::getDefaultHandler();
  const platform::Value params = platform::Value::dictionary({{"screen", "map"}, {"count", 1}});
  for (int i = 0; i < count; ++i) {
    // Sleeping, not spinning: the writing thread needs the processor.
    while (!handler->recordUserEvent("I_M_ZOOM_CLK", true, i, 0, params)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  AnalyticsOperationCenter::sharedInstance().opQueue().waitUntilAllOperationsAreFinished();
  AnaLocalDataRecordInterface::sharedInstance().flushObjectsToDB();
}

// The same events made by the handler and written by the store straight, in the queue's batches:
// what the queue's hand-over to its writing thread adds shows as the difference.
void storeEvents(int count) {
  const auto handler = EventRecordHandler::getDefaultHandler();
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  const platform::Value params = platform::Value::dictionary({{"screen", "map"}, {"count", 1}});
  AnalyticsPersistObjects batch;
  platform::Error error;
  for (int i = 0; i < count; ++i) {
    auto event = std::make_shared<NSEventRecord>();
    handler->createRecordObject(*event, "I_M_ZOOM_CLK", true, i, 0, params);
    batch.push_back(std::move(event));
    if (static_cast<int>(batch.size()) == AnaDataPersistQueue::kDefaultMaxSize || i + 1 == count) {
      store->saveObjects(batch, &error);
      batch.clear();
    }
  }
}

void BM_RecordEventsBesidePlainSqlite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto sandbox = freshDirectory("analytics-events-bench-sandbox");
  const auto plainDirectory = freshDirectory("analytics-events-bench-plain");
  platform::Sandbox::setRoot(sandbox);
  platform::UserDefaults::resetStandardForTesting();
  // The store holds every event recorded (its row limit, 400 by default, would stop it).
  AnaLocalDataRecordInterface::setDbMaxSize(std::numeric_limits<int>::max());
  AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) {
    f.vop = "bench-user";
    f.appVersion = "5.2";
  });
  double recordSeconds = 0, plainSeconds = 0, plainWalSeconds = 0, directSeconds = 0;
  int stored = 0;
  {
    PlainStore plain(plainDirectory, false);
    PlainStore plainWal(plainDirectory, true);
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
      return std::chrono::duration<double>(to - from).count();
    };
    platform::Error error;
    const auto emptyStore = [&] { AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(2, &error); };
    for (auto _ : state) {
      emptyStore();
      const auto start = Clock::now();
      recordEvents(count);
      const auto recorded = Clock::now();
      plain.insert(count, AnaDataPersistQueue::kDefaultMaxSize);
      const auto plainDone = Clock::now();
      plainWal.insert(count, AnaDataPersistQueue::kDefaultMaxSize);
      const auto plainWalDone = Clock::now();
      stored += AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfType(2, &error);
      emptyStore();
      const auto directStart = Clock::now();
      storeEvents(count);
      const auto directDone = Clock::now();
      recordSeconds += seconds(start, recorded);
      plainSeconds += seconds(recorded, plainDone);
      plainWalSeconds += seconds(plainDone, plainWalDone);
      directSeconds += seconds(directStart, directDone);
    }
  }
  state.counters["stored"] = stored;
  const double events = static_cast<double>(state.iterations()) * count;
  state.counters["record_ms"] = recordSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plainSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["plain_wal_ms"] = plainWalSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["direct_ms"] = directSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["events_per_s"] = events / recordSeconds;
  state.counters["ratio"] = recordSeconds / plainSeconds;
  state.counters["direct_ratio"] = directSeconds / plainSeconds;
  state.counters["ratio_wal"] = recordSeconds / plainWalSeconds;
  state.counters["direct_ratio_wal"] = directSeconds / plainWalSeconds;
  AnaSqlitePersistHandler::resetForTesting();
  std::filesystem::remove_all(sandbox);
  std::filesystem::remove_all(plainDirectory);
}

}  // namespace

BENCHMARK(BM_RecordEventsBesidePlainSqlite)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
