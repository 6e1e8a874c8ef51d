// Reading place-search answers: a page of 100 places (the most one answer carries) as the sample
// city's service writes it, parsed into place records, and the same with each record's position
// and name read as the result overlay reads them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/nsdata_gzip.hpp"
#include "search/poi_search_parser.hpp"
#include "service/map_service.hpp"

namespace {

// The service's answer to "s" (more than a hundred places), one page of 100, inflated.
const std::string& hundredPlaces() {
  static const std::string text = [] {
    std::string error;
    auto service = MapService::load(std::string(VURN_SOURCE_DIR) + "/resources/map/", error);
    if (!service) return std::string();
    const ServiceAnswer answer = service->answer(
        "/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=100&pn=0&c=%E5%90%88%E8%82%A5%E5%B8%82&wd=s&rl=10"
        "&b=13040000,3755000,13065000,3735000&cpos=0,0&nf=1&nj=0",
        0);
    const auto inflated = inflateValue(answer.body);
    return inflated ? std::string(inflated->begin(), inflated->end()) : std::string();
  }();
  return text;
}

void BM_ParseHundredPlaces(benchmark::State& state) {
  const std::string& text = hundredPlaces();
  for (auto _ : state) {
    POISearchParser parser;
    if (parser.parseSearchResult(text) != 0 || parser.resultTable().size() != 100) {
      state.SkipWithError("the answer did not hold 100 places");
      return;
    }
    benchmark::DoNotOptimize(parser.resultTable().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseHundredPlacesAndReadThem(benchmark::State& state) {
  const std::string& text = hundredPlaces();
  for (auto _ : state) {
    POISearchParser parser;
    parser.parseSearchResult(text);
    int64_t sum = 0;
    for (const auto& place : parser.resultTable()) sum += place->coordinate().x + int64_t(place->name().size());
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_ParseHundredPlaces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseHundredPlacesAndReadThem)->Unit(benchmark::kMicrosecond);
