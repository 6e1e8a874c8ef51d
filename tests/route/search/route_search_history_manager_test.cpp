// The route and taxi address histories: order after touches, duplicates, the bound of 100, the
// placeholder without a position, the files (zero bytes when empty, read whole when longer, the
// same key in both) and a damaged file, which is set aside while nothing else is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "route/search/route_search_history_manager.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// The default position is not zero, because a record at 0, 0 is left out of the route file and
// would be missing after a reload.
GVPointInfo place(const std::string& name, int32_t x = 100, int32_t y = 200, const std::string& addr = "",
                  std::optional<std::string> uid = std::nullopt) {
  GVPointInfo point(name, {x, y});
  point.setAddr(addr);
  point.setUid(std::move(uid));
  return point;
}

// Gives the names in list order, so one comparison checks order, count and duplicates together.
std::vector<std::string> names(const RouteSearchHistoryManager::List& list) {
  std::vector<std::string> out;
  for (const auto& record : list) out.push_back(record->name());
  return out;
}

// Reads in binary mode, so the text compares byte for byte with what was written. A file that
// cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a folder of its own, so files saved by one are not loaded by another.
class HistoryTest : public ::testing::Test {
 protected:
  testsupport::TemporaryFolder folder_;
};

TEST_F(HistoryTest, OrderFollowsLastUseAndSurvivesRestart) {
  struct Case {
    std::vector<std::string> added;
    std::vector<std::string> expected;
  };
  // The last case, step by step: A, B, C gives C, B, A; touching B gives B, C, A; touching A gives
  // A, B, C.
  const std::vector<Case> cases = {
      {{"A"}, {"A"}},
      {{"A", "B", "C"}, {"C", "B", "A"}},
      {{"A", "B", "A"}, {"A", "B"}},            // a duplicate moves to the top, one record kept
      {{"A", "B", "C", "B", "A"}, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, since the records of the case before would otherwise be loaded
    // into this one.
    testsupport::TemporaryFolder folder;
    {
      // The inner block ends this manager before the next one opens the folder, so the second can
      // know the order only from the file.
      RouteSearchHistoryManager history(folder.path());
      for (const auto& name : c.added) history.addRecord(place(name));
      EXPECT_EQ(names(history.routeHistoryArray()), c.expected);
    }
    RouteSearchHistoryManager reloaded(folder.path());
    EXPECT_EQ(names(reloaded.routeHistoryArray()), c.expected);
  }
}

// Position, address and uid all differ between the two calls, and still one record results: the
// name alone decides what counts as the same place.
TEST_F(HistoryTest, TouchTakesNewPositionAndAddressButKeepsUid) {
  RouteSearchHistoryManager history(folder_.path());
  history.addRecord(place("合肥站", 1, 2, "old", "u1"));
  history.addRecord(place("合肥站", 3, 4, "new", "u2"));
  ASSERT_EQ(history.routeHistoryArray().size(), 1u);
  const auto& record = *history.routeHistoryArray()[0];
  EXPECT_EQ(record.mapPoint(), (_ZGMapPoint{3, 4}));
  EXPECT_EQ(record.addr(), "new");
  EXPECT_EQ(record.uid(), std::optional<std::string>("u1"));
}

TEST_F(HistoryTest, BoundedToOneHundredDroppingTheOldest) {
  RouteSearchHistoryManager history(folder_.path());
  // P0 to P100 are 101 names, one more than fits. P0 is the oldest and goes; P1 is then the last
  // one kept.
  for (int i = 0; i < 101; ++i) history.addRecord(place("P" + std::to_string(i)));
  ASSERT_EQ(history.routeHistoryArray().size(), 100u);
  EXPECT_EQ(history.routeHistoryArray().front()->name(), "P100");
  EXPECT_EQ(RouteSearchHistoryManager::indexOfKeywork("P0", history.routeHistoryArray()), RouteSearchHistoryManager::kNotFound);
  EXPECT_NE(RouteSearchHistoryManager::indexOfKeywork("P1", history.routeHistoryArray()), RouteSearchHistoryManager::kNotFound);
}

// The bound applies to growth, not to what a file already holds: 120 records stay 120, and adding
// one drops one instead of cutting the list to 100.
TEST_F(HistoryTest, LongerFileIsReadWholeAndEachNewPlaceDropsOnlyOne) {
  platform::Value records = platform::Value::array();
  // The frequent values fall from 500 for R0 to 381 for R119, so file order and value order agree
  // and R119 is the last record by either.
  for (int i = 0; i < 120; ++i) {
    records.push(platform::Value::dictionary(
        {{"uid", ""}, {"name", "R" + std::to_string(i)}, {"addr", ""}, {"pointx", 5}, {"pointy", 6}, {"frequent", 500 - i}}));
  }
  // The file is written by hand, before the manager opens the folder, because adding records
  // through the manager would stop at 100.
  ASSERT_TRUE(platform::writeFileAtomically(folder_.path() / "routesearchistory.dat",
                                            *platform::writeJSON(platform::Value::dictionary({{"routesearchistory", records}})))
                  .ok());
  RouteSearchHistoryManager history(folder_.path());
  EXPECT_EQ(history.routeHistoryArray().size(), 120u);
  history.addRecord(place("new"));
  EXPECT_EQ(history.routeHistoryArray().size(), 120u);
  EXPECT_EQ(history.routeHistoryArray().front()->name(), "new");
  EXPECT_EQ(RouteSearchHistoryManager::indexOfKeywork("R119", history.routeHistoryArray()), RouteSearchHistoryManager::kNotFound);
}

TEST_F(HistoryTest, PlaceholderWithoutPositionIsKeptOnlyInMemoryForRoutesButWrittenForTaxis) {
  {
    RouteSearchHistoryManager history(folder_.path());
    // An ordinary record goes in first, so the reload can show that only the placeholder was left
    // out and the rest of the route list was saved.
    history.addRecord(place("合肥站"));
    history.addRecord(place("我的位置", 0, 0));
    history.addTaxiRecord(place("我的位置", 0, 0));
    EXPECT_EQ(names(history.routeHistoryArray()), (std::vector<std::string>{"我的位置", "合肥站"}));
  }
  RouteSearchHistoryManager reloaded(folder_.path());
  EXPECT_EQ(names(reloaded.routeHistoryArray()), (std::vector<std::string>{"合肥站"}));
  EXPECT_EQ(names(reloaded.taxiHistoryArray()), (std::vector<std::string>{"我的位置"}));
}

// Zero bytes are not valid JSON, so an empty file needs its own treatment when loading. Without
// it, each cleared history would be set aside as damaged at the next start, which the last check
// rules out.
TEST_F(HistoryTest, ClearWritesZeroBytesReadBackAsEmpty) {
  RouteSearchHistoryManager history(folder_.path());
  history.addRecord(place("A"));
  history.clear();
  EXPECT_TRUE(history.isEmpty());
  EXPECT_EQ(std::filesystem::file_size(history.getLocalFileName()), 0u);
  RouteSearchHistoryManager reloaded(folder_.path());
  EXPECT_TRUE(reloaded.isEmpty());
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "routesearchistory.dat.damaged"));
}

TEST_F(HistoryTest, FileFormatHasTheSixKeysAndOneKeyForBothFiles) {
  {
    RouteSearchHistoryManager history(folder_.path());
    history.addTaxiRecord(place("T", 7, 8, "addr", "uid"));
  }
  // Parses the raw file instead of reloading it, since a reload would also pass if writer and
  // reader changed a key together.
  const auto parsed = platform::parseJSON(fileText(folder_.path() / "taxiistory.dat"));
  ASSERT_TRUE(parsed.ok());
  // The index is spelled as size_t because a literal 0 is also a null pointer constant, and the
  // same operator takes string keys.
  const auto& record = (*parsed)["routesearchistory"][size_t{0}];
  EXPECT_EQ(record["name"].asString(), "T");
  EXPECT_EQ(record["addr"].asString(), "addr");
  EXPECT_EQ(record["uid"].asString(), "uid");
  EXPECT_EQ(record["pointx"].asInt(), 7);
  EXPECT_EQ(record["pointy"].asInt(), 8);
  // A record added once is written with 9999.
  EXPECT_EQ(record["frequent"].asInt(), 9999);
  // The taxi file read as a route file parses.
  std::filesystem::copy_file(folder_.path() / "taxiistory.dat", folder_.path() / "routesearchistory.dat");
  RouteSearchHistoryManager reloaded(folder_.path());
  EXPECT_EQ(names(reloaded.routeHistoryArray()), (std::vector<std::string>{"T"}));
}

TEST_F(HistoryTest, DamagedFileIsSetAsideAndTheOtherListKept) {
  // Four ways to fail: JSON cut short, text that is no JSON, an object without the expected key,
  // and a root that is not an object. The last two parse, so a successful parse alone is not
  // enough to accept a file.
  const std::vector<std::string> damaged = {"{\"routesearchistory\": [", "not json", "{\"other\": []}", "[1,2]"};
  for (const auto& text : damaged) {
    testsupport::TemporaryFolder folder;
    {
      RouteSearchHistoryManager history(folder.path());
      history.addTaxiRecord(place("taxi"));
    }
    // Only the route file is overwritten, after the taxi record was saved, so any loss in the taxi
    // list would come from handling the damage.
    ASSERT_TRUE(platform::writeFileAtomically(folder.path() / "routesearchistory.dat", text).ok());
    RouteSearchHistoryManager history(folder.path());
    EXPECT_TRUE(history.isEmpty()) << text;
    EXPECT_EQ(names(history.taxiHistoryArray()), (std::vector<std::string>{"taxi"})) << text;
    EXPECT_EQ(fileText(folder.path() / "routesearchistory.dat.damaged"), text);
    // Saving creates a new route file beside the copy. The copy must keep the damaged text, and
    // the reload below shows that the new file can be read.
    history.addRecord(place("A"));
    EXPECT_EQ(fileText(folder.path() / "routesearchistory.dat.damaged"), text) << "the set-aside copy stays";
    RouteSearchHistoryManager reloaded(folder.path());
    EXPECT_EQ(names(reloaded.routeHistoryArray()), (std::vector<std::string>{"A"}));
  }
}

// Index 5 is past a list of two, and index 0 is already outside the empty taxi list; both calls
// must leave the lists as they are.
TEST_F(HistoryTest, RemoveOutsideTheListDoesNothing) {
  RouteSearchHistoryManager history(folder_.path());
  history.addRecord(place("A"));
  history.addRecord(place("B"));
  history.removeRecordAtIndex(5);
  history.removeTaxiRecordAtIndex(0);
  EXPECT_EQ(names(history.routeHistoryArray()), (std::vector<std::string>{"B", "A"}));
  // Index 0 is the newest record, B. The reload proves that the removal reached the file and not
  // just the list in memory.
  history.removeRecordAtIndex(0);
  RouteSearchHistoryManager reloaded(folder_.path());
  EXPECT_EQ(names(reloaded.routeHistoryArray()), (std::vector<std::string>{"A"}));
}

}  // namespace
