// The local rows of the suggestion list for one keystroke: 500 favourite places and 1,000 entries
// of history (beyond the 50 the history keeps, to bound what a source may hold), matched by
// characters and pinyin. Goal: 2 ms.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "search/bar/history_data_manager.hpp"
#include "search/bar/suggest_data_source.hpp"

namespace {

// Names like the sample city's: roads, shops and stops, each different.
std::string nameAt(int i) {
  static const char* kStems[] = {"科学", "长江", "合肥", "包河", "徽州", "金寨", "芜湖", "宿州", "望江", "黄山"};
  static const char* kKinds[] = {"大道", "路", "银行", "超市", "公园", "站", "医院", "小区", "酒店", "广场"};
  return std::string(kStems[i % 10]) + kKinds[(i / 10) % 10] + std::to_string(i);
}

void BM_LocalSuggestionRows(benchmark::State& state) {
  std::vector<std::shared_ptr<HistoryKeyword>> history;
  for (int i = 0; i < 1000; ++i) history.push_back(std::make_shared<HistoryKeyword>(nameAt(i), i % 7));
  std::vector<std::shared_ptr<JsonPOIInfo>> favourites;
  for (int i = 0; i < 500; ++i) {
    favourites.push_back(JsonPOIInfo::initWithContent(
        platform::Value::dictionary({{"name", nameAt(i + 3000)}, {"pointx", 13054000}, {"pointy", 3744000}})));
  }
  // A history file of its own in a fresh temporary folder, so the bench touches no user data.
  char folder[] = "/tmp/vurn-suggest-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  auto source = SuggestDataSource::create(std::make_shared<HistoryDataManager>(std::filesystem::path(folder) / "history.dat"));
  source->setSearchHistorySource([&history] { return history; });
  source->setFavoriteSource([&favourites] { return favourites; });
  source->setAddFavoriteToSource(true);
  const std::vector<std::string> keystrokes{"科", "kexue", "长江路", "h", "baohe"};
  size_t rows = 0, i = 0;
  for (auto _ : state) {
    rows += source->localRows(keystrokes[i++ % keystrokes.size()]).size();
  }
  benchmark::DoNotOptimize(rows);
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_LocalSuggestionRows)->Unit(benchmark::kMillisecond);
