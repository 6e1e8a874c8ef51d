// Route answer figures: parsing a car answer of three routes of 5,000 points each, and the local
// service's car route across the sample city (median and 99th percentile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "route/route_search_parser.hpp"
#include "service/road_network.hpp"
#include "service/route_handler.hpp"
#include "service/service_request.hpp"

namespace {

// Two benchmarks: one parses a generated car answer, the other has the route service answer a
// fixed request. The generated text and the loaded road network are made before the timed loops,
// so neither is part of the figures. The parsing run reports the size of its text beside the time.
// The service run also keeps its own time for each answer, from which it takes the two percentiles
// after the loop.
std::string threeRouteAnswer(int points) {
  std::string answer = R"({"info":{"type":44,"error":0,"start":{"query":"a","pointx":13054700,"pointy":3745200},)"
                       R"("dest":{"query":"b","pointx":13045100,"pointy":3742900}},"detail":{"mt":[)";
  for (int r = 0; r < 3; ++r) {
    std::string coors = "13054700,3745200";
    // After one full position, each pair is a small signed number: i = 1 gives -1001,000 and i = 2
    // gives -1002,100.
    for (int i = 1; i < points; ++i) coors += ",-" + std::to_string(1000 + i % 700) + "," + std::to_string(i % 3 - 1) + "00";
    std::string steps;
    for (int s = 0; s < 100; ++s) {
      if (s) steps += ",";
      // With 5,000 points the steps start at 0, 50 and so on to 4950; below 100 points the integer
      // division makes every start 0.
      steps += R"({"textInfo":"沿长江中路行驶500米，右转进入金寨路","coorStart":)" + std::to_string(s * (points / 100)) +
               R"(,"action":"右转","direction":"西","roadName":"长江中路","roadLength":500,"light":[{}]})";
    }
    if (r) answer += ",";
    answer += R"({"traffictime":40,"coors":")" + coors + R"(","segmentList":[)" + steps + "]}";
  }
  return answer + "]}}";
}

void BM_ParseThreeRouteAnswer(benchmark::State& state) {
  const std::string answer = threeRouteAnswer(int(state.range(0)));
  for (auto _ : state) {
    auto result = RouteSearchParser().parseRoute(answer);
    benchmark::DoNotOptimize(result);
  }
  state.counters["bytes"] = double(answer.size());
}
BENCHMARK(BM_ParseThreeRouteAnswer)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ServiceCarRouteAcrossTheCity(benchmark::State& state) {
  std::string error;
  const auto roads = RoadNetwork::load(std::string(VURN_SOURCE_DIR) + "/resources/map/data/v2/roadnet.json", error);
  if (!roads) {
    state.SkipWithError(error.c_str());
    return;
  }
  // From the north-east of town to the south-west, by position, as the app sends it.
  const auto request = ServiceRequest::parse(
      "/?qt=carnav&s=2&fm=1&mt=2&start=1$$$$13059499,3751470$$a&dest=1$$$$13044311,3738643$$b&cond=0");
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto answer = answerRouteSearch(*roads, *request, "carnav");
    benchmark::DoNotOptimize(answer);
    // The clock is read before the vector grows, so growth stays out of the samples.
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  state.counters["p50_ms"] = milliseconds[milliseconds.size() / 2];
  // With 200 sorted samples this is index 198, the second slowest, and the median above is index
  // 100.
  state.counters["p99_ms"] = milliseconds[std::min(milliseconds.size() - 1, milliseconds.size() * 99 / 100)];
}
// The fixed count keeps the percentiles' sample size constant and the vector non-empty.
BENCHMARK(BM_ServiceCarRouteAcrossTheCity)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
