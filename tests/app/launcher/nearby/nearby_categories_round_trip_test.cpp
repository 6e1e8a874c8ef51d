// The nearby categories through the statistics' configuration channel that the launch plugs in,
// against the real vurnmap-service on 127.0.0.1: a nearby page made while a newer document is
// announced fetches the sample city's categories and stores them; an answer with nothing newer,
// and a server that does not answer, leave the stored document as it was.
#include <gtest/gtest.h>

#include "app/launcher/nearby/nearby_wiring.hpp"
#include "core/gv_connection_pool.hpp"
#include "search/nearby/gv_circum_json.hpp"
#include "search/nearby/gv_near_by_main_page_view_controller.hpp"
#include "tests/stats/stats_test_support.hpp"

namespace {

namespace fs = std::filesystem;

class NearbyCategoriesRoundTrip : public testing::Test {
 protected:
  NearbyCategoriesRoundTrip() { plugNearbyScreens(); }
  ~NearbyCategoriesRoundTrip() override { unplugNearbyScreens(); }

  std::shared_ptr<GVCircumJson> document() {
    return std::make_shared<GVCircumJson>(environment.folder() / "downloads",
                                          fs::path(VURN_SOURCE_DIR) / "resources" / "circum_category.json");
  }
  fs::path stored() const { return environment.folder() / "downloads" / "circumdir" / "circum_category.json"; }
  static bool poolIdle() {
    return stats_test::runUntil([] { return GVConnectionPool::defaultConnectionPool().tasks().empty(); });
  }

  stats_test::StatsEnvironment environment{false};
};

TEST_F(NearbyCategoriesRoundTrip, ANewerDocumentIsFetchedStoredAndReadByLaterPages) {
  stats_test::RunningService service(R"({"configurations": {"circum_category": {"version": 2}}})");
  service.pointSettingsHere();
  auto& defaults = platform::UserDefaults::standard();
  const std::string shipped = stats_test::readText(fs::path(VURN_SOURCE_DIR) / "resources" / "circum_category.json");

  // Nothing announced: a page asks nothing and keeps the shipped document.
  auto quiet = GVNearByMainPageViewController::create(nullptr, document());
  ASSERT_TRUE(poolIdle());
  EXPECT_EQ(stats_test::readText(stored()), shipped);

  defaults.setBool(KCircumCanUpdate, true);
  auto page = GVNearByMainPageViewController::create(nullptr, document());
  ASSERT_TRUE(stats_test::runUntil([&] { return defaults.integerForKey(KCircumNewVersion) == 2; }));
  EXPECT_FALSE(defaults.boolForKey(KCircumCanUpdate));
  const auto later = document();
  EXPECT_EQ(later->localVersion(), 2);
  std::vector<std::string> names;
  for (const auto& category : later->localCategory()) names.push_back(category.mainCategory);
  EXPECT_NE(std::find(names.begin(), names.end(), "美食"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "银行"), names.end());
  EXPECT_EQ(page->categoryArray().size(), 5u) << "the page made before the answer keeps what it read";
  EXPECT_EQ(page->favoriteCategoryArray().size(), 5u) << "the grid keeps the built-in groups";

  // Asked again with version 2 held: nothing newer, nothing changes.
  const std::string held = stats_test::readText(stored());
  later->queryConfig();
  ASSERT_TRUE(poolIdle());
  EXPECT_EQ(stats_test::readText(stored()), held);
  EXPECT_EQ(defaults.integerForKey(KCircumNewVersion), 2);
}

TEST_F(NearbyCategoriesRoundTrip, AServerThatDoesNotAnswerChangesNothing) {
  platform::Settings::shared().setOverrideForTesting("StatisticsServer", platform::Value("http://127.0.0.1:1/"));
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(KCircumCanUpdate, true);
  auto json = document();
  const std::string before = stats_test::readText(stored());
  json->queryConfig();
  ASSERT_TRUE(poolIdle());
  EXPECT_EQ(stats_test::readText(stored()), before);
  EXPECT_EQ(json->localVersion(), 1) << "the shipped list stands";
  EXPECT_TRUE(defaults.boolForKey(KCircumCanUpdate)) << "the flag stays as the check left it";
}

}  // namespace
