// An extraction killed at any step (a child process ended there) leaves each file old or new,
// whole; the staging folder it may leave goes with the next extraction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "core/gv_zip_file.hpp"
#include "platform/foundation/file_io.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

using namespace core_test;
namespace fs = std::filesystem;

namespace {

// The seed makes old and new contents of one name differ from the first byte, and the i >> 9 term
// changes every 512 bytes, so a block in the wrong place would show.
std::vector<uint8_t> patterned(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 31 + seed) % 251 ^ (i >> 9));
  return bytes;
}

class GVZipFileCrash : public ::testing::Test {
 protected:
  // The hook is static and would otherwise stay set for later tests.
  void TearDown() override { GVZipFile::setStepHookForTesting({}); }

  // Starts each round from the same old state, also removing what the previous kill left behind.
  void putOldFiles() {
    fs::remove_all(out());
    fs::create_directories(out());
    for (const auto& [name, bytes] : oldFiles) writeFile(out() / name, bytes);
  }
  fs::path out() const { return folder / "out"; }
  bool extract() const { return GVZipFile((folder / "package.zip").string()).extract(out().string()); }

  TemporaryFolder folder;
  // Large enough that an entry takes several writes.
  std::map<std::string, std::vector<uint8_t>> oldFiles = {{"a.dat", patterned(5000, 1)},
                                                          {"b.dat", patterned(3000, 2)}};
  // c.dat has no old version, so after a kill it may be absent, but if present it must be the new
  // one.
  std::map<std::string, std::vector<uint8_t>> newFiles = {
      {"a.dat", patterned(300000, 3)}, {"b.dat", patterned(70000, 4)}, {"c.dat", patterned(1000, 5)}};
};

TEST_F(GVZipFileCrash, AKillAtEveryWriteStepLeavesOldOrNewFilesNeverTornOnes) {
  std::vector<ZipEntrySpec> entries;
  for (const auto& [name, bytes] : newFiles) entries.push_back({.name = name, .contents = bytes});
  writeFile(folder / "package.zip", buildZip(entries));

  int steps = 0;
  putOldFiles();
  // A first run without a kill counts the steps, and returning true lets the extraction go on. The
  // total sets how many kill points are tried below.
  GVZipFile::setStepHookForTesting([&steps](GVZipFile::Step) { return ++steps, true; });
  ASSERT_TRUE(extract());
  GVZipFile::setStepHookForTesting({});
  // Staging, a part and the staged step per entry, the sync, a rename per entry, the folder's sync.
  ASSERT_GE(steps, 1 + 3 * 2 + 1 + 3 + 1);

  // Each counted step gets its own kill, at least 1 + 6 + 1 + 3 + 1 = 12 of them.
  for (int killAt = 1; killAt <= steps; ++killAt) {
    putOldFiles();
    // The block runs in a child process, so its hook and counter never reach the parent, while the
    // files it wrote stay on disk for the checks below.
    EXPECT_EXIT(
        {
          int step = 0;
          GVZipFile::setStepHookForTesting([&step, killAt](GVZipFile::Step) {
            // _exit skips destructors and cleanup, as a real kill would. Code 3 tells this apart
            // from an extraction that ran to its end and exits with 0.
            if (++step == killAt) _exit(3);
            return true;
          });
          (void)extract();
          _exit(0);
        },
        ::testing::ExitedWithCode(3), "");

    for (const auto& entry : fs::directory_iterator(out())) {
      const std::string name = entry.path().filename().string();
      if (newFiles.count(name)) {
        const auto contents = readFile(entry.path());
        // The count check comes first because at() would throw for c.dat, which has no old
        // contents.
        const bool isOld = oldFiles.count(name) && contents == oldFiles.at(name);
        EXPECT_TRUE(isOld || contents == newFiles.at(name)) << name << " is torn after a kill at step " << killAt;
      } else {
        // Only the killed extraction's staging folder.
        EXPECT_TRUE(name.starts_with(".unzip.tmp-") && entry.is_directory())
            << "a stray file " << name << " after a kill at step " << killAt;
      }
    }
    ASSERT_TRUE(extract()) << killAt;
    EXPECT_EQ(filesIn(out()), (std::vector<std::pair<std::string, std::vector<uint8_t>>>(newFiles.begin(), newFiles.end())))
        << "after a kill at step " << killAt << " and a second extraction";
    // Counts the raw folder entries, directories included, so a leftover staging folder makes the
    // number too high.
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), std::ptrdiff_t(newFiles.size()))
        << "the staging folder outlived the second extraction after a kill at step " << killAt;
    // Stops at the first bad kill point, so one fault isn't reported again for each later step.
    if (HasFailure()) return;
  }
}

}  // namespace
