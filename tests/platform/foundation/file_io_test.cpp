#include "platform/foundation/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temporary_folder.hpp"

namespace {

using platform::AtomicWriteStep;

std::string contents(const std::filesystem::path& path) {
  auto bytes = platform::readFile(path);
  return bytes.ok() ? std::string(platform::stringView(*bytes)) : std::string("<unreadable>");
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class FileIO : public ::testing::Test {
 protected:
  void TearDown() override { platform::setAtomicWriteHookForTesting({}); }
  testsupport::TemporaryFolder folder_;
};

TEST_F(FileIO, WritesAndReadsWholeFiles) {
  auto path = folder_ / "a.dat";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("first")).ok());
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("second, longer")).ok());
  EXPECT_EQ(contents(path), "second, longer");
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("")).ok());
  EXPECT_EQ(contents(path), "");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"a.dat"});
}

TEST_F(FileIO, ReplacingKeepsThePermissions) {
  auto path = folder_ / "secret.dat";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("v1")).ok());
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("v2")).ok());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileIO, AFailureAtAnyStepBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
  auto path = folder_ / "state.plist";
  for (AtomicWriteStep failing :
       {AtomicWriteStep::TemporaryCreated, AtomicWriteStep::TemporaryWritten, AtomicWriteStep::TemporarySynced}) {
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("old contents")).ok());
    platform::setAtomicWriteHookForTesting([failing](AtomicWriteStep step, const auto&) { return step != failing; });
    auto status = platform::writeFileAtomically(path, std::string_view("new contents that never land"));
    platform::setAtomicWriteHookForTesting({});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(contents(path), "old contents");
    EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"state.plist"});
  }
}

TEST_F(FileIO, ACrashAfterTheTemporaryIsWrittenLeavesTheOldFileAndNoTemporary) {
  auto path = folder_ / "state.plist";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("old contents")).ok());
  for (AtomicWriteStep crashing : {AtomicWriteStep::TemporaryWritten, AtomicWriteStep::TemporarySynced}) {
    EXPECT_EXIT(
        {
          platform::setAtomicWriteHookForTesting([crashing](AtomicWriteStep step, const auto&) {
            if (step == crashing) _exit(3);
            return true;
          });
          (void)platform::writeFileAtomically(path, std::string_view("new contents"));
          _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(contents(path), "old contents");
    EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"state.plist"});
  }
  // A crash after the rename leaves the new file, whole.
  EXPECT_EXIT(
      {
        platform::setAtomicWriteHookForTesting([](AtomicWriteStep step, const auto&) {
          if (step == AtomicWriteStep::Renamed) _exit(3);
          return true;
        });
        (void)platform::writeFileAtomically(path, std::string_view("new contents"));
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(contents(path), "new contents");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"state.plist"});
}

TEST_F(FileIO, ErrorsAreValues) {
  auto missing = platform::readFile(folder_ / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_FALSE(platform::readFile(folder_.path()).ok());  // a folder
  EXPECT_FALSE(platform::writeFileAtomically(folder_ / "no" / "such" / "folder.dat", std::string_view("x")).ok());
  EXPECT_FALSE(platform::writeFileAtomically(folder_.path() / "", std::string_view("x")).ok());
  EXPECT_FALSE(platform::removeItem(folder_ / "missing").ok());
}

TEST_F(FileIO, CreatesAndRemovesFolders) {
  auto deep = folder_ / "a" / "b" / "c";
  ASSERT_TRUE(platform::createDirectory(deep).ok());
  ASSERT_TRUE(platform::createDirectory(deep).ok());  // already there
  ASSERT_TRUE(platform::writeFileAtomically(deep / "f", std::string_view("x")).ok());
  EXPECT_TRUE(platform::fileExists(deep / "f"));
  EXPECT_FALSE(platform::createDirectory(deep / "f").ok());  // a file is in the way
  ASSERT_TRUE(platform::removeItem(folder_ / "a").ok());
  EXPECT_FALSE(platform::fileExists(folder_ / "a"));
}

}  // namespace
