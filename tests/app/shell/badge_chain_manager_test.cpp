/*
 * Checks how named chains of badge ids decide which marks show: an id's mark shows while at least
 * one chain that is not hidden holds it. Turning a chain on fills its list, a tap takes the id out
 * of the shown chains, and hiding or showing switches a chain without touching its list. Changes
 * are announced by a notification that the fixture counts. The last tests carry the state through
 * the archive's JSON form and feed it entries that are unknown, outdated or malformed.
 */
#include "app/shell/badge_chain_manager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "account/screens/user_view_controller.hpp"
#include "core/gv_json_serialization.hpp"
#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/notification_center.hpp"
#include "stats/stats_keys.hpp"

namespace {

using Chains = std::map<std::string, std::vector<int>, std::less<>>;

// Starts each test with a manager that has no chains and a count of zero.
class BadgeChains : public ::testing::Test {
 protected:
  // The ids 0–12 whose marks show.
  std::vector<int> shownBadges() const {
    std::vector<int> shown;
    // Asks for each id in ascending order, the last included. The result is therefore sorted and
    // names an id once, however many chains hold it.
    for (int id = 0; id <= BadgeChainManager::kLastBadgeId; ++id) {
      if (!manager.hiddenForBadge(id)) shown.push_back(id);
    }
    return shown;
  }
  // How many times the marks were announced while `step` ran.
  int postsDuring(const std::function<void()>& step) {
    // Takes the difference, so announcements from a test's earlier steps do not matter. It relies
    // on observers running before the post returns.
    const int before = posts;
    step();
    return posts - before;
  }

  BadgeChainManager manager;
  int posts = 0;
  // The callback writes to `posts`, which is declared earlier and so outlives the token. It
  // listens on the default center without naming a sender, so it also counts what a second manager
  // announces.
  platform::ObserverToken observer = platform::NotificationCenter::defaultCenter().addObserver(
      GVBadgeChainVisibilityDidUpdateNotification, [this](const platform::Notification&) { ++posts; });
};

TEST_F(BadgeChains, FirstLaunchTurnsOnTheStreetViewGroupBuyAndAccountChains) {
  manager.awakeFromApplicationLaunching();
  EXPECT_EQ(manager.chains(), (Chains{{"GVBadgeChainAccountNew", {12, 0}},
                                      {"GVBadgeChainGroupOnNew", {11, 10}},
                                      {"GVBadgeChainStreetViewRecommend", {6, 7, 10}}}));
  // The upgrading chain is hidden before it has a list: a name can be in the hidden list without
  // being among the chains.
  EXPECT_EQ(manager.hiddenChains(), std::vector<std::string>{"GVBadgeChainUpgrading"});
  // The me tab and more button, the street-view entry, the discover page's street view and group
  // buy, the discover tab and the me page's login row.
  EXPECT_EQ(shownBadges(), (std::vector<int>{0, 6, 7, 10, 11, 12}));
}

// Id 0 sits in the account chain and in the upgrading chain. One tap has to take it out of both,
// or its mark would stay.
TEST_F(BadgeChains, TappingALevelCutsEveryShownChainHoldingIt) {
  manager.awakeFromApplicationLaunching();
  manager.turnOnChain(GVBadgeChainUpgrading);  // the update check found a new version
  manager.tapOnBadge(0);                       // the me tab is selected
  EXPECT_EQ(manager.chains().at("GVBadgeChainAccountNew"), std::vector<int>{12});
  EXPECT_EQ(manager.chains().at("GVBadgeChainUpgrading"), (std::vector<int>{4, 1}));
  EXPECT_TRUE(manager.hiddenForBadge(0)) << "the me tab mark goes";
  EXPECT_FALSE(manager.hiddenForBadge(12)) << "the login row keeps its mark";

  manager.tapOnBadge(12);
  EXPECT_TRUE(manager.chains().at("GVBadgeChainAccountNew").empty());
  // The empty list is kept on purpose. It records that the chain was already turned on once, which
  // is how the launch below knows to leave it alone.
  EXPECT_TRUE(manager.hasChain(GVBadgeChainAccountNew)) << "an emptied chain still exists";
  manager.awakeFromApplicationLaunching();
  EXPECT_TRUE(manager.chains().at("GVBadgeChainAccountNew").empty()) << "the next launch does not turn it on again";
}

// Hiding keeps the list as it is, and a tap made meanwhile does not count: 5, 2 and 0 all show
// again afterwards.
TEST_F(BadgeChains, HiddenChainsKeepTheirListsAndIgnoreTaps) {
  manager.turnOnChain(GVBadgeChainOfflineCity);
  manager.hideChain(GVBadgeChainOfflineCity);
  EXPECT_TRUE(manager.hiddenForBadge(2));
  manager.tapOnBadge(2);
  EXPECT_EQ(manager.chains().at("GVBadgeChainOfflineCity"), (std::vector<int>{5, 2, 0}));
  manager.showChain(GVBadgeChainOfflineCity);
  EXPECT_EQ(shownBadges(), (std::vector<int>{0, 2, 5}));
  manager.hideChain(GVBadgeChainOfflineCity);
  manager.turnOnChain(GVBadgeChainOfflineCity);
  EXPECT_TRUE(manager.hiddenChains().empty()) << "turning a chain on shows it";
}

// The steps share one manager and run in order, each on the state the last one left. Turning on a
// known chain announces even when nothing changes, while showing and hiding announce only a real
// change.
TEST_F(BadgeChains, EachCallAnnouncesOnlyWhatMayHaveChanged) {
  struct Step {
    const char* what;
    std::function<void()> run;
    int posts;
  };
  const std::vector<Step> steps = {
      {"turn on a known chain", [&] { manager.turnOnChain(GVBadgeChainTaxiNew); }, 1},
      {"turn it on again", [&] { manager.turnOnChain(GVBadgeChainTaxiNew); }, 1},
      {"turn on an unknown name", [&] { manager.turnOnChain("GVBadgeChainNobody"); }, 0},
      {"show a chain not hidden", [&] { manager.showChain(GVBadgeChainTaxiNew); }, 0},
      {"hide it", [&] { manager.hideChain(GVBadgeChainTaxiNew); }, 1},
      {"hide it again", [&] { manager.hideChain(GVBadgeChainTaxiNew); }, 0},
      {"hide the empty name", [&] { manager.hideChain(""); }, 0},
      {"show it", [&] { manager.showChain(GVBadgeChainTaxiNew); }, 1},
      {"tap an id no chain holds", [&] { manager.tapOnBadge(4); }, 0},
      {"tap an id two chains hold", [&] {
         // Two announcements in all: one for turning the chain on and one for the tap, though the
         // tap cuts two chains.
         manager.turnOnChain(GVBadgeChainDiscountNew);
         manager.tapOnBadge(10);
       }, 2},
      {"tap below the ids", [&] { manager.tapOnBadge(-1); }, 0},
      {"tap above the ids", [&] { manager.tapOnBadge(13); }, 0},
  };
  for (const Step& step : steps) EXPECT_EQ(postsDuring(step.run), step.posts) << step.what;
  // Both lists have lost the tapped 10. The taps on -1, 4 and 13 left no trace.
  EXPECT_EQ(manager.chains(), (Chains{{"GVBadgeChainDiscountNew", {8}}, {"GVBadgeChainTaxiNew", {9}}}));
  EXPECT_TRUE(manager.hiddenForBadge(-1));
  EXPECT_TRUE(manager.hiddenForBadge(13));
}

// Loading accepts a name the manager does not know, so an old archive can bring one in. Turning
// that name on removes its list and its hidden entry instead of filling it.
TEST_F(BadgeChains, AnUnknownNameLosesWhatWasKeptUnderIt) {
  platform::Value archive = *GVJSONSerialization::objectWithString(
      R"({"BadgeChainManager":{"BadgeChainManagerVersion":"1","chains":{"GVBadgeChainOld":[1,0]},)"
      R"("hiddenChains":["GVBadgeChainOld"]}})");
  manager.loadFromDictionary(archive);
  ASSERT_TRUE(manager.hasChain("GVBadgeChainOld"));
  ASSERT_EQ(manager.hiddenChains(), std::vector<std::string>{"GVBadgeChainOld"});
  manager.turnOnChain("GVBadgeChainOld");
  EXPECT_FALSE(manager.hasChain("GVBadgeChainOld"));
  EXPECT_TRUE(manager.hiddenChains().empty());
}

TEST_F(BadgeChains, ArchiveEntryRoundTripsAndIsWrittenOnlyWithChains) {
  platform::Value empty(platform::Value::Dictionary{});
  manager.saveToDictionary(empty);
  EXPECT_EQ(empty.size(), 0u) << "no chain, no entry";

  manager.awakeFromApplicationLaunching();
  manager.tapOnBadge(0);
  platform::Value archive(platform::Value::Dictionary{});
  manager.saveToDictionary(archive);
  // Compares the exact text, so the order of the keys counts too. The version is written as a
  // string, and the account chain appears as the tap left it, [12].
  EXPECT_EQ(*GVJSONSerialization::stringWithObject(archive),
            R"({"BadgeChainManager":{"BadgeChainManagerVersion":"1","chains":{"GVBadgeChainAccountNew":[12],)"
            R"("GVBadgeChainGroupOnNew":[11,10],"GVBadgeChainStreetViewRecommend":[6,7,10]},)"
            R"("hiddenChains":["GVBadgeChainUpgrading"]}})");

  BadgeChainManager restored;
  // Loading announces once for the whole entry, not once per chain.
  EXPECT_EQ(postsDuring([&] { restored.loadFromDictionary(archive); }), 1);
  EXPECT_EQ(restored.chains(), manager.chains());
  EXPECT_EQ(restored.hiddenChains(), manager.hiddenChains());
}

TEST_F(BadgeChains, EntriesOfAnotherVersionOrShapeAreIgnoredOrFiltered) {
  // Gives the manager something to lose: with no chains, an ignored entry and one that wiped the
  // state would look alike.
  manager.turnOnChain(GVBadgeChainFindTA);
  const Chains before = manager.chains();
  struct Case {
    const char* name;
    const char* json;
  };
  // The version must be the string "1". The number 1 is refused just like version "2", and a
  // refused entry changes and announces nothing.
  const Case ignored[] = {
      {"version 2", R"({"BadgeChainManager":{"BadgeChainManagerVersion":"2","chains":{"GVBadgeChainTaxiNew":[9]}}})"},
      {"version as a number", R"({"BadgeChainManager":{"BadgeChainManagerVersion":1,"chains":{}}})"},
      {"no entry", R"({"MAP1":{"pointX":1,"pointY":2,"scale":3}})"},
      {"entry not an object", R"({"BadgeChainManager":["1"]})"},
  };
  for (const Case& c : ignored) {
    EXPECT_EQ(postsDuring([&] { manager.loadFromDictionary(*GVJSONSerialization::objectWithString(c.json)); }), 0)
        << c.name;
    EXPECT_EQ(manager.chains(), before) << c.name;
  }

  // A valid version with faulty contents is loaded piece by piece, replacing what was there. 99
  // and -3 fall outside 0 to 12 and drop out. The chain given as "3,0" is no array and disappears,
  // along with the list turned on earlier, while an empty array stays as an empty chain.
  manager.loadFromDictionary(*GVJSONSerialization::objectWithString(
      R"({"BadgeChainManager":{"BadgeChainManagerVersion":"1",)"
      R"("chains":{"GVBadgeChainTaxiNew":[9,"10",10,99,-3,10.0],"GVBadgeChainFindTA":"3,0","GVBadgeChainDiscountNew":[]},)"
      R"("hiddenChains":["GVBadgeChainDiscountNew",7,"GVBadgeChainDiscountNew"]}})"));
  // Repeated ids inside a chain are kept, as the two tens show, whereas the repeated name in the
  // hidden list is stored once and the 7 there is dropped.
  EXPECT_EQ(manager.chains(), (Chains{{"GVBadgeChainDiscountNew", {}}, {"GVBadgeChainTaxiNew", {9, 10, 10}}}));
  EXPECT_EQ(manager.hiddenChains(), std::vector<std::string>{"GVBadgeChainDiscountNew"});
  EXPECT_EQ(shownBadges(), (std::vector<int>{9, 10}));
}

}  // namespace
