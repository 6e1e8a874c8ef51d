// Pasteboards: shared with other processes of the user through files only the user reads, whole
// items, bounded sizes, damaged files read as empty, the desktop clipboard mirrored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/ui/pasteboard.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Every test works in a temporary folder of its own. The store folder and the clipboard callback
// are set on the class, not on an instance, so what one test sets would stay in force for the next
// unless TearDown resets both.
class PasteboardTest : public ::testing::Test {
 protected:
  // The path is only named here. In the first test it is the write itself that creates the folder.
  void SetUp() override { Pasteboard::setStoreDirectory(folder_ / "store"); }
  void TearDown() override {
    Pasteboard::setStoreDirectory({});
    Pasteboard::setDesktopClipboard({});
  }
  std::filesystem::path store() const { return folder_ / "store"; }
  testsupport::TemporaryFolder folder_;
};

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

// Uses lstat, so a symbolic link would be reported itself and not what it points to. The mask
// drops the file type bits. If the call fails, the zeroed struct gives mode 0, which matches
// neither 0700 nor 0600.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

}  // namespace

TEST_F(PasteboardTest, ItemsAreReadableOnlyByTheUserAndSeenByAnotherProcess) {
  auto general = Pasteboard::generalPasteboard();
  ASSERT_TRUE(general->setDataForPasteboardType(bytes("request"), "com.example.request").ok());
  EXPECT_EQ(modeOf(store()), 0700u);
  for (const auto& entry : std::filesystem::directory_iterator(store())) EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();

  // Another process of the user answers on the same pasteboard.
  pid_t child = fork();
  // The child inherits the store folder through fork. A failed expectation in it would stay unseen
  // by the parent's test run, so it sums up its result as an exit code.
  if (child == 0) {
    auto seen = Pasteboard::generalPasteboard()->dataForPasteboardType("com.example.request");
    const bool ok = seen == bytes("request") &&
                    Pasteboard::generalPasteboard()->setDataForPasteboardType(bytes("answer"), "com.example.answer").ok();
    // Leaving with _exit skips exit handlers and the flushing of output buffers copied from the
    // parent. Returning instead would let the child run on through the rest of the tests.
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  // Waiting also orders the two writers: the child's answer is stored before the parent reads it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status has a meaning only after a normal exit, hence WIFEXITED first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Setting data replaces the items: the request is gone, the answer is there.
  EXPECT_EQ(general->dataForPasteboardType("com.example.answer"), bytes("answer"));
  EXPECT_FALSE(general->dataForPasteboardType("com.example.request"));
  EXPECT_EQ(general->pasteboardTypes(), std::vector<std::string>{"com.example.answer"});
  // A taken item is gone for every reader.
  EXPECT_EQ(general->takeDataForPasteboardType("com.example.answer"), bytes("answer"));
  EXPECT_FALSE(general->takeDataForPasteboardType("com.example.answer"));
}

TEST_F(PasteboardTest, AWiderFolderIsNarrowedAndALinkIsRefused) {
  // The folder exists before the write, so the write has to tighten it rather than create it. The
  // explicit chmod gives 0755 whatever the umask is.
  std::filesystem::create_directories(store());
  ::chmod(store().c_str(), 0755);
  ASSERT_TRUE(Pasteboard::generalPasteboard()->setString("x").ok());
  EXPECT_EQ(modeOf(store()), 0700u);

  // The link leads to a real, writable folder, so the refusals below come from the link and not
  // from a missing target. That folder must still be empty at the end.
  std::filesystem::create_directories(folder_ / "elsewhere");
  std::filesystem::create_symlink(folder_ / "elsewhere", folder_ / "linked");
  Pasteboard::setStoreDirectory(folder_ / "linked");
  EXPECT_FALSE(Pasteboard::generalPasteboard()->setString("x").ok());
  EXPECT_FALSE(Pasteboard::pasteboardWithName("named", true));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "elsewhere"));
}

TEST_F(PasteboardTest, NamedPasteboardsExistOnlyOnceCreatedAndNamesStayInsideTheFolder) {
  // Without the create flag an unknown name gives null, and asking must not create it either.
  EXPECT_FALSE(Pasteboard::pasteboardWithName("../../escape", false));
  auto named = Pasteboard::pasteboardWithName("../../escape", true);
  ASSERT_TRUE(named);
  ASSERT_TRUE(named->setDataForPasteboardType(bytes("x"), "t").ok());
  EXPECT_EQ(Pasteboard::pasteboardWithName("../../escape", false)->dataForPasteboardType("t"), bytes("x"));
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) EXPECT_EQ(entry.path().filename(), "store");
  EXPECT_FALSE(Pasteboard::pasteboardWithName("", true));
  // One byte over the limit is the shortest name that has to be refused for its length.
  EXPECT_FALSE(Pasteboard::pasteboardWithName(std::string(Pasteboard::kMaxNameBytes + 1, 'a'), true));

  auto first = Pasteboard::pasteboardWithUniqueName(), second = Pasteboard::pasteboardWithUniqueName();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->name(), second->name());
  Pasteboard::removePasteboardWithName(first->name());
  EXPECT_FALSE(Pasteboard::pasteboardWithName(first->name(), false));
}

TEST_F(PasteboardTest, OversizedWritesAreRefusedAndDamagedFilesReadAsEmpty) {
  auto general = Pasteboard::generalPasteboard();
  // A known item goes in first, so the refused writes below can be shown to leave it untouched.
  ASSERT_TRUE(general->setDataForPasteboardType(bytes("kept"), "t").ok());
  // Count and fill value: an item one byte too long, every byte 7.
  EXPECT_FALSE(general->setDataForPasteboardType(Data(Pasteboard::kMaxItemBytes + 1, 7), "t").ok());
  EXPECT_FALSE(general->setDataForPasteboardType(bytes("x"), std::string(Pasteboard::kMaxTypeBytes + 1, 't')).ok());
  EXPECT_EQ(general->dataForPasteboardType("t"), bytes("kept"));
  // No temporaries are left beside the items.
  for (const auto& entry : std::filesystem::directory_iterator(store())) {
    EXPECT_TRUE(entry.path().extension() == ".pasteboard" || entry.path().filename() == ".lock") << entry.path();
  }
  for (const auto& entry : std::filesystem::directory_iterator(store())) {
    // The text starts like a binary property list but has no valid body. The stream is a
    // temporary, closed at the end of the statement, so the damage is on disk before the next
    // read.
    if (entry.path().extension() == ".pasteboard") std::ofstream(entry.path(), std::ios::trunc) << "bplist00 damaged";
  }
  EXPECT_FALSE(general->dataForPasteboardType("t"));
  EXPECT_TRUE(general->pasteboardTypes().empty());
  // A damaged file does not block the pasteboard: the next write replaces it.
  ASSERT_TRUE(general->setDataForPasteboardType(bytes("fresh"), "t").ok());
  EXPECT_EQ(general->dataForPasteboardType("t"), bytes("fresh"));
}

TEST_F(PasteboardTest, TextAndURLsOfTheGeneralPasteboardReachTheDesktopClipboard) {
  std::vector<std::string> clipboard;
  // The callback holds a reference to the local vector, which ends with the test body. TearDown
  // removes the callback afterwards, and nothing may write to the general pasteboard in between.
  Pasteboard::setDesktopClipboard([&](const std::string& text) { clipboard.push_back(text); });
  ASSERT_TRUE(Pasteboard::generalPasteboard()->setString("天安门").ok());
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "天安门");
  ASSERT_TRUE(Pasteboard::generalPasteboard()->setURL("https://example.org/a").ok());
  EXPECT_EQ(Pasteboard::generalPasteboard()->URL(), "https://example.org/a");
  ASSERT_TRUE(Pasteboard::pasteboardWithName("private", true)->setString("not mirrored").ok());
  ASSERT_TRUE(Pasteboard::generalPasteboard()->setDataForPasteboardType(bytes("raw"), "application/octet-stream").ok());
  // Four writes, two entries: the named pasteboard's text and the raw bytes on the general one are
  // left out, and the order is that of the writes.
  EXPECT_EQ(clipboard, (std::vector<std::string>{"天安门", "https://example.org/a"}));
}
