// The search history and its file "history.dat": order, counts and the limit of 50; the byte
// layout read back with an independent reader; the old layout converted once, each layout told by
// the file alone (a lost or stale settings file changes nothing); files of neither layout set aside
// untouched and never rewritten; writes that never tear the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "search/bar/history_data_manager.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// Writes the high byte first: the shifts run 24, 16, 8, 0, so 0x51484953 becomes 51 48 49 53.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// One length byte comes before the text. The cast wraps above 255, so this helper suits strings of
// at most 255 bytes.
void putString(std::vector<uint8_t>& out, const std::string& s) {
  out.push_back(uint8_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
  // the file is closed before a test opens it again.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error, so a comparison against
  // expected bytes fails in the ordinary way.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// A file of the current layout with these names (addr empty, frequency = index, point 7, 9).
std::vector<uint8_t> currentFile(const std::vector<std::string>& names) {
  std::vector<uint8_t> bytes;
  // The head is three big-endian words, 12 bytes in all: magic, layout number 1, and the entry
  // count in bytes 8 to 11. Tests below damage the file by these offsets.
  putU32(bytes, HistoryDataManager::kMagic);
  putU32(bytes, 1);
  putU32(bytes, uint32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    // A record is a length byte and name, a length byte and address, then count, x and y. A
    // three-byte name with an empty address takes 1 + 3 + 1 + 12 = 17 bytes.
    putString(bytes, names[i]);
    putString(bytes, "");
    putU32(bytes, uint32_t(i));
    putU32(bytes, 7);
    putU32(bytes, 9);
  }
  return bytes;
}

std::vector<std::string> namesOf(const HistoryDataManager& history) {
  std::vector<std::string> names;
  for (const auto& entry : history.keywords()) names.push_back(entry->name());
  return names;
}

class HistoryFile : public testing::Test {
 protected:
  void SetUp() override { UserDefaults::resetStandardForTesting(); }
  void TearDown() override {
    // The write hook is global. One left set by a failed test would go on stopping the writes of
    // the tests after it.
    setAtomicWriteHookForTesting({});
    UserDefaults::resetStandardForTesting();
  }
  std::filesystem::path file() const { return sandbox.root() / "history.dat"; }
  testsupport::TemporarySandbox sandbox;
};

TEST_F(HistoryFile, WordsAndPlacesKeepTheirOrderCountsAndTheLimit) {
  HistoryDataManager history(file());
  EXPECT_TRUE(history.isEmpty());
  EXPECT_TRUE(UserDefaults::standard().boolForKey(kIsNewHistoryData)) << "no file: the layout is current";

  history.addKeyword("");
  EXPECT_TRUE(history.isEmpty()) << "the empty word is ignored";
  history.addKeyword("科学");
  history.addKeyword("KTV");
  history.addKeyword("科学");
  EXPECT_EQ(namesOf(history), (std::vector<std::string>{"科学", "KTV"})) << "a repeat moves to the front";
  // The first 科学 is stored with 0, KTV goes in front of it, and the second 科学 finds the stored
  // entry, raises it to 1 and moves it forward.
  EXPECT_EQ(history.keywords().front()->frequency(), 1) << "a typed word starts at 0, +1 for the repeat";
  history.addKeyword("ktv");
  EXPECT_EQ(history.keywords().size(), 3u) << "letter case makes a new entry";

  auto place = std::make_shared<GVPointInfo>("科学", _ZGMapPoint{100, 200});
  place->setAddr("长江西路");
  // A place is matched to a stored entry by name alone, so this one merges into the typed 科学: the
  // count goes from 1 to 2, and the list stays at three entries.
  history.addPointInfo(place);
  const auto& front = *history.keywords().front();
  EXPECT_EQ(front.name(), "科学");
  EXPECT_EQ(front.frequency(), 2);
  EXPECT_EQ(front.addr(), "长江西路") << "an entry without address takes the place's";
  EXPECT_EQ(front.mapPoint(), (_ZGMapPoint{0, 0})) << "its map point stays";
  history.addPointInfo(nullptr);
  EXPECT_EQ(history.keywords().size(), 3u);

  // Three entries plus 60 new ones make 63, and the limit of 50 drops 13 from the back: the first
  // three and 词0 to 词9. That leaves 词59 to 词10.
  for (int i = 0; i < 60; ++i) history.addKeyword("词" + std::to_string(i));
  EXPECT_EQ(history.keywords().size(), HistoryDataManager::kMaximumEntries);
  EXPECT_EQ(history.keywords().front()->name(), "词59");
  EXPECT_EQ(history.keywords().back()->name(), "词10") << "the oldest entries went";

  // A second manager on the same path knows only what is on disk, so equal names show that the
  // changes were saved without an explicit save call.
  HistoryDataManager again(file());
  EXPECT_EQ(namesOf(again), namesOf(history)) << "every change reached the file";
}

// Picking a place the history holds again: an entry with an address keeps it (an empty one never
// overwrites it), an entry without one takes the place's; in memory and in the file.
TEST_F(HistoryFile, APickedPlaceFillsAnEmptyAddressAndNeverReplacesAKnownOne) {
  struct Case {
    const char* stored;
    const char* picked;
    const char* kept;
  };
  for (const Case& c : {Case{"长江西路", "", "长江西路"}, Case{"长江西路", "黄山路", "长江西路"},
                        Case{"", "黄山路", "黄山路"}, Case{"", "", ""}}) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.picked);
    // Removing the file gives each case an empty history; otherwise the entry of the case before
    // would supply the address.
    std::filesystem::remove(file());
    HistoryDataManager history(file());
    auto first = std::make_shared<GVPointInfo>("科学大道", _ZGMapPoint{100, 200});
    first->setAddr(c.stored);
    history.addPointInfo(first);
    // KTV goes in front of the place, so the order checked below shows that the second pick moved
    // 科学大道 back to the front.
    history.addKeyword("KTV");
    auto again = std::make_shared<GVPointInfo>("科学大道", _ZGMapPoint{300, 400});
    again->setAddr(c.picked);
    history.addPointInfo(again);
    ASSERT_EQ(namesOf(history), (std::vector<std::string>{"科学大道", "KTV"}));
    EXPECT_EQ(history.keywords().front()->addr(), c.kept);
    // A picked place starts at 1, unlike a typed word, which starts at 0, so the second pick makes
    // 2.
    EXPECT_EQ(history.keywords().front()->frequency(), 2);
    EXPECT_EQ(HistoryDataManager(file()).keywords().front()->addr(), c.kept);
  }
}

TEST_F(HistoryFile, TheFileHasTheDocumentedBytes) {
  HistoryDataManager history(file());
  // The point is chosen to show the number format: -2 must be stored in two's complement as FF FF
  // FF FE, and 0x01020304 shows the byte order directly.
  auto place = std::make_shared<GVPointInfo>("站", _ZGMapPoint{-2, 0x01020304});
  place->setAddr("路");
  history.addPointInfo(place);
  history.addKeyword("ab");
  std::vector<uint8_t> expected;
  // The magic is spelled out here instead of taken from kMagic, so a change of that constant,
  // which would make existing files unreadable, fails this test.
  putU32(expected, 0x51484953);
  putU32(expected, 1);
  putU32(expected, 2);
  // The newest entry is written first, so ab, added last, comes before the place. A typed word has
  // an empty address, count 0 and point 0, 0.
  putString(expected, "ab");
  putString(expected, "");
  putU32(expected, 0);
  putU32(expected, 0);
  putU32(expected, 0);
  putString(expected, "站");
  putString(expected, "路");
  putU32(expected, 1);
  putU32(expected, 0xFFFFFFFE);
  putU32(expected, 0x01020304);
  EXPECT_EQ(readBytes(file()), expected);

  history.clear();
  std::vector<uint8_t> empty;
  putU32(empty, 0x51484953);
  putU32(empty, 1);
  putU32(empty, 0);
  EXPECT_EQ(readBytes(file()), empty) << "clear writes a file with count 0";
}

// An old-layout file of these (name, frequency) pairs.
std::vector<uint8_t> oldFile(const std::vector<std::pair<std::string, uint32_t>>& entries) {
  std::vector<uint8_t> bytes;
  putU32(bytes, HistoryDataManager::kMagic);
  // Layout number 0 marks the old layout. Its records hold just a name and a count, so converted
  // entries have no stored address or map point to take over.
  putU32(bytes, 0);
  putU32(bytes, uint32_t(entries.size()));
  for (const auto& [name, frequency] : entries) {
    putString(bytes, name);
    putU32(bytes, frequency);
  }
  return bytes;
}

// The layout comes from the file, whatever the settings say: none (a lost or damaged settings
// file), current, or old.
TEST_F(HistoryFile, EachLayoutIsReadFromTheFileWhateverTheSettingsSay) {
  enum class Setting { Lost, Current, Old };
  // The file steps below run once for each setting, so a loader that trusted the setting over the
  // layout number in the head would misread the file in at least one round.
  for (const Setting setting : {Setting::Lost, Setting::Current, Setting::Old}) {
    SCOPED_TRACE(int(setting));
    const auto applySetting = [&] {
      if (setting == Setting::Lost) {
        // The settings file damaged on disk: it is set aside, and the defaults start empty.
        UserDefaults::standard().synchronize();
        // writeBytes makes no folders, so the parent must exist first. The bad bytes go in before
        // the reset, so that the next use of the defaults meets them on disk.
        std::filesystem::create_directories(UserDefaults::standard().filePath().parent_path());
        writeBytes(UserDefaults::standard().filePath(), {'b', 'p', 'l', 'i', 's', 't', 0xFF});
        UserDefaults::resetStandardForTesting();
        EXPECT_FALSE(UserDefaults::standard().objectForKey(kIsNewHistoryData).isBool());
      } else {
        UserDefaults::standard().setBool(kIsNewHistoryData, setting == Setting::Current);
      }
    };

    // Eight entries of the current layout, with addresses, counts and points.
    std::filesystem::remove(file());
    {
      // The manager lives in its own block, so it is gone before the settings change and the file
      // is loaded again.
      HistoryDataManager history(file());
      for (int i = 0; i < 8; ++i) {
        // Place 7 gets x 1007 and y -2007. It is the last place added, so it stands right behind
        // 购物 in the loaded list, and its negative y checks the sign on reading.
        auto place = std::make_shared<GVPointInfo>("地点" + std::to_string(i), _ZGMapPoint{1000 + i, -2000 - i});
        place->setAddr("路" + std::to_string(i));
        history.addPointInfo(place);
      }
      history.addKeyword("购物");
      history.addKeyword("购物");
    }
    // Taken before the load, so the comparison below catches a loader that rewrites a file already
    // in the current layout.
    const auto written = readBytes(file());
    applySetting();
    HistoryDataManager current(file());
    ASSERT_EQ(current.keywords().size(), 9u);
    EXPECT_EQ(current.keywords()[0]->name(), "购物");
    EXPECT_EQ(current.keywords()[0]->frequency(), 1);
    EXPECT_EQ(current.keywords()[1]->name(), "地点7");
    EXPECT_EQ(current.keywords()[1]->addr(), "路7");
    EXPECT_EQ(current.keywords()[1]->frequency(), 1);
    EXPECT_EQ(current.keywords()[1]->mapPoint(), (_ZGMapPoint{1007, -2007}));
    EXPECT_EQ(readBytes(file()), written) << "a current file is not rewritten";
    EXPECT_FALSE(std::filesystem::exists(sandbox.root() / "history.dat.damaged"));

    // An old-layout file is converted once, whatever the settings say.
    writeBytes(file(), oldFile({{"银行", 5}, {"超市", 0}}));
    // The setting is applied again, so the old file also meets the value under test and not
    // whatever the first load left in the defaults.
    applySetting();
    HistoryDataManager old(file());
    EXPECT_EQ(namesOf(old), (std::vector<std::string>{"银行", "超市"}));
    EXPECT_EQ(old.keywords().front()->frequency(), 5);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kIsNewHistoryData));
    // The bytes are taken after the conversion and compared after another load, which must read
    // the new layout and leave the file as it is.
    const auto converted = readBytes(file());
    HistoryDataManager reread(file());
    EXPECT_EQ(namesOf(reread), (std::vector<std::string>{"银行", "超市"})) << "rewritten in the current layout";
    EXPECT_EQ(reread.keywords().front()->frequency(), 5);
    EXPECT_EQ(readBytes(file()), converted) << "converted once";
  }
}

// Files that are no history, or of neither layout: each is moved aside untouched, the history
// starts empty, and nothing is written until the next change, which starts a new file.
TEST_F(HistoryFile, AFileOfNeitherLayoutIsSetAsideUntouched) {
  std::vector<uint8_t> truncated = currentFile({"一", "二", "三"});
  // The three records of 17 bytes and the head make 63 bytes. Cutting 5 removes the last y and one
  // byte of x, so the first two records are still whole, yet the entire file is refused.
  truncated.resize(truncated.size() - 5);
  std::vector<uint8_t> lying = currentFile({"一"});
  // Byte 11 is the lowest byte of the big-endian count, so the count goes from 1 to 200 while one
  // record follows.
  lying[11] = 200;  // a count far beyond the records
  std::vector<uint8_t> badText = currentFile({"一", "二"});
  // The last 13 bytes are the empty address (1) and three numbers (12), with the three bytes of 二
  // before them. Offset 15 from the end is the middle one, and 0xFF cannot occur in UTF-8.
  badText[badText.size() - 15] = 0xFF;  // inside the second name
  std::vector<uint8_t> leftOver = oldFile({{"一", 1}});
  // The one record is valid, so this file is refused just for the extra byte: the records must end
  // exactly where the file ends.
  leftOver.push_back(0);
  std::vector<uint8_t> otherMagic = currentFile({"一"});
  otherMagic[0] = 'X';
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut inside the third record", truncated},
      {"a count beyond the data", lying},
      {"a name that is not UTF-8", badText},
      {"a byte after the last old record", leftOver},
      {"another magic", otherMagic},
      {"shorter than its head", {0x51, 0x48}},
  };
  for (const bool settingSaysCurrent : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (settingSaysCurrent ? ", setting current" : ", setting old"));
      UserDefaults::standard().setBool(kIsNewHistoryData, settingSaysCurrent);
      // The file set aside by the case before is removed, so the bytes compared below must have
      // been moved by this load.
      std::filesystem::remove(sandbox.root() / "history.dat.damaged");
      writeBytes(file(), c.bytes);
      HistoryDataManager history(file());
      EXPECT_TRUE(history.isEmpty());
      EXPECT_EQ(readBytes(sandbox.root() / "history.dat.damaged"), c.bytes) << "the bytes are kept aside as they were";
      EXPECT_FALSE(std::filesystem::exists(file())) << "nothing is written in its place at the load";
      history.addKeyword("新");
      HistoryDataManager reread(file());
      EXPECT_EQ(namesOf(reread), (std::vector<std::string>{"新"})) << "the next change starts a new file";
      // Checked again after the change and the reload: starting a new history must not touch the
      // copy that was set aside.
      EXPECT_EQ(readBytes(sandbox.root() / "history.dat.damaged"), c.bytes);
    }
  }
}

TEST_F(HistoryFile, AFailedOrKilledWriteLeavesTheOldFileWhole) {
  HistoryDataManager history(file());
  history.addKeyword("旧");
  const auto before = readBytes(file());
  for (auto step : {AtomicWriteStep::TemporaryCreated, AtomicWriteStep::PartWritten, AtomicWriteStep::TemporarySynced,
                    AtomicWriteStep::TemporaryNamed}) {
    // The hook returns false at the chosen step, which stops the write there, and true at the
    // others, which lets it go on.
    setAtomicWriteHookForTesting([step](AtomicWriteStep at, const std::filesystem::path&) { return at != step; });
    history.addKeyword("新" + std::to_string(int(step)));
    setAtomicWriteHookForTesting({});
    EXPECT_EQ(readBytes(file()), before) << "stopped at step " << int(step);
    size_t files = 0;
    // The one regular file allowed is the history itself, so a temporary left behind by the
    // stopped write would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.root())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary left beside the history";
  }
  // One entry from before and one for each of the four stopped writes make 5. A failed write does
  // not roll the list back, so the next good write, with 再 added, saves 6.
  EXPECT_EQ(history.keywords().size(), 5u) << "the list in memory keeps the changes";
  history.addKeyword("再");
  HistoryDataManager reread(file());
  EXPECT_EQ(reread.keywords().size(), 6u) << "the next change writes everything";
}

TEST_F(HistoryFile, ClearAnnouncesItselfAndLongTextsStayReadable) {
  HistoryDataManager history(file());
  int cleared = 0;
  auto observer = NotificationCenter::defaultCenter().addObserver(GVHistoryDataManagerDidClearNotification,
                                                                  [&](const Notification&) { ++cleared; });
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "长";  // 300 bytes of UTF-8
  // The length of a text is stored in one byte, so 255 is the longest that fits. With three bytes
  // to a character, 255 is exactly 85 characters.
  history.addKeyword(longName);
  HistoryDataManager reread(file());
  ASSERT_EQ(reread.keywords().size(), 1u);
  EXPECT_EQ(reread.keywords().front()->name(), std::string(longName, 0, 255)) << "cut at a whole character";
  // The name is cut in memory too, so the running list and a reloaded one agree on it.
  EXPECT_EQ(reread.keywords().front()->name(), history.keywords().front()->name());
  history.clear();
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(HistoryDataManager(file()).isEmpty());
}

}  // namespace
