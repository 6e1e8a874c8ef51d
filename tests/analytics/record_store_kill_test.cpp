// A process killed while it stores a batch loses no batch it had finished, leaves no part of
// the batch it was writing, and leaves a database the sqlite3 tool finds sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "analytics/ana_record_cipher.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

constexpr int kBatchSize = 500;

// The child: batch after batch into `directory`, reporting each finished batch's number.
[[noreturn]] void writeBatchesForever(const std::string& directory, int reportFd) {
  AnaSqlitePersistHandler handler;
  handler.setDBPathStr(directory);
  platform::Error error;
  if (!handler.initDB(&error)) _exit(2);
  for (int batch = 0;; ++batch) {
    AnalyticsPersistObjects records;
    for (int i = 0; i < kBatchSize; ++i) {
      records.push_back(anatest::record(std::to_string(batch) + ":" + std::to_string(i) + std::string(200, '.')));
    }
    if (!handler.saveObjects(records, &error)) _exit(3);
    if (write(reportFd, &batch, sizeof batch) != sizeof batch) _exit(4);
  }
}

class RecordStoreKillTest : public anatest::SandboxTest {};

TEST_F(RecordStoreKillTest, AKillDuringABatchKeepsEveryFinishedBatchAndNoPartOfTheOther) {
  testsupport::TemporaryFolder folder;
  // The record key is made before the first child, so each child finds it in the secret store
  // as a later run would (without a Secret Service the store is this process's memory, which
  // the children inherit).
  ASSERT_TRUE(AnaRecordCipher::forDirectory(folder.path()));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeFds[0]);
      writeBatchesForever(folder.path().string(), pipeFds[1]);
    }
    close(pipeFds[1]);
    int lastReported = -1, batch = 0;
    while (lastReported < 2 + round && read(pipeFds[0], &batch, sizeof batch) == sizeof batch) lastReported = batch;
    // Kill a little into the next batch.
    usleep(2000 * (round + 1));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(pipeFds[0], &batch, sizeof batch) == sizeof batch) lastReported = batch;
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own with " << WEXITSTATUS(status);

    const std::string file = (folder / ".analytics.db").string();
    const auto check = anatest::runTool("sqlite3 \"" + file + "\" \"pragma integrity_check\"");
    ASSERT_TRUE(check);
    EXPECT_EQ(std::string(platform::stringView(*check)), "ok\n");

    AnaSqlitePersistHandler reader;
    reader.setDBPathStr(folder.path().string());
    platform::Error error;
    ASSERT_TRUE(reader.initDB(&error));
    const auto rows = reader.getObjectsWithCount(1'000'000, &error);
    ASSERT_TRUE(rows);
    EXPECT_EQ(error.code, 0) << error.description;
    std::map<int, int> perBatch;
    for (const auto& row : *rows) perBatch[std::stoi(anatest::payloadOf(row))]++;
    for (const auto& [number, count] : perBatch) EXPECT_EQ(count, kBatchSize) << "batch " << number;
    for (int number = 0; number <= lastReported; ++number) EXPECT_EQ(perBatch[number], kBatchSize) << number;
    ASSERT_TRUE(reader.deleteObjectsByType(AnaPersistTypeEventRecord, &error));
  }
}

// A store that ends the process when asked to save: a kill at the key's first write.
class KilledAtSave : public platform::SecretStore {
 public:
  platform::Result<std::optional<platform::Data>> load(const platform::SecretItemName& name) override {
    return memory_->load(name);
  }
  platform::Status save(const platform::SecretItemName&, platform::ByteView) override {
    raise(SIGKILL);
    return {};
  }
  platform::Status remove(const platform::SecretItemName& name) override { return memory_->remove(name); }
  bool isPersistent() const override { return false; }

 private:
  std::shared_ptr<platform::SecretStore> memory_ = platform::SecretStore::memoryOnly();
};

TEST_F(RecordStoreKillTest, AKillAtTheKeysFirstWriteLeavesNothingOnDisk) {
  testsupport::TemporaryFolder folder;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AnaRecordCipher::forDirectory(folder.path(), std::make_shared<KilledAtSave>());
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the key was not written through the secret store";
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "a key or a temporary of it left on disk";
  // The next start makes its key as if none had been begun.
  const auto cipher = AnaRecordCipher::forDirectory(folder.path());
  ASSERT_TRUE(cipher);
  const auto sealed = cipher->seal(platform::dataFromString("x"));
  ASSERT_TRUE(sealed);
  EXPECT_EQ(cipher->open(*sealed), platform::dataFromString("x"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
