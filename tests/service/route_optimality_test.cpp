// The route planner's answers cost what a plain Dijkstra search finds least, on small random
// grids (one-way streets, forbidden turns, expressways and footpaths) and on the sample city.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "service/route_planner.hpp"
#include "tests/service/reference_route.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// A grid of size × size junctions 400 units apart, its streets of random classes, some one-way,
// some missing, and a few forbidden turns.
std::unique_ptr<RoadNetwork> randomGrid(int size, unsigned seed) {
  std::mt19937 random(seed);
  std::string links, restrictions;
  int count = 0;
  // Junctions are numbered row by row, so in a grid of size 7 the one at x 3, y 2 is 2 * 7 + 3 =
  // 17.
  const auto node = [&](int x, int y) { return y * size + x; };
  const auto add = [&](int from, int to, int x0, int y0, int x1, int y1) {
    // A missing street leaves before count grows, so the streets written stay numbered 0 to count
    // - 1 without gaps, which the restrictions below rely on.
    if (random() % 8 == 0) return;  // a missing street
    const int speedClass = int(random() % 6);
    const int oneway = random() % 5 == 0 ? 1 : 0;
    // A bend in some streets, so lengths differ from the grid's.
    const std::string bend = random() % 3 == 0 ? "," + std::to_string((x0 + x1) * 200 + 150) + "," : ",";
    // bend serves only as a flag here: anything but a lone comma adds a middle point. Between
    // junctions (0, 0) and (0, 1) that point lies 150 units off in x and 200 along y, so the
    // street measures 250 + 250 = 500 units instead of 400.
    links += std::string(links.empty() ? "" : ",") + R"({"from":)" + std::to_string(from) + R"(,"to":)" + std::to_string(to) +
             R"(,"speedClass":)" + std::to_string(speedClass) + R"(,"oneway":)" + std::to_string(oneway) +
             R"(,"points":[[)" + std::to_string(13000000 + x0 * 400) + "," + std::to_string(3700000 + y0 * 400) + "]" +
             (bend == "," ? "" : ",[" + std::to_string(13000000 + (x0 + x1) * 200 + 150) + "," + std::to_string(3700000 + (y0 + y1) * 200) + "]") +
             ",[" + std::to_string(13000000 + x1 * 400) + "," + std::to_string(3700000 + y1 * 400) + "]]}";
    ++count;
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (x + 1 < size) add(node(x, y), node(x + 1, y), x, y, x + 1, y);
      if (y + 1 < size) add(node(x, y), node(x, y + 1), x, y, x, y + 1);
    }
  }
  // Restrictions name links by their place in the file. Size 7 offers 84 streets; if 73 of them
  // remain, seven restrictions are drawn. With fewer than ten links the loop does not run, so the
  // modulo never divides by zero.
  for (int i = 0; i < count / 10; ++i) {
    restrictions += std::string(restrictions.empty() ? "" : ",") + R"({"fromLink":)" + std::to_string(random() % count) +
                    R"(,"toLink":)" + std::to_string(random() % count) + "}";
  }
  const std::filesystem::path folder = std::filesystem::path(VURN_TEST_SANDBOX) / ("grid-" + std::to_string(seed));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before load opens it.
  std::ofstream(folder / "roadnet.json") << R"({"links":[)" << links << R"(],"restrictions":[)" << restrictions << "]}";
  std::string error;
  auto network = RoadNetwork::load((folder / "roadnet.json").string(), error);
  // A fatal ASSERT cannot be used in a function that returns a value, so a failed load is reported
  // here and the caller must check for null.
  EXPECT_TRUE(network) << error;
  return network;
}

struct Preference {
  const char* name;
  TravelMode mode;
  RoutePreferences preferences;
};

const Preference kPreferences[] = {
    {"car, fastest", TravelMode::Car, {}},
    {"car, shortest", TravelMode::Car, {true, false}},
    {"car, no expressways", TravelMode::Car, {false, true}},
    {"walk", TravelMode::Walk, {}},
};

// Every route between the pairs costs the least there is, and is a route the rules allow.
void expectOptimal(const RoadNetwork& network, const std::vector<std::pair<int, int>>& pairs) {
  for (const Preference& p : kPreferences) {
    for (const auto& [from, to] : pairs) {
      const auto route = planRoute(network, from, to, p.mode, p.preferences);
      const auto optimum = testsupport::referenceRouteCost(network, from, to, p.mode, p.preferences);
      // Planner and reference must agree on whether a route exists at all. A mismatch leaves this
      // helper at once, skipping the remaining pairs, but the calling test goes on.
      ASSERT_EQ(route.has_value(), optimum.has_value()) << p.name << " " << from << " → " << to;
      if (!route) continue;
      // The tolerance grows with the cost, and costs below 1 get a fixed 1e-9, so a cost of zero
      // still has some room.
      EXPECT_NEAR(testsupport::plannedRouteCost(network, *route, p.mode, p.preferences), *optimum, 1e-9 * std::max(1.0, *optimum))
          << p.name << " " << from << " → " << to;
      // Follows the steps from junction to junction: a link taken backwards is entered at its to
      // end and left at its from end. With no steps, at stays from, so the last check then demands
      // that from equals to.
      int at = from;
      for (size_t i = 0; i < route->steps.size(); ++i) {
        const PlannedStep& step = route->steps[i];
        const RoadLink& link = network.links()[size_t(step.link)];
        ASSERT_EQ(step.forward ? link.from : link.to, at) << p.name << ": the steps join up";
        EXPECT_TRUE(testsupport::referenceUsable(link, step.forward, p.mode, p.preferences)) << p.name;
        if (p.mode == TravelMode::Car && i > 0) {
          EXPECT_NE(route->steps[i - 1].link, step.link) << "no turning back";
          EXPECT_FALSE(network.isRestricted(route->steps[i - 1].link, step.link)) << "no forbidden turn";
        }
        at = step.forward ? link.to : link.from;
      }
      EXPECT_EQ(at, to) << p.name;
    }
  }
}

TEST(RouteOptimality, RandomGridsEveryPair) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const auto network = randomGrid(7, seed);
    ASSERT_TRUE(network);
    std::vector<std::pair<int, int>> pairs;
    // The 49 junctions give 2401 ordered pairs, those from a junction to itself included; with
    // four preferences that is 9604 comparisons per grid.
    for (int from = 0; from < int(network->nodeCount()); ++from) {
      for (int to = 0; to < int(network->nodeCount()); ++to) pairs.emplace_back(from, to);
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectOptimal(*network, pairs);
  }
}

TEST(RouteOptimality, SampleCityPairs) {
  std::string error;
  const auto network = RoadNetwork::load(sampleDataRoot() + "data/v2/roadnet.json", error);
  ASSERT_TRUE(network) << error;
  std::mt19937 random(46);
  std::uniform_int_distribution<int> pick(0, int(network->nodeCount()) - 1);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 60; ++i) pairs.emplace_back(pick(random), pick(random));
  expectOptimal(*network, pairs);
  // The first of the alternatives is the best route itself.
  for (size_t i = 0; i < 10; ++i) {
    const auto [from, to] = pairs[i];
    const auto routes = planAlternatives(*network, from, to, {}, 3);
    const auto optimum = testsupport::referenceRouteCost(*network, from, to, TravelMode::Car, {});
    ASSERT_EQ(routes.empty(), !optimum.has_value());
    if (optimum) {
      EXPECT_NEAR(testsupport::plannedRouteCost(*network, routes.front(), TravelMode::Car, {}), *optimum, 1e-9 * *optimum);
    }
  }
}

}  // namespace
