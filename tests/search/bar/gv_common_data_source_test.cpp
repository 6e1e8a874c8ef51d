// The commonly-used list: the two frequent words chosen from the history (never a category word,
// never a place in another city, the newer one first on a tie), the list after them, and
// searches recorded once, at the front.
#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.hpp"
#include "search/bar/gv_common_data_source.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<HistoryKeyword>>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry->name());
  return names;
}

class CommonlyUsed : public testing::Test {
 protected:
  // The defaults are reset before the history is built, because building one on a missing file
  // sets the layout flag in them. The reset in TearDown keeps that flag from reaching the next
  // test.
  void SetUp() override {
    platform::UserDefaults::resetStandardForTesting();
    history = std::make_shared<HistoryDataManager>(sandbox.root() / "history.dat");
  }
  void TearDown() override { platform::UserDefaults::resetStandardForTesting(); }
  // A history, oldest first as added: name, use count, map point x (0: a typed word).
  void fill(const std::vector<std::tuple<std::string, int, int32_t>>& entries) {
    std::vector<std::shared_ptr<HistoryKeyword>> list;
    for (const auto& [name, frequency, x] : entries) {
      auto entry = std::make_shared<HistoryKeyword>(name, frequency);
      // A nonzero x gets y 5, while x 0 gives the point {0, 0}, which stands for a typed word with
      // no place.
      entry->setMapPoint({x, x ? 5 : 0});
      // Inserting at the front turns the oldest-first argument into the newest-first order of the
      // history, so the last tuple ends up as the newest entry.
      list.insert(list.begin(), entry);
    }
    history->setKeywords(list);
  }
  GVCommonDataSource::Environment inCity(std::string city) {
    GVCommonDataSource::Environment environment;
    environment.userMapPoint = [] { return std::optional<_ZGMapPoint>(_ZGMapPoint{1, 5}); };
    // The user stands at x 1. With 合肥市 passed in, a place at x 1 is in the user's city and one at
    // x 2 is not.
    environment.cityAt = [city](_ZGMapPoint p) { return p.x == 2 ? std::string("北京市") : city; };
    return environment;
  }
  testsupport::TemporarySandbox sandbox;
  std::shared_ptr<HistoryDataManager> history;
};

TEST_F(CommonlyUsed, FrequentWordsAreChosenOnceFromTheHistory) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::string, int, int32_t>> history;
    std::vector<std::string> frequent;
    std::vector<std::string> list;
  };
  // In the third row 远 has the highest count, 9, but its x of 2 puts it in 北京市, so 近 (4) and 词 (1)
  // are chosen and 远 follows in the full list.
  const std::vector<Case> cases{
      {"the two most searched, most first", {{"甲", 1, 0}, {"乙", 5, 0}, {"丙", 3, 0}}, {"乙", "丙"}, {"乙", "丙", "甲"}},
      {"a category word never", {{"火锅", 9, 0}, {"乙", 2, 0}}, {"乙"}, {"乙", "火锅"}},
      {"a place in another city never, a typed word always", {{"远", 9, 2}, {"近", 4, 1}, {"词", 1, 0}},
       {"近", "词"}, {"近", "词", "远"}},
      {"a tie keeps the newer", {{"旧", 3, 0}, {"新", 3, 0}}, {"新", "旧"}, {"新", "旧"}},
      {"an empty history", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill(c.history);
    // The chosen words stay with a source once picked, so each case needs a new source built after
    // its history is filled.
    GVCommonDataSource source(history, inCity("合肥市"));
    EXPECT_EQ(namesOf(source.commonDataArray()), c.frequent);
    EXPECT_EQ(namesOf(source.commonDataList()), c.list);
  }
}

TEST_F(CommonlyUsed, ASearchIsRecordedOnceAtTheFront) {
  fill({{"乙", 5, 0}, {"丙", 3, 0}});
  GVCommonDataSource source(history, inCity("合肥市"));
  source.addData(std::string("丙"));
  EXPECT_EQ(namesOf(source.commonDataList()), (std::vector<std::string>{"丙", "乙"}));
  // 丙 goes from 3 to 4, not 5: the source and the history hold the same entry object, and one
  // search may raise its count only once.
  EXPECT_EQ(history->keywords().front()->frequency(), 4) << "the shared entry counted once";

  // A frequent word picked from the page leaves the frequent words.
  auto frequent = source.commonDataArray().front();
  // The entry passed in is the very object the source holds, so its own count goes from 5 to 6
  // while it drops out of the frequent words.
  source.addData(std::static_pointer_cast<GVPointInfo>(frequent));
  EXPECT_EQ(namesOf(source.commonDataArray()), (std::vector<std::string>{"丙"}));
  EXPECT_EQ(frequent->frequency(), 6);

  source.addData(std::string("新词"));
  EXPECT_EQ(source.commonDataList().front()->name(), "新词");
  EXPECT_EQ(source.commonDataList().front()->frequency(), 1);
  // For a new word the two lists hold different counts, 1 in the source and 0 in the history, so
  // here the entry is not shared.
  EXPECT_EQ(history->keywords().front()->frequency(), 0) << "a typed word starts at 0 in the history";
  source.addData(std::shared_ptr<GVPointInfo>());
  EXPECT_EQ(source.commonDataList().size(), 3u) << "nothing recorded for nil";

  for (int i = 0; i < 60; ++i) source.addData("词" + std::to_string(i));
  EXPECT_EQ(source.commonDataList().size(), GVCommonDataSource::kMaximumEntries);

  source.clear();
  EXPECT_TRUE(source.commonDataList().empty());
  EXPECT_TRUE(history->isEmpty());
  EXPECT_FALSE(source.commonDataArray().empty()) << "the frequent words stay chosen";
}

}  // namespace
