// Records stored per second in batches of 100 and 1,000, beside plain SQLite inserting the same
// rows with one prepared statement in one transaction, in the same run; and the upload
// envelope's encode and decode throughput. Build with -DCMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/analytics_persist_object.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/server/ana_upload_envelope_server.hpp"

namespace {

// Measures the store and the envelope codec by timing loops that reuse input built beforehand. The
// store benchmarks each work in a fresh temporary directory, which they delete once the databases
// are closed. batchOf and PlainStore produce matching types, times and row counts, so the figures
// for the two stores can be compared, and one benchmark alternates both stores within an iteration
// to get a ratio. The envelope benchmarks push sampleBody's bytes through AnaKibWrapHelper, one
// making requests and the other reading a reply encoded in advance.
constexpr size_t kPayloadSize = 120;  // about one event record

// A minimal record whose encoded form is its payload as it stands, so encoding it costs little
// more than a copy of 120 bytes.
class BenchRecord : public AnalyticsPersistObject {
 public:
  platform::Data payload = platform::Data(kPayloadSize, 'e');
  std::optional<platform::Data> encodeData() const override { return payload; }
  bool setEncodeData(platform::ByteView data) override {
    payload.assign(data.begin(), data.end());
    return true;
  }
};

// Deletes whatever an earlier run left under this name, so a benchmark never starts on an old
// database. Two benchmarks running at once must not share a name.
std::filesystem::path freshDirectory(const char* name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// Makes separate record objects whose times rise by one: a count of 100 gives 1400000000 to
// 1400000099. PlainStore::insert binds the same type and times, so change both together.
AnalyticsPersistObjects batchOf(int count) {
  AnalyticsPersistObjects records;
  for (int i = 0; i < count; ++i) {
    auto r = std::make_shared<BenchRecord>();
    r->setType(2);
    r->setTime(1400000000 + i);
    records.push_back(r);
  }
  return records;
}

void BM_StoreBatch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto directory = freshDirectory("analytics-bench-store");
  AnaSqlitePersistHandler handler;
  handler.setDBPathStr(directory.string());
  platform::Error error;
  handler.initDB(&error);
  // Built before the loop, so making the records is not timed; every iteration saves these same
  // objects again.
  const AnalyticsPersistObjects records = batchOf(count);
  for (auto _ : state) {
    if (!handler.saveObjects(records, &error)) state.SkipWithError(error.description.c_str());
  }
  state.SetItemsProcessed(state.iterations() * count);
  handler.closeDB(&error);
  std::filesystem::remove_all(directory);
}

// The same rows (the sealed record's size as the blob) through one prepared statement in one
// transaction, in the store's journal mode (a write-ahead log synced at checkpoints).
class PlainStore {
 public:
  explicit PlainStore(const std::filesystem::path& directory) {
    sqlite3_open((directory / ".analytics.db").c_str(), &database_);
    // The encoding and auto_vacuum settings must come before the table is created, since SQLite
    // does not apply them to a database that already has tables.
    sqlite3_exec(database_, "PRAGMA encoding = \"UTF-8\"", nullptr, nullptr, nullptr);
    sqlite3_exec(database_, "PRAGMA auto_vacuum=1", nullptr, nullptr, nullptr);
    sqlite3_exec(database_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(database_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(database_,
                 "create table if not exists ana_persist (id integer primary key, type integer, priority integer,"
                 "encLength integer,time integer, count integer, md5 integer, encodeData blob)",
                 nullptr, nullptr, nullptr);
  }
  // sqlite3_close refuses to close while a prepared statement is open; insert finalizes its own
  // before it returns.
  ~PlainStore() { sqlite3_close(database_); }

  // Preparing and finalizing happen on each call, so their cost is spread over the batch: over 100
  // rows or over 1,000.
  void insert(int count) {
    sqlite3* database = database_;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
                       "insert into ana_persist (type,priority,time,encodeData,encLength,count,md5) values "
                       "(?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    sqlite3_exec(database, "begin", nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
      // SQLite rejects new bindings on a statement that has been stepped and not reset. On the
      // first pass the reset does nothing.
      sqlite3_reset(insert);
      sqlite3_bind_int(insert, 1, 2);
      sqlite3_bind_int(insert, 2, 0);
      sqlite3_bind_int64(insert, 3, 1400000000 + i);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the blob, so each row pays for that
      // copy too.
      sqlite3_bind_blob(insert, 4, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 5, static_cast<int>(blob.size()));
      sqlite3_bind_int(insert, 6, 0);
      sqlite3_bind_int64(insert, 7, 0);
      sqlite3_step(insert);
    }
    sqlite3_exec(database, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
  }

 private:
  sqlite3* database_ = nullptr;
  // 1 + 12 + 120 + 16 = 149 bytes per row; it follows kPayloadSize when that changes.
  const platform::Data blob = platform::Data(1 + 12 + kPayloadSize + 16, 'e');
};

void BM_PlainSqliteBatch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto directory = freshDirectory("analytics-bench-plain");
  {
    // The inner block closes the database before its directory is removed.
    PlainStore plain(directory);
    for (auto _ : state) plain.insert(count);
  }
  state.SetItemsProcessed(state.iterations() * count);
  std::filesystem::remove_all(directory);
}

// Both side by side, batch for batch, so that the machine's load falls on both alike; the ratio
// is the store's records per second over plain SQLite's (wall time, commits included).
void BM_StoreBesidePlainSqlite(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto storeDirectory = freshDirectory("analytics-bench-side-store");
  const auto plainDirectory = freshDirectory("analytics-bench-side-plain");
  double storeSeconds = 0, plainSeconds = 0;
  {
    AnaSqlitePersistHandler handler;
    handler.setDBPathStr(storeDirectory.string());
    platform::Error error;
    handler.initDB(&error);
    PlainStore plain(plainDirectory);
    const AnalyticsPersistObjects records = batchOf(count);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
      const auto start = Clock::now();
      handler.saveObjects(records, &error);
      // One reading ends the store's span and starts plain SQLite's, so nothing falls between
      // them. The benchmark's own time covers both halves; only the counters tell them apart.
      const auto middle = Clock::now();
      plain.insert(count);
      const auto end = Clock::now();
      storeSeconds += std::chrono::duration<double>(middle - start).count();
      plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    handler.closeDB(&error);
  }
  const double records = static_cast<double>(state.iterations()) * count;
  state.counters["store_records_per_s"] = records / storeSeconds;
  state.counters["plain_records_per_s"] = records / plainSeconds;
  // The record count cancels out of the two rates. With 1,000 records, 0.02 s in the store and
  // 0.01 s in plain SQLite, the rates are 50,000 and 100,000 and the ratio is 0.5; above 1 the
  // store is faster.
  state.counters["ratio"] = plainSeconds / storeSeconds;
  std::filesystem::remove_all(storeDirectory);
  std::filesystem::remove_all(plainDirectory);
}

class BytesBody : public AnaNSObjTransToVsxBufferProtocol {
 public:
  std::vector<char> bytes;
  bool setDataToBuffer(common::OutStream& out) const override {
    out.write(bytes, 0);
    return true;
  }
};

// Text-like content that compresses about as event packages do.
std::vector<char> sampleBody(size_t size) {
  std::vector<char> bytes(size);
  // The literal has 42 characters, so index 42 reads its terminating NUL and stays in bounds.
  // Adding i % 7 varies the repeats: byte 0 is 'e', byte 43 is 'f', and the pattern recurs after
  // 43 × 7 = 301 bytes. The largest sum is 'y' + 6 = 127, which still fits a signed char.
  for (size_t i = 0; i < size; ++i) bytes[i] = "event_name=open_map;city=beijing;duration="[i % 43] + static_cast<char>(i % 7);
  return bytes;
}

void BM_EnvelopeEncode(benchmark::State& state) {
  auto body = std::make_shared<BytesBody>();
  body->bytes = sampleBody(static_cast<size_t>(state.range(0)));
  auto request = NSRequestPackage::initWithData("app", "1.0", "corvath.mkx.analytics", "1.6.3", 207, body);
  AnaKibWrapHelper wrapper;
  platform::Error error;
  for (auto _ : state) {
    auto posted = wrapper.createReqData(*request, "detail", "upload", "access", -1, -1, "", &error);
    benchmark::DoNotOptimize(posted);
  }
  // Counts the body's bytes before wrapping, not the size of the result, so throughput refers to
  // the input.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_EnvelopeDecode(benchmark::State& state) {
  AnaUploadReply reply;
  reply.cmd = 999;  // no body class: the cost is the envelope's own
  const std::vector<char> body = sampleBody(static_cast<size_t>(state.range(0)));
  reply.body.assign(body.begin(), body.end());
  // Encoded once outside the loop, so only createRspData is timed. The throughput below again
  // counts the plain body, not these encoded bytes.
  const platform::Data bytes = encodeUploadReply(reply, 1, "detail", analyticsDefaultReplyKey());
  AnaKibWrapHelper wrapper;
  for (auto _ : state) {
    platform::Error error;
    auto object = wrapper.createRspData(bytes, "detail", std::nullopt, &error);
    benchmark::DoNotOptimize(object);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_StoreBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqliteBatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreBesidePlainSqlite)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// The arguments are body sizes in bytes, 65,536 and 1,048,576, whereas those of the store
// benchmarks are records per batch.
BENCHMARK(BM_EnvelopeEncode)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeDecode)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
