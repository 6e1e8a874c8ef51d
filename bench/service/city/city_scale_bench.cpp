// The service on the sample city and on ten copies of it side by side (built by the data builder
// with --copies when the benchmark starts; build_city_copies.sh): place searches by pinyin and by
// initials, with SQLite FTS5 over the same places answering the same questions in the same
// minute, and car routes across the city, each checked against a plain Dijkstra search.
//
// Search kinds, each for the keyword search (qt=mpoi, first page of 10) and the suggestions
// (qt=sg): a name's whole pinyin ("baohegongyuan"), its start ("baoh"), its whole initials
// ("bhgy") and their start ("bh"), for 400 places of the city in a fixed random order. Each of
// five passes times every query once, in process and one at a time; the figures are the medians
// of the passes' p50 and p99 (cpu_p99_ms: the thread's own processor time, which other programs
// on a loaded machine do not lengthen). The baseline is an in-memory FTS5 table of every place's reading
// and initials combinations, asked for the same page (ranked by distance from the map's centre,
// or for suggestions by name length and distance) with the total; it builds no JSON.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/chinese_to_pinyin.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "service/http_service.hpp"
#include "service/map_service.hpp"
#include "service/route_planner.hpp"
#include "tests/service/reference_route.hpp"

namespace {

constexpr int kCopies = 10;
constexpr int kPasses = 5;
constexpr size_t kQueriesPerKind = 400;
constexpr char kCity[] = "%E5%90%88%E8%82%A5%E5%B8%82";  // 合肥市
constexpr char kRect[] = "13040000,3755000,13065000,3735000";
constexpr int32_t kCentreX = (13040000 + 13065000) / 2, kCentreY = (3755000 + 3735000) / 2;

using Clock = std::chrono::steady_clock;

double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double millisecondsSince(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[size_t(p * double(values.size() - 1))];
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// The data root of a city of `copies` copies: the sample itself, or one built now.
std::string dataRootOf(int copies) {
  if (copies == 1) return std::string(VURN_SOURCE_DIR) + "/resources/map/";
  const std::string root = std::string(VURN_CITY_COPIES_ROOT) + "/x" + std::to_string(copies) + "/";
  std::filesystem::remove_all(root);
  const std::string command = "sh '" + std::string(VURN_SOURCE_DIR) +
                              "/tools/map_data_builder/sample_city/build_city_copies.sh' '" +
                              std::string(VURN_CITY_DATA_BUILDER) + "' '" + root + "' " + std::to_string(copies) +
                              " >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return root;
}

struct City {
  std::unique_ptr<MapService> service;
  std::string error;
};

City& cityOf(int copies) {
  static std::map<int, City> cities;
  auto found = cities.find(copies);
  if (found != cities.end()) return found->second;
  City& city = cities[copies];
  const std::string root = dataRootOf(copies);
  if (root.empty()) {
    city.error = "the data builder did not build the city";
  } else {
    city.service = MapService::load(root, city.error);
    if (city.service && !city.service->placeSearch()) city.error = "the city has no places";
  }
  return city;
}

// ------------------------------------------------------------------------------ search

enum class Kind { Pinyin, PinyinStart, Initials, InitialsStart };

std::string firstReadings(std::string_view pinyin) {
  std::string letters;
  size_t start = 0;
  while (start <= pinyin.size()) {
    size_t end = pinyin.find(' ', start);
    if (end == std::string_view::npos) end = pinyin.size();
    std::string_view unit = pinyin.substr(start, end - start);
    letters += unit.substr(0, unit.find('|'));
    start = end + 1;
  }
  return letters;
}

bool lettersOnly(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The keyword of one kind for a place; empty when its name does not read as letters.
std::string keywordOf(const CatalogPlace& place, Kind kind) {
  const std::string pinyin = firstReadings(place.pinyin);
  const std::string initials = firstReadings(place.initials);
  if (!lettersOnly(pinyin) || !lettersOnly(initials)) return {};
  switch (kind) {
    case Kind::Pinyin: return pinyin;
    case Kind::Initials: return initials;
    case Kind::InitialsStart: return initials.substr(0, 2);
    case Kind::PinyinStart: {
      // The first syllable and the first letter of the second.
      const size_t blank = place.pinyin.find(' ');
      const size_t first = blank == std::string::npos ? pinyin.size() : firstReadings(place.pinyin.substr(0, blank)).size();
      return pinyin.substr(0, std::min(pinyin.size(), first + 1));
    }
  }
  return {};
}

std::vector<std::string> keywordsOf(const PlaceCatalog& catalog, Kind kind) {
  std::vector<std::string> keywords;
  for (const CatalogPlace& place : catalog.places()) {
    if (std::string keyword = keywordOf(place, kind); !keyword.empty()) keywords.push_back(std::move(keyword));
  }
  std::shuffle(keywords.begin(), keywords.end(), std::mt19937(46));
  if (keywords.size() > kQueriesPerKind) keywords.resize(kQueriesPerKind);
  return keywords;
}

std::string searchTarget(std::string_view keyword, bool suggestion) {
  const std::string wd = platform::escapeURLArgument(keyword);
  if (suggestion) return "/?qt=sg&s=2&fm=0&tp=0&c=" + std::string(kCity) + "&wd=" + wd + "&b=" + kRect + "&pf=linux";
  return "/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=0&c=" + std::string(kCity) + "&wd=" + wd + "&rl=10&b=" + kRect +
         "&cpos=13054436,3745303&nf=1&nj=0&pf=linux";
}

// The places in an in-memory FTS5 table: every combination of readings and of initials as a
// token, beside a plain table of positions and name lengths.
class FtsBaseline {
 public:
  explicit FtsBaseline(const PlaceCatalog& catalog) {
    sqlite3_open(":memory:", &db_);
    exec("CREATE VIRTUAL TABLE place_text USING fts5(readings, initials)");
    exec("CREATE TABLE place_point(id INTEGER PRIMARY KEY, x INTEGER, y INTEGER, name_length INTEGER)");
    exec("BEGIN");
    sqlite3_stmt* text = prepare("INSERT INTO place_text(rowid, readings, initials) VALUES(?, ?, ?)");
    sqlite3_stmt* point = prepare("INSERT INTO place_point(id, x, y, name_length) VALUES(?, ?, ?, ?)");
    const auto joined = [](std::string_view pinyin) {
      std::string all;
      for (const std::string& combination : ChineseToPinyin::permutationOfPolyphone(pinyin, 64)) all += combination + " ";
      return all;
    };
    int64_t id = 1;
    for (const CatalogPlace& place : catalog.places()) {
      const std::string readings = joined(place.pinyin), initials = joined(place.initials);
      sqlite3_bind_int64(text, 1, id);
      sqlite3_bind_text(text, 2, readings.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(text, 3, initials.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(text);
      sqlite3_reset(text);
      sqlite3_bind_int64(point, 1, id);
      sqlite3_bind_int64(point, 2, place.point.x);
      sqlite3_bind_int64(point, 3, place.point.y);
      sqlite3_bind_int64(point, 4, int64_t(place.name.size()));
      sqlite3_step(point);
      sqlite3_reset(point);
      ++id;
    }
    sqlite3_finalize(text);
    sqlite3_finalize(point);
    exec("COMMIT");
    const char* from = " FROM place_text JOIN place_point p ON p.id = place_text.rowid WHERE place_text MATCH ?1 ";
    const char* distance = "(p.x - ?2) * (p.x - ?2) + (p.y - ?3) * (p.y - ?3)";
    page_ = prepare((std::string("SELECT p.id, count(*) OVER ()") + from + "ORDER BY " + distance + " LIMIT 10").c_str());
    suggestions_ = prepare((std::string("SELECT p.id") + from + "ORDER BY p.name_length, " + distance + " LIMIT 10").c_str());
  }
  ~FtsBaseline() {
    sqlite3_finalize(page_);
    sqlite3_finalize(suggestions_);
    sqlite3_close(db_);
  }
  FtsBaseline(const FtsBaseline&) = delete;
  FtsBaseline& operator=(const FtsBaseline&) = delete;

  // The first page's rows (and the total, for a page).
  int64_t ask(std::string_view keyword, bool suggestion) {
    sqlite3_stmt* statement = suggestion ? suggestions_ : page_;
    const std::string match = "{readings initials} : " + std::string(keyword) + "*";
    sqlite3_bind_text(statement, 1, match.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, kCentreX);
    sqlite3_bind_int64(statement, 3, kCentreY);
    int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) rows += sqlite3_column_int64(statement, 0) > 0;
    sqlite3_reset(statement);
    return rows;
  }

 private:
  void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    return statement;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* page_ = nullptr;
  sqlite3_stmt* suggestions_ = nullptr;
};

void BM_CitySearch(benchmark::State& state) {
  const int copies = int(state.range(0));
  const auto kind = Kind(state.range(1));
  const bool suggestion = state.range(2) != 0;
  City& city = cityOf(copies);
  if (!city.service) {
    state.SkipWithError(city.error.c_str());
    return;
  }
  const PlaceCatalog& catalog = city.service->placeSearch()->catalog();
  const std::vector<std::string> keywords = keywordsOf(catalog, kind);
  std::vector<std::string> targets;
  for (const std::string& keyword : keywords) targets.push_back(searchTarget(keyword, suggestion));
  FtsBaseline baseline(catalog);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::vector<double> p50, p99, cpuP99, ftsP50, ftsP99;
  size_t failures = 0, empty = 0;
  for (auto _ : state) {
    std::vector<double> service, cpu, fts;
    const auto started = Clock::now();
    for (size_t i = 0; i < targets.size(); ++i) {
      const double cpuBefore = threadMilliseconds();
      const auto before = Clock::now();
      const ServiceAnswer answer = city.service->answer(targets[i], now);
      service.push_back(millisecondsSince(before));
      cpu.push_back(threadMilliseconds() - cpuBefore);
      failures += answer.status != 200;
      const auto ftsBefore = Clock::now();
      empty += baseline.ask(keywords[i], suggestion) == 0;
      fts.push_back(millisecondsSince(ftsBefore));
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    p50.push_back(percentile(service, 0.5));
    p99.push_back(percentile(service, 0.99));
    cpuP99.push_back(percentile(cpu, 0.99));
    ftsP50.push_back(percentile(fts, 0.5));
    ftsP99.push_back(percentile(fts, 0.99));
  }
  state.counters["places"] = double(catalog.places().size());
  state.counters["queries"] = double(targets.size());
  state.counters["p50_ms"] = median(p50);
  state.counters["p99_ms"] = median(p99);
  state.counters["cpu_p99_ms"] = median(cpuP99);
  state.counters["fts5_p50_ms"] = median(ftsP50);
  state.counters["fts5_p99_ms"] = median(ftsP99);
  state.counters["p99_vs_fts5"] = median(p99) / std::max(1e-9, median(ftsP99));
  state.counters["failures"] = double(failures);
  state.counters["fts5_empty"] = double(empty);  // every keyword is some place's, so 0
}

// The same queries of every kind over HTTP from 8 clients on keep-alive connections, as the
// app's search bar reaches the running service.
void BM_CitySearchOverHttp(benchmark::State& state) {
  const int copies = int(state.range(0));
  const bool suggestion = state.range(1) != 0;
  City& city = cityOf(copies);
  if (!city.service) {
    state.SkipWithError(city.error.c_str());
    return;
  }
  std::vector<std::string> targets;
  for (Kind kind : {Kind::Pinyin, Kind::PinyinStart, Kind::Initials, Kind::InitialsStart}) {
    for (const std::string& keyword : keywordsOf(city.service->placeSearch()->catalog(), kind)) {
      targets.push_back(searchTarget(keyword, suggestion));
    }
  }
  std::shuffle(targets.begin(), targets.end(), std::mt19937(47));
  HttpService http(*city.service, [](std::string_view) {});
  const int port = http.bind(0);
  std::thread serving([&] { http.serve(); });
  constexpr int kClients = 8;
  const size_t perClient = std::min<size_t>(500, targets.size() / kClients);
  std::vector<double> p50, p99;
  size_t failures = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(kClients);
    std::vector<size_t> failed(kClients, 0);
    const auto started = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        for (size_t i = 0; i < perClient; ++i) {
          const auto before = Clock::now();
          const auto answer = client.Get(targets[size_t(c) * perClient + i].c_str());
          latencies[size_t(c)].push_back(millisecondsSince(before));
          if (!answer || answer->status != 200) ++failed[size_t(c)];
        }
      });
    }
    for (auto& client : clients) client.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    std::vector<double> all;
    for (int c = 0; c < kClients; ++c) {
      all.insert(all.end(), latencies[size_t(c)].begin(), latencies[size_t(c)].end());
      failures += failed[size_t(c)];
    }
    p50.push_back(percentile(all, 0.5));
    p99.push_back(percentile(all, 0.99));
  }
  http.stop();
  serving.join();
  state.counters["places"] = double(city.service->placeSearch()->catalog().places().size());
  state.counters["p50_ms"] = median(p50);
  state.counters["p99_ms"] = median(p99);
  state.counters["failures"] = double(failures);
}

// ------------------------------------------------------------------------------ routes

struct RouteCase {
  ServerPoint start, dest;
  int fromNode = 0, toNode = 0;
};

// Pairs of car-usable junctions anywhere in the city, in a fixed random order.
std::vector<RouteCase> routeCases(const RoadNetwork& roads, size_t count) {
  std::mt19937 random(48);
  std::uniform_int_distribution<size_t> pick(0, roads.nodeCount() - 1);
  std::vector<RouteCase> cases;
  while (cases.size() < count) {
    const ServerPoint a = roads.node(int(pick(random))), b = roads.node(int(pick(random)));
    const auto from = roads.nearestNode(a, true), to = roads.nearestNode(b, true);
    if (!from || !to || *from == *to) continue;
    cases.push_back({a, b, *from, *to});
  }
  return cases;
}

std::string routeTarget(const RouteCase& c, bool alternatives, bool shortest) {
  return "/?qt=carnav&s=2&fm=1" + std::string(alternatives ? "&mt=2" : "") + "&start=1$$$$" + std::to_string(c.start.x) +
         "," + std::to_string(c.start.y) + "$$a&dest=1$$$$" + std::to_string(c.dest.x) + "," + std::to_string(c.dest.y) +
         "$$b&cond=" + (shortest ? "2" : "0");
}

// range(0) copies; range(1) 0: the planner alone, 1: the car answer with its alternatives (qt=carnav
// with mt=2), 2: the navigation answer (qt=carnav without mt). Every pair's planned cost is
// checked against a plain Dijkstra search, fastest and shortest.
void BM_CityCarRoutes(benchmark::State& state) {
  const int copies = int(state.range(0));
  const int what = int(state.range(1));
  City& city = cityOf(copies);
  if (!city.service || !city.service->roads()) {
    state.SkipWithError(city.service ? "the city has no roads" : city.error.c_str());
    return;
  }
  const RoadNetwork& roads = *city.service->roads();
  const std::vector<RouteCase> cases = routeCases(roads, 200);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::vector<double> p50, p99, cpuP99;
  size_t failures = 0;
  for (auto _ : state) {
    std::vector<double> times, cpu;
    const auto started = Clock::now();
    for (size_t i = 0; i < cases.size(); ++i) {
      const bool shortest = i % 4 == 3;
      const double cpuBefore = threadMilliseconds();
      const auto before = Clock::now();
      if (what == 0) {
        RoutePreferences preferences;
        preferences.shortestDistance = shortest;
        auto route = planRoute(roads, cases[i].fromNode, cases[i].toNode, TravelMode::Car, preferences);
        benchmark::DoNotOptimize(route);
      } else {
        const ServiceAnswer answer = city.service->answer(routeTarget(cases[i], what == 1, shortest), now);
        failures += answer.status != 200;
      }
      times.push_back(millisecondsSince(before));
      cpu.push_back(threadMilliseconds() - cpuBefore);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    p50.push_back(percentile(times, 0.5));
    p99.push_back(percentile(times, 0.99));
    cpuP99.push_back(percentile(cpu, 0.99));
  }
  // Outside the timing: the planner's cost against the optimum for every pair.
  size_t checked = 0, notOptimal = 0;
  if (what == 0) {
    for (size_t i = 0; i < cases.size(); ++i) {
      RoutePreferences preferences;
      preferences.shortestDistance = i % 4 == 3;
      const auto route = planRoute(roads, cases[i].fromNode, cases[i].toNode, TravelMode::Car, preferences);
      const auto optimum = testsupport::referenceRouteCost(roads, cases[i].fromNode, cases[i].toNode, TravelMode::Car, preferences);
      ++checked;
      if (bool(route) != bool(optimum)) {
        ++notOptimal;
      } else if (route) {
        const double cost = testsupport::plannedRouteCost(roads, *route, TravelMode::Car, preferences);
        notOptimal += std::abs(cost - *optimum) > 1e-9 * std::max(1.0, *optimum);
      }
    }
  }
  state.counters["links"] = double(roads.links().size());
  state.counters["p50_ms"] = median(p50);
  state.counters["p99_ms"] = median(p99);
  state.counters["cpu_p99_ms"] = median(cpuP99);
  state.counters["failures"] = double(failures);
  if (what == 0) {
    state.counters["checked"] = double(checked);
    state.counters["not_optimal"] = double(notOptimal);
  }
}

}  // namespace

BENCHMARK(BM_CitySearch)
    ->ArgNames({"copies", "kind", "sg"})
    ->ArgsProduct({{1, kCopies}, {0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPasses);
BENCHMARK(BM_CitySearchOverHttp)
    ->ArgNames({"copies", "sg"})
    ->ArgsProduct({{1, kCopies}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPasses);
BENCHMARK(BM_CityCarRoutes)
    ->ArgNames({"copies", "answer"})
    ->ArgsProduct({{1, kCopies}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPasses);
