// The car answer's alternatives on the sample city: for a table of junction pairs and each car
// preference, the routes are the ones recorded in tests/fixtures/service/car_alternatives.txt
// (link by link), the first costs the least there is, and every later one keeps the rules: at
// most three, and each shares at most 80 % of its length with every route before it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "service/route_planner.hpp"
#include "tests/service/reference_route.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

struct Preference {
  const char* name;
  RoutePreferences preferences;
};

const Preference kPreferences[] = {
    {"fastest", {}},
    {"shortest", {true, false}},
    {"no-expressways", {false, true}},
};

// "12+ 40- 7+": the links in travel order, + along their drawing, - against it.
std::string stepsText(const PlannedRoute& route) {
  std::string text;
  for (const PlannedStep& step : route.steps) {
    if (!text.empty()) text += ' ';
    text += std::to_string(step.link) + (step.forward ? "+" : "-");
  }
  return text;
}

// One fixture line: "from to preference | route | route ...".
struct Recorded {
  int from = 0;
  int to = 0;
  std::string preference;
  std::vector<std::string> routes;
};

std::vector<Recorded> recordedAlternatives() {
  std::ifstream file(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/service/car_alternatives.txt");
  std::vector<Recorded> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    Recorded c;
    std::istringstream head(line.substr(0, line.find('|')));
    head >> c.from >> c.to >> c.preference;
    for (size_t bar = line.find('|'); bar != std::string::npos;) {
      const size_t next = line.find('|', bar + 1);
      std::string route = line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
      route.erase(0, route.find_first_not_of(' '));
      route.erase(route.find_last_not_of(' ') + 1);
      c.routes.push_back(route);
      bar = next;
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(CarAlternatives, TheRecordedRoutesUnderTheRules) {
  std::string error;
  const auto network = RoadNetwork::load(sampleDataRoot() + "data/v2/roadnet.json", error);
  ASSERT_TRUE(network) << error;
  const std::vector<Recorded> cases = recordedAlternatives();
  ASSERT_FALSE(cases.empty()) << "the fixture reads";
  size_t withAlternatives = 0;
  for (const Recorded& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " → " + std::to_string(c.to) + ", " + c.preference);
    const Preference* preference = nullptr;
    for (const Preference& p : kPreferences) {
      if (c.preference == p.name) preference = &p;
    }
    ASSERT_TRUE(preference);
    const auto routes = planAlternatives(*network, c.from, c.to, preference->preferences, 3);
    std::vector<std::string> steps;
    for (const PlannedRoute& route : routes) steps.push_back(stepsText(route));
    EXPECT_EQ(steps, c.routes);
    withAlternatives += routes.size() > 1;

    ASSERT_LE(routes.size(), 3u);
    const auto optimum = testsupport::referenceRouteCost(*network, c.from, c.to, TravelMode::Car, preference->preferences);
    ASSERT_EQ(routes.empty(), !optimum.has_value());
    if (routes.empty()) continue;
    EXPECT_NEAR(testsupport::plannedRouteCost(*network, routes.front(), TravelMode::Car, preference->preferences), *optimum,
                1e-9 * std::max(1.0, *optimum));
    for (size_t k = 1; k < routes.size(); ++k) {
      for (size_t earlier = 0; earlier < k; ++earlier) {
        std::vector<char> used(network->links().size(), 0);
        for (const PlannedStep& step : routes[earlier].steps) used[size_t(step.link)] = 1;
        double shared = 0;
        for (const PlannedStep& step : routes[k].steps) shared += used[size_t(step.link)] ? network->links()[size_t(step.link)].metres : 0;
        EXPECT_LE(shared, 0.8 * routes[k].metres) << "route " << k << " against route " << earlier;
      }
    }
  }
  EXPECT_GT(withAlternatives, cases.size() / 2) << "most pairs have alternatives to compare";
}

}  // namespace
