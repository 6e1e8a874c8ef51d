// Suggestions of the service (qt=sg), read by the app's own suggestion reader: prefix, pinyin and
// initials, their ranking, the reply form, and requests it refuses or answers with nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/percent_escape.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/suggest_data_source.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

std::string target(std::string_view typed, const std::string& city = "%E5%90%88%E8%82%A5%E5%B8%82") {
  return "/?qt=sg&s=2&fm=0&tp=0&c=" + city + "&wd=" + platform::escapeURLArgument(typed) +
         "&b=13040000,3755000,13065000,3735000&pf=linux";
}

// The names the app reads from the answer, or nothing when it refuses it.
std::optional<std::vector<SuggestItem>> suggestionsFor(const std::string& request) {
  const ServiceAnswer answer = sampleService().answer(request, kMorningRush);
  EXPECT_EQ(answer.status, 200) << request << " " << answer.error;
  auto reader = SuggestDataSource::create(std::make_shared<HistoryDataManager>(testsupport::TemporaryFolder().path() / "h.dat"));
  if (!reader->parseSuggestResult(std::string(answer.body.begin(), answer.body.end()))) return std::nullopt;
  return reader->suggests();
}

TEST(PlaceSuggestions, TypedCharactersPinyinAndInitialsFindPlacesRanked) {
  struct Case {
    const char* typed;
    const char* first;
  };
  for (const Case& c : {Case{"科学", "科学大道"}, Case{"kx", "科学大道"}, Case{"kexue", "科学大道"}, Case{"KX", "科学大道"},
                        Case{"科学大道", "科学大道"}}) {
    SCOPED_TRACE(c.typed);
    const auto rows = suggestionsFor(target(c.typed));
    ASSERT_TRUE(rows);
    ASSERT_FALSE(rows->empty());
    EXPECT_EQ(rows->front().name(), c.first);
    EXPECT_LE(rows->size(), PlaceSuggestionService::kMaximumEntries);
    for (const auto& row : *rows) {
      EXPECT_EQ(row.city(), "合肥市") << row.name();
      EXPECT_FALSE(row.addr().empty()) << row.name();
      EXPECT_NE(row.point->mapPoint().x, 0) << row.name();
    }
  }
  // A name that begins with the text ranks before one found only by pinyin.
  const auto rows = suggestionsFor(target("科学"));
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) EXPECT_EQ(row.name().rfind("科学", 0), 0u) << row.name();
}

TEST(PlaceSuggestions, NothingToSuggestAndRefusedRequests) {
  for (const std::string& request : {target("zzzzq"), target(""), target("科学", "%E5%8C%97%E4%BA%AC")}) {
    SCOPED_TRACE(request);
    const auto rows = suggestionsFor(request);
    ASSERT_TRUE(rows) << "an empty list in the reply form";
    EXPECT_TRUE(rows->empty());
  }
  for (const char* request : {"/?qt=sg&c=%E5%90%88%E8%82%A5%E5%B8%82", "/?qt=sg&wd=kx"}) {
    EXPECT_EQ(sampleService().answer(request, kMorningRush).status, 400) << request;
  }
}

}  // namespace
