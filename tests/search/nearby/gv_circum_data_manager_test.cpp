// The nearby search history "circumhistory.dat": order, repeats and the bound of 50, the byte
// layout read back by hand, files of another magic or cut short, and writes that never tear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/main_thread.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/nearby/gv_circum_data_manager.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Appends the number high byte first, whatever the byte order of the machine: 0x43484953 becomes
// 43 48 49 53. The shift must stay signed, because the loop ends when it reaches -8.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// One length byte, then the text's bytes without a terminator. The length counts bytes, not
// characters, so 火锅 in UTF-8 is 6 followed by six bytes. It fits strings of up to 255 bytes.
void putString(std::vector<uint8_t>& out, const std::string& s) {
  out.push_back(uint8_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
// A file that can't be opened reads as an empty vector, so a missing file shows up as a failed
// comparison in the caller.
std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement, and a manager built next reads every byte.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::shared_ptr<GVPointInfo> place(const std::string& name, const std::string& addr, _ZGMapPoint point) {
  auto info = GVPointInfo::initWithName(name, point);
  info->setAddr(addr);
  return info;
}

// Keeps the order of keywords(), newest first, so one comparison checks order, repeats and count
// together.
std::vector<std::string> namesOf(const GVCircumDataManager& history) {
  std::vector<std::string> names;
  for (const auto& entry : history.keywords()) names.push_back(entry->name());
  return names;
}

class CircumHistory : public testing::Test {
 protected:
  // The hook is set through a free function and not on a history object, so it would outlive the
  // test that set it. Clearing it here also covers a test that an ASSERT ends early.
  void TearDown() override { setAtomicWriteHookForTesting({}); }
  // Every manager built on this path shares one file. The tests use that to read back, through a
  // second manager, what the first one saved.
  std::filesystem::path file() const { return sandbox.root() / "circumhistory.dat"; }
  testsupport::TemporarySandbox sandbox;
};

// The steps build on each other in one history, so each expected list is the result of all the
// steps up to it.
TEST_F(CircumHistory, OrderRepeatsAndTheBound) {
  // Each step: a typed word ("w:") or a picked place ("p:"), then the names expected, newest first.
  struct Step {
    std::string add;
    std::vector<std::string> names;
  };
  const Step steps[] = {
      {"w:火锅", {"火锅"}},
      {"w:银行", {"银行", "火锅"}},
      {"w:", {"银行", "火锅"}},
      {"w:火锅", {"火锅", "银行"}},
      {"p:银行", {"银行", "火锅"}},
      {"w:Bank", {"Bank", "银行", "火锅"}},
      {"w:bank", {"bank", "Bank", "银行", "火锅"}},
  };
  GVCircumDataManager history(file());
  for (const Step& step : steps) {
    // Drops the two-byte prefix. The step "w:" leaves an empty text, and adding that must change
    // neither the list nor the file.
    const std::string text = step.add.substr(2);
    if (step.add[0] == 'w') {
      history.addKeyword(text);
    } else {
      history.addPointInfo(place(text, "长江路1号", {5, 6}));
    }
    EXPECT_EQ(namesOf(history), step.names) << step.add;
    EXPECT_EQ(namesOf(GVCircumDataManager(file())), step.names) << step.add << ": the file follows every change";
  }
  // A typed word starts at 0 and each repeat adds one. After the last step the list is bank, Bank,
  // 银行, 火锅, so indexes 3 and 2 are the two entries added twice.
  EXPECT_EQ(history.keywords()[3]->frequency(), 1) << "火锅 typed twice";
  EXPECT_EQ(history.keywords()[2]->frequency(), 1) << "银行 typed, then picked";
  EXPECT_EQ(history.keywords()[2]->addr(), "长江路1号") << "the typed word takes the picked place's address";
  // Names are compared with case: "Bank" and "bank" are separate entries, and "BANK" matches
  // neither.
  EXPECT_EQ(history.indexOfKeyword("BANK"), GVCircumDataManager::kNotFound);
}

TEST_F(CircumHistory, TheFiftyFirstDistinctEntryDropsTheOldestAndRepeatsDropNothing) {
  GVCircumDataManager history(file());
  for (int i = 0; i < 50; ++i) history.addKeyword("词" + std::to_string(i));
  // The list is full and runs from 词49 down to 词0. Repeating 词0 moves it from the back to the
  // front, which leaves 词1 as the oldest and the count at 50.
  history.addKeyword("词0");
  ASSERT_EQ(history.keywords().size(), 50u);
  EXPECT_EQ(history.keywords().front()->name(), "词0");
  EXPECT_EQ(history.keywords().back()->name(), "词1");
  // A new name in a full list pushes out the last entry, 词1, so 词2 becomes the last.
  history.addPointInfo(place("新地方", "", {1, 1}));
  ASSERT_EQ(history.keywords().size(), 50u);
  EXPECT_EQ(history.keywords().back()->name(), "词2") << "the oldest went";
  EXPECT_EQ(GVCircumDataManager(file()).keywords().size(), 50u);
}

TEST_F(CircumHistory, TypingKeepsThePlaceAndPickingFillsTheAddress) {
  GVCircumDataManager history(file());
  history.addPointInfo(place("合肥站", "站前路", {100, -200}));
  history.addKeyword("其他");
  history.addKeyword("合肥站");
  auto entry = history.keywords().front();
  EXPECT_EQ(entry->name(), "合肥站");
  EXPECT_EQ(entry->addr(), "站前路");
  EXPECT_EQ(entry->mapPoint().x, 100);
  EXPECT_EQ(entry->mapPoint().y, -200);
  // A place that is new when picked starts at 1, unlike a typed word, which starts at 0. Typing
  // its name afterwards adds one, hence 2.
  EXPECT_EQ(entry->frequency(), 2);

  history.addKeyword("政务区");
  EXPECT_EQ(history.keywords().front()->frequency(), 0);
  history.addPointInfo(place("政务区", "潜山路", {7, 8}));
  entry = history.keywords().front();
  EXPECT_EQ(entry->addr(), "潜山路") << "an entry without address takes the place's";
  EXPECT_EQ(entry->frequency(), 1);
  // The name alone decides what counts as a repeat. The different address neither makes a second
  // entry nor replaces the known one.
  history.addPointInfo(place("政务区", "别的路", {7, 8}));
  EXPECT_EQ(history.keywords().front()->addr(), "潜山路") << "an address once known stays";
  // A null place is ignored. The three entries left are 政务区, 合肥站 and 其他.
  history.addPointInfo(nullptr);
  EXPECT_EQ(history.keywords().size(), 3u);
}

// The expected bytes are put together by hand, so a change to the writer that its own reader would
// follow still fails here. The head is three numbers, the last of them the record count. Each
// record is name, address, frequency, x and y.
TEST_F(CircumHistory, TheFileLayout) {
  GVCircumDataManager history(file());
  history.addKeyword("火锅");
  history.addPointInfo(place("银行", "路", {-1, 2}));
  std::vector<uint8_t> expected;
  putU32(expected, 0x43484953);
  putU32(expected, 1);
  putU32(expected, 2);
  // Records stand in list order, so the place added last is written first.
  putString(expected, "银行");
  putString(expected, "路");
  putU32(expected, 1);
  // Negative coordinates are stored as their 32-bit two's complement: x = -1 becomes FF FF FF FF.
  putU32(expected, 0xFFFFFFFF);
  putU32(expected, 2);
  putString(expected, "火锅");
  putString(expected, "");
  // A word that was only typed has an empty address, frequency 0 and the point 0, 0. All these
  // fields are still written.
  putU32(expected, 0);
  putU32(expected, 0);
  putU32(expected, 0);
  EXPECT_EQ(readBytes(file()), expected);
  EXPECT_EQ(std::string(expected.begin(), expected.begin() + 4), "CHIS");
}

TEST_F(CircumHistory, FilesThatAreNoNearbyHistory) {
  std::vector<uint8_t> good;
  putU32(good, 0x43484953);
  putU32(good, 1);
  putU32(good, 3);  // claims three records
  for (const char* name : {"甲", "乙"}) {
    putString(good, name);
    putString(good, "");
    putU32(good, 0);
    putU32(good, 0);
    putU32(good, 0);
  }
  // The third record has its name but neither address nor numbers. It is dropped as a whole, while
  // the two complete records before it are kept.
  putString(good, "丙");  // ... the third ends inside itself
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> names;
  };
  std::vector<uint8_t> otherMagic = good;
  otherMagic[0] = 0x51;  // the search history's magic
  // Keeps the first eight bytes, the head without its count, and then claims 0xFFFFFFFF records
  // with none following. The reader has to stop at the end of the bytes and not rely on the count.
  std::vector<uint8_t> huge(good.begin(), good.begin() + 8);
  putU32(huge, 0xFFFFFFFF);
  const Case cases[] = {
      {"cut inside the third record", good, {"甲", "乙"}},
      {"the search history's magic", otherMagic, {}},
      {"a count far above the records", huge, {}},
      {"shorter than its head", {0x43, 0x48}, {}},
  };
  for (const Case& c : cases) {
    writeBytes(file(), c.bytes);
    GVCircumDataManager history(file());
    EXPECT_EQ(namesOf(history), c.names) << c.what;
    // Reading a bad file is no error for the object: it starts with whatever could be read and can
    // still be changed and saved.
    history.addKeyword("新");
    GVCircumDataManager reread(file());
    ASSERT_FALSE(reread.keywords().empty()) << c.what;
    EXPECT_EQ(reread.keywords().front()->name(), "新") << c.what << ": overwritten at the next change";
  }
}

TEST_F(CircumHistory, AKilledWriteLeavesTheOldFileWholeAndClearSaves) {
  GVCircumDataManager history(file());
  history.addKeyword("旧");
  const auto before = readBytes(file());
  for (auto step : {AtomicWriteStep::TemporaryCreated, AtomicWriteStep::PartWritten, AtomicWriteStep::TemporarySynced,
                    AtomicWriteStep::TemporaryNamed}) {
    // Returning false from the hook stops the write at that step, and true lets it go on. Each
    // round therefore breaks off at exactly one point.
    setAtomicWriteHookForTesting([step](AtomicWriteStep at, const std::filesystem::path&) { return at != step; });
    history.addKeyword("新" + std::to_string(int(step)));
    setAtomicWriteHookForTesting({});
    // Only the file stays as it was. The word is still added in memory, so the list grows by one
    // in every round.
    EXPECT_EQ(readBytes(file()), before) << "stopped at step " << int(step);
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.root())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary left beside the history";
  // Memory holds 旧 and the four words whose saves were stopped, five in all. Removing index 0
  // leaves four and saves them, the first save to succeed since 旧. Index 99 is out of range and
  // changes nothing.
  history.removeKeywordAtIndex(0);
  history.removeKeywordAtIndex(99);
  EXPECT_EQ(GVCircumDataManager(file()).keywords().size(), 4u);
  history.clear();
  EXPECT_TRUE(GVCircumDataManager(file()).isEmpty());
}

}  // namespace

namespace {

class CircumHistoryDeathTest : public testing::Test {
 protected:
  // In this style the child process runs the test afresh instead of going on from a plain fork,
  // which suits a statement that starts a thread.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  testsupport::TemporarySandbox sandbox;
};

TEST_F(CircumHistoryDeathTest, ChangesComeFromTheMainThreadOnly) {
  // Has to come before EXPECT_DEATH: without the checks the call would return normally and the
  // test would fail.
  if (!kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  GVCircumDataManager history(sandbox.root() / "circumhistory.dat");
  history.addKeyword("火锅");  // on the main thread: fine
  // The join keeps the child process waiting until the other thread has made its call. The death
  // happens in the child, so the test process goes on.
  EXPECT_DEATH(std::thread([&] { history.addKeyword("银行"); }).join(),
               "GVCircumDataManager::addKeyword must be called on the main thread");
}

}  // namespace
