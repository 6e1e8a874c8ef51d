// vurnmap-service under load: 8 clients on keep-alive connections to the service on 127.0.0.1
// ask for block packets (every block of the sample city, in a fixed random order), traffic
// replies or place keyword searches; reported are requests per second and the median and 99th-percentile latency.
// Block packets are also asked by 1, 8 and 64 clients, and by 64 while 8 slow clients each send a
// header line every 200 ms and never finish their requests; and by 8 and 64 clients of a plain
// thread-per-connection server that answers the same bytes (BM_BlockPacketsPlainServer), the
// reference for the service's latency under many kept-alive connections.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/service/paced_clients.hpp"
#include "bench/service/plain_answer_server.hpp"
#include "bench/support/in_process_service.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/text.hpp"

namespace {

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 400;

using benchsupport::InProcessService;

InProcessService& server() { return benchsupport::sharedService(); }

std::vector<std::string> blockTargets(const MapService& service) {
  std::vector<std::string> targets;
  const MapConfig& config = service.data().config();
  for (size_t level = 0; level < config.levels.size(); ++level) {
    const CityEntry& city = config.cities.at(0);
    if (!cityHasLevel(city, config.levels[level])) continue;
    for (int64_t block = 0; block < cityGrid(city, config.levels[level]).blockCount(); ++block) {
      targets.push_back("/mobile_map?df=1&idx=0&lv=" + std::to_string(level) + "&bn=" + std::to_string(block));
    }
  }
  std::shuffle(targets.begin(), targets.end(), std::mt19937(18));
  return targets;
}

// Clients that open a request and send one more header line every 200 ms, never finishing it.
class SlowClients {
 public:
  SlowClients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        continue;
      }
      const std::string line = "GET /mobile_map?df=1&idx=0&lv=0&bn=0 HTTP/1.1\r\n";
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
      sockets_.push_back(fd);
    }
    if (!sockets_.empty()) dripping_ = std::thread([this] {
      while (!done_) {
        for (const int fd : sockets_) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  ~SlowClients() {
    done_ = true;
    if (dripping_.joinable()) dripping_.join();
    for (const int fd : sockets_) ::close(fd);
  }

 private:
  std::vector<int> sockets_;
  std::atomic<bool> done_{false};
  std::thread dripping_;
};

void reportLatencies(benchmark::State& state, std::vector<double>& latencies, double seconds, size_t failures) {
  if (latencies.empty()) {
    state.SkipWithError("no request was answered");
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto percentile = [&](double p) { return latencies[static_cast<size_t>(p * (latencies.size() - 1))]; };
  state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
  state.counters["p50_ms"] = percentile(0.50);
  state.counters["p99_ms"] = percentile(0.99);
  state.counters["max_ms"] = latencies.back();
  state.counters["failures"] = static_cast<double>(failures);
}

// Runs the clients over the targets, round robin, against the service (or the server on `port`),
// and reports the figures. Each client, a thread, asks as soon as it has its answer.
void runClients(benchmark::State& state, const std::vector<std::string>& targets, int clientCount = kClients,
                int requestsPerClient = kRequestsPerClient, int port = -1) {
  if (port < 0) port = server().port;
  if (port < 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  std::vector<double> latencies;
  double seconds = 0;
  size_t failures = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> perClient(clientCount);
    std::vector<size_t> failed(clientCount, 0);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < clientCount; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);  // as the app's HTTP library does
        for (int i = 0; i < requestsPerClient; ++i) {
          const std::string& target = targets[(static_cast<size_t>(c) * requestsPerClient + i) % targets.size()];
          const auto before = std::chrono::steady_clock::now();
          const auto answer = client.Get(target.c_str());
          perClient[c].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
          if (!answer || answer->status != 200) ++failed[c];
        }
      });
    }
    for (auto& client : clients) client.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    for (int c = 0; c < clientCount; ++c) {
      latencies.insert(latencies.end(), perClient[c].begin(), perClient[c].end());
      failures += failed[c];
    }
  }
  reportLatencies(state, latencies, seconds, failures);
}

void BM_BlockPackets(benchmark::State& state) { runClients(state, blockTargets(*server().service)); }

// Block packets by range(0) clients, 3,200 requests in all, while range(1) slow clients hold
// connections open.
void BM_BlockPacketsByConnections(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  SlowClients slow(server().port, static_cast<int>(state.range(1)));
  runClients(state, blockTargets(*server().service), clients, 3200 / clients);
}

// The service's block answers, head and body, by path, served by a plain server.
benchsupport::PlainAnswerServer& plainBlockServer() {
  static benchsupport::PlainAnswerServer plain([] {
    std::unordered_map<std::string, std::string> answers;
    httplib::Client client("127.0.0.1", server().port);
    client.set_keep_alive(true);
    for (const std::string& target : blockTargets(*server().service)) {
      const auto answer = client.Get(target.c_str());
      if (!answer || answer->status != 200) continue;
      answers[target] = "HTTP/1.1 200 OK\r\nContent-Type: " + answer->get_header_value("Content-Type") +
                        "\r\nContent-Length: " + std::to_string(answer->body.size()) + "\r\n\r\n" + answer->body;
    }
    return answers;
  }());
  return plain;
}

// Block packets by range(0) clients, 3,200 requests in all, from the plain server.
void BM_BlockPacketsPlainServer(benchmark::State& state) {
  if (server().port < 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  const int clients = static_cast<int>(state.range(0));
  runClients(state, blockTargets(*server().service), clients, 3200 / clients, plainBlockServer().port());
}

// The service or the plain server (range(2) = 1) under range(0) clients that each ask for a block
// packet every range(1) microseconds, 1,600 requests in all, the clients driven by one thread: the
// latency that many kept-alive connections cost while the load stays within what the server can
// serve. Clients that ask as fast as they are answered (above) saturate the two cores, where any
// server's latency grows with the number of clients (a fixed rate of answers shared among more
// clients waiting in turn), and 64 client threads add their own wake-ups to the tail.
void BM_BlockPacketsPaced(benchmark::State& state) {
  if (server().port < 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  const int clients = static_cast<int>(state.range(0));
  const int port = state.range(2) ? plainBlockServer().port() : server().port;
  const std::vector<std::string> targets = blockTargets(*server().service);
  std::vector<double> latencies;
  double seconds = 0;
  size_t failures = 0;
  for (auto _ : state) {
    benchsupport::PacedRun run =
        benchsupport::runPacedClients(port, targets, clients, 1600 / clients, std::chrono::microseconds(state.range(1)));
    state.SetIterationTime(run.seconds);
    seconds += run.seconds;
    failures += run.failures;
    latencies.insert(latencies.end(), run.latenciesMs.begin(), run.latenciesMs.end());
  }
  reportLatencies(state, latencies, seconds, failures);
}

void BM_TrafficFull(benchmark::State& state) {
  runClients(state, {"/?qt=rtt&s=2&fm=1&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=0&sv=1.0"});
}

void BM_TrafficPartial(benchmark::State& state) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::string stamp = TrafficModel::stampOf(TrafficModel::stepAt(now.count()) - 3);
  runClients(state, {"/?qt=rtt&s=2&fm=1&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=1&prev=" + stamp + "&sv=1.0"});
}

// Keyword searches in the sample city: every place's name, its initials and the category words,
// first pages and later ones, as the search bar sends them.
void BM_PlaceKeywordSearch(benchmark::State& state) {
  const PlaceSearchService* places = server().service->placeSearch();
  if (!places) {
    state.SkipWithError("the data have no places");
    return;
  }
  std::vector<std::string> targets;
  const auto add = [&](std::string_view keyword, int page) {
    targets.push_back("/?qt=mpoi&s=2&fm=1&enable_xp=1&rn=10&pn=" + std::to_string(page) +
                      "&c=%E5%90%88%E8%82%A5%E5%B8%82&wd=" + platform::escapeURLArgument(keyword) +
                      "&rl=10&b=13040000,3755000,13065000,3735000&cpos=13054436,3745303&nf=1&nj=0&pf=linux");
  };
  for (const CatalogPlace& place : places->catalog().places()) {
    add(place.name, 0);
    std::string initials;
    for (size_t i = 0; i < place.initials.size(); ++i) {
      const bool unitStart = i == 0 || place.initials[i - 1] == ' ';
      if (unitStart && place.initials[i] >= 'a' && place.initials[i] <= 'z') initials += place.initials[i];
    }
    add(initials, 0);
  }
  for (std::string_view word : {"银行", "美食", "s", "baohe", "停车场", "加油站"}) {
    for (int page = 0; page < 5; ++page) add(word, page);
  }
  std::shuffle(targets.begin(), targets.end(), std::mt19937(27));
  runClients(state, targets);
}

// Suggestions (qt=sg) as the search bar asks while the user types: the first one and two
// characters of every place's name and the first letters of its initials.
void BM_PlaceSuggestions(benchmark::State& state) {
  const PlaceSearchService* places = server().service->placeSearch();
  if (!places) {
    state.SkipWithError("the data have no places");
    return;
  }
  std::vector<std::string> targets;
  const auto add = [&](std::string_view typed) {
    targets.push_back("/?qt=sg&s=2&fm=0&tp=0&c=%E5%90%88%E8%82%A5%E5%B8%82&wd=" + platform::escapeURLArgument(typed) +
                      "&b=13040000,3755000,13065000,3735000&pf=linux");
  };
  for (const CatalogPlace& place : places->catalog().places()) {
    const std::u16string name = platform::toUTF16(place.name);
    for (size_t length : {size_t(1), size_t(2)}) {
      if (name.size() >= length) add(platform::fromUTF16(name.substr(0, length)));
    }
    std::string initials;
    for (size_t i = 0; i < place.initials.size() && initials.size() < 2; ++i) {
      const bool unitStart = i == 0 || place.initials[i - 1] == ' ';
      if (unitStart && place.initials[i] >= 'a' && place.initials[i] <= 'z') initials += place.initials[i];
    }
    add(initials);
  }
  std::shuffle(targets.begin(), targets.end(), std::mt19937(29));
  runClients(state, targets);
}

}  // namespace

BENCHMARK(BM_PlaceSuggestions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlaceKeywordSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BlockPackets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BlockPacketsByConnections)
    ->ArgNames({"clients", "slow"})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({64, 0})
    ->Args({64, 8})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_BlockPacketsPlainServer)
    ->ArgName("clients")
    ->Arg(8)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// The same total rate (8,000 a second) from 8 and from 64 clients, and 8 clients at the 64's own
// pace; from the service and from the plain server.
BENCHMARK(BM_BlockPacketsPaced)
    ->ArgNames({"clients", "pace_us", "plain"})
    ->ArgsProduct({{8}, {1000, 8000}, {0, 1}})
    ->ArgsProduct({{64}, {8000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_TrafficFull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TrafficPartial)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
