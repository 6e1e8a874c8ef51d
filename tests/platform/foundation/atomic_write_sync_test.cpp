// The order of an atomic replace's flushes, seen through the system calls themselves: this test
// binary defines fsync, so every flush the writer makes passes through the log below (and then
// on to the kernel) next to the writer's own steps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/replacing_file_writer.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

std::mutex logMutex;
std::atomic<bool> logging{false};
std::vector<std::string> syncLog;

void record(std::string entry) {
  std::lock_guard lock(logMutex);
  syncLog.push_back(std::move(entry));
}

}  // namespace

extern "C" int fsync(int fd) {
  if (logging) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      record("fsync of a bad descriptor");
    } else if (S_ISDIR(info.st_mode)) {
      record("fsync folder");
    } else {
      record("fsync file of " + std::to_string(info.st_size) + " bytes");
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using platform::AtomicWriteStep;

class AtomicWriteSync : public ::testing::Test {
 protected:
  void SetUp() override {
    syncLog.clear();
    platform::setAtomicWriteHookForTesting([](AtomicWriteStep step, const auto&) {
      if (step == AtomicWriteStep::TemporaryNamed) record("about to rename");
      if (step == AtomicWriteStep::Renamed) record("renamed");
      return true;
    });
    logging = true;
  }
  void TearDown() override {
    logging = false;
    platform::setAtomicWriteHookForTesting({});
  }
  testsupport::TemporaryFolder folder_;
};

// The new bytes reach the disk before the rename makes them the file, and the rename itself
// reaches the disk with the folder's flush: a crash in between leaves the old file or all of the
// new one, never a named file of missing blocks.
TEST_F(AtomicWriteSync, TheTemporaryIsFlushedBeforeTheRenameAndTheFolderAfter) {
  const auto path = folder_ / "state.plist";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("old")).ok());
  syncLog.clear();

  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("twelve bytes")).ok());
  EXPECT_EQ(syncLog, (std::vector<std::string>{"fsync file of 12 bytes", "about to rename", "renamed", "fsync folder"}));

  syncLog.clear();
  platform::ReplacingFileWriter writer(folder_ / "package.bin");
  ASSERT_TRUE(writer.write(std::string_view("streamed ")).ok());
  ASSERT_TRUE(writer.write(std::string_view("in parts")).ok());
  ASSERT_TRUE(writer.commit().ok());
  EXPECT_EQ(syncLog, (std::vector<std::string>{"fsync file of 17 bytes", "about to rename", "renamed", "fsync folder"}));
}

}  // namespace
