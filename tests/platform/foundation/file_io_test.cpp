/*
 * Exercises whole-file reads, atomic replacement, the streaming writer and folder handling on real
 * files in a temporary folder. A replacement goes through a temporary that is written, synced,
 * named and then renamed over the destination, and a process-wide hook sees each step. The tests
 * use that hook to fail a write or end the process at a chosen step, then check both the
 * destination's contents and the folder's listing. The listing matters because a leftover
 * temporary would not show in the contents.
 */
#include "platform/foundation/file_io.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/replacing_file_writer.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::AtomicWriteStep;

std::string contents(const std::filesystem::path& path) {
  auto bytes = platform::readFile(path);
  // A failed read becomes a visible marker, so a comparison fails with a readable message and an
  // unreadable file is not mistaken for an empty one.
  return bytes.ok() ? std::string(platform::stringView(*bytes)) : std::string("<unreadable>");
}

// Directory order is unspecified, so comparing this with a list is sound only when one entry is
// expected, as in the tests below.
std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class FileIO : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a hook that fails writes cannot leak into the
  // next test.
  void TearDown() override { platform::setAtomicWriteHookForTesting({}); }
  testsupport::TemporaryFolder folder_;
};

TEST_F(FileIO, WritesAndReadsWholeFiles) {
  auto path = folder_ / "a.dat";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("first")).ok());
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("second, longer")).ok());
  EXPECT_EQ(contents(path), "second, longer");
  // An empty write must leave an empty file in place, neither keeping the old bytes nor removing
  // the file.
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("")).ok());
  EXPECT_EQ(contents(path), "");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"a.dat"});
}

TEST_F(FileIO, ReplacingKeepsThePermissions) {
  auto path = folder_ / "secret.dat";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("v1")).ok());
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // The rename puts a new file at this path, so the mode survives only if the writer copies it
  // from the old one. 0600 is narrower than the usual mode of a new file, so losing it would show.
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
    // Returning false makes the write fail at that step; the steps before it really happen, so
    // there is a temporary to clean up.
    platform::setAtomicWriteHookForTesting([failing](AtomicWriteStep step, const auto&) { return step != failing; });
    auto status = platform::writeFileAtomically(path, std::string_view("new contents that never land"));
    // Must be cleared before the next round, whose first write would otherwise fail too.
    platform::setAtomicWriteHookForTesting({});
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(contents(path), "old contents");
    EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"state.plist"});
  }
}

// A writer killed at each step leaves the old file or the new one; a temporary left by a kill at
// the rename is removed by the next write of the same file.
TEST_F(FileIO, AKillAtAnyStepLeavesTheOldOrTheNewFileAndTheNextWriteCleansUp) {
  struct Case {
    AtomicWriteStep step;
    const char* expected;
  };
  auto path = folder_ / "state.plist";
  for (const Case c : {Case{AtomicWriteStep::TemporaryCreated, "old contents"},
                       Case{AtomicWriteStep::PartWritten, "old contents"},
                       Case{AtomicWriteStep::TemporaryWritten, "old contents"},
                       Case{AtomicWriteStep::TemporarySynced, "old contents"},
                       Case{AtomicWriteStep::TemporaryNamed, "old contents"},
                       Case{AtomicWriteStep::Renamed, "new contents"}}) {
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("old contents")).ok());
    // The statement runs in a child process, so its hook and its exit leave this process alone
    // while the files it touched remain for the checks below.
    EXPECT_EXIT(
        {
          platform::setAtomicWriteHookForTesting([c](AtomicWriteStep step, const auto&) {
            // _exit runs no destructors, so the writer gets no chance to tidy up, just as in a
            // kill. The code 3 proves the step was reached: a write that runs to its end exits
            // with 0 and fails the test.
            if (step == c.step) _exit(3);
            return true;
          });
          (void)platform::writeFileAtomically(path, std::string_view("new contents"));
          _exit(0);
        },
        ::testing::ExitedWithCode(3), "");
    // Only Renamed expects the new contents, since the rename is the moment the destination
    // changes.
    EXPECT_EQ(contents(path), c.expected) << static_cast<int>(c.step);
    // This write runs in the parent, after the child has gone, so whatever the child left counts
    // as stale.
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("next contents")).ok());
    EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"state.plist"}) << static_cast<int>(c.step);
  }
}

// Temporaries are told apart by their destination and their writer's process: only those of the
// file being written whose writer is gone (or whose process id now belongs to a younger process)
// are removed; a live writer's temporary and everything else stay.
TEST_F(FileIO, TheNextWriteRemovesOnlyStaleTemporariesOfItsFile) {
  // Forking a child that ends at once gives a process id known to have belonged to a finished
  // writer.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // _exit keeps the child from carrying on with the rest of the test program.
  if (gone == 0) _exit(0);
  // Until it is waited for, an ended child still holds its process id and could pass for a live
  // writer.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool old;  // last written a day ago, before this process started
    bool removed;
  };
  const std::vector<Case> cases = {
      {".a.dat.tmp-" + std::to_string(gone) + "-0", false, true},  // its writer has ended
      {".a.dat.tmp-" + self + "-900", true, true},                 // an earlier process of the same id
      {".a.dat.tmp-" + self + "-901", false, false},               // this process, still writing
      {".a.dat.tmp-1-5", false, false},                            // a live, older process
      {".b.dat.tmp-" + std::to_string(gone) + "-0", false, false},  // another file's
      {".a.dat.tmp-x-1", false, false},                            // not a temporary's name
      {"a.dat.tmp-" + std::to_string(gone) + "-0", false, false},
      {".partial.a.dat", false, false},
  };
  for (const Case& c : cases) {
    // Each leftover is written as an ordinary destination of its own, so the sweep being tested is
    // the one that comes with the write of a.dat below.
    ASSERT_TRUE(platform::writeFileAtomically(folder_ / c.name, std::string_view("left")).ok());
    if (c.old) {
      // Sets access and modification times back 86400 seconds. The -900 and -901 names carry the
      // same process id, so age alone decides: a file older than this process cannot be its work.
      const timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ / c.name).c_str(), dayAgo, 0), 0);
    }
  }
  ASSERT_TRUE(platform::writeFileAtomically(folder_ / "a.dat", std::string_view("new")).ok());
  for (const Case& c : cases) EXPECT_EQ(platform::fileExists(folder_ / c.name), !c.removed) << c.name;
}

TEST_F(FileIO, TheWriterStreamsAndAnUncommittedWriteChangesNothing) {
  auto path = folder_ / "big.dat";
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("old")).ok());
  {
    // Destroyed at the end of the block without a commit, which must discard the temporary and
    // leave the destination as it was.
    platform::ReplacingFileWriter abandoned(path);
    // A constructor returns nothing, so whether the temporary could be opened is asked here.
    ASSERT_TRUE(abandoned.status().ok());
    ASSERT_TRUE(abandoned.write(std::string_view("never committed")).ok());
  }
  EXPECT_EQ(contents(path), "old");
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"big.dat"});

  platform::ReplacingFileWriter writer(path);
  for (std::string_view part : {"one, ", "two, ", "three"}) ASSERT_TRUE(writer.write(part).ok());
  // The parts have gone to the temporary; readers of the path see the old file until commit.
  EXPECT_EQ(contents(path), "old");
  ASSERT_TRUE(writer.commit().ok());
  EXPECT_EQ(contents(path), "one, two, three");
  // A commit ends the writer: later writes and a second commit report errors and leave the
  // committed file unchanged.
  EXPECT_FALSE(writer.write(std::string_view("more")).ok());
  EXPECT_FALSE(writer.commit().ok());
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{"big.dat"});
}

TEST_F(FileIO, ErrorsAreValues) {
  auto missing = platform::readFile(folder_ / "missing");
  ASSERT_FALSE(missing.ok());
  // The error carries the errno value, so callers can tell a missing file from other failures.
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_FALSE(platform::readFile(folder_.path()).ok());  // a folder
  // Missing parent folders are an error; the writer does not create them.
  EXPECT_FALSE(platform::writeFileAtomically(folder_ / "no" / "such" / "folder.dat", std::string_view("x")).ok());
  // Joining with an empty name leaves a trailing slash, a path with no file name to replace.
  EXPECT_FALSE(platform::writeFileAtomically(folder_.path() / "", std::string_view("x")).ok());
  // Removing what is not there is reported, so a caller that does not mind must ignore the result.
  EXPECT_FALSE(platform::removeItem(folder_ / "missing").ok());
}

TEST_F(FileIO, CreatesAndRemovesFolders) {
  auto deep = folder_ / "a" / "b" / "c";
  ASSERT_TRUE(platform::createDirectory(deep).ok());
  ASSERT_TRUE(platform::createDirectory(deep).ok());  // already there
  ASSERT_TRUE(platform::writeFileAtomically(deep / "f", std::string_view("x")).ok());
  EXPECT_TRUE(platform::fileExists(deep / "f"));
  // Success means a folder exists at the path, so an existing file is not accepted in its place.
  EXPECT_FALSE(platform::createDirectory(deep / "f").ok());  // a file is in the way
  // Removes the whole tree: "a" still holds b/c/f at this point.
  ASSERT_TRUE(platform::removeItem(folder_ / "a").ok());
  EXPECT_FALSE(platform::fileExists(folder_ / "a"));
}

}  // namespace
