// One hundred GETs started at once on the main loop against a loopback server, timed from the
// first start to the last finish callback. Goal: all 100 delivered within 100 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/net/testing/http_test_server.hpp"
#include "platform/net/url_cache.hpp"
#include "platform/net/url_connection.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Counts into the caller's two integers, which must outlive each connection that holds such a
// delegate.
class CountingDelegate : public platform::URLConnectionDelegate {
 public:
  explicit CountingDelegate(int& finished, int& failed) : finished_(finished), failed_(failed) {}
  void connectionDidReceiveData(platform::URLConnection&, platform::ByteView data) override { bytes_ += data.size(); }
  void connectionDidFinishLoading(platform::URLConnection&) override { ++finished_; }
  void connectionDidFailWithError(platform::URLConnection&, const platform::Error&) override { ++failed_; }

 private:
  int& finished_;
  int& failed_;
  size_t bytes_ = 0;
};

// Each round starts `count` connections, then runs the main loop until every one has reported an
// end, good or bad.
void BM_HundredConcurrentLoopbackGets(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  testsupport::HTTPTestServer server;
  testsupport::HTTPTestResponse answer;
  answer.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
  answer.body = std::string(2048, 'j');
  server.route("/q", answer);
  testsupport::TemporaryFolder cacheFolder;
  // A cache in a temporary folder replaces the shared one for the run; the last line takes it out
  // again before the folder goes.
  platform::URLCache::setSharedURLCache(std::make_shared<platform::URLCache>(cacheFolder / "URLCache"));
  platform::RunLoop& loop = platform::RunLoop::main();

  for (auto _ : state) {
    // Declared before the connections, so the counters outlive the delegates that refer to them.
    int finished = 0, failed = 0;
    std::vector<std::shared_ptr<platform::URLConnection>> connections;
    connections.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // The number in the query makes each URL different, so no two loads ask for the same
      // address.
      platform::URLRequest request(server.url("/q?i=" + std::to_string(i)),
                                   platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 15);
      connections.push_back(
          platform::URLConnection::create(request, std::make_shared<CountingDelegate>(finished, failed)));
    }
    // Failures count towards the end too, so one bad load does not cost the full 10 seconds; after
    // a timeout the sum falls short and the next line reports it.
    loop.runUntil([&] { return finished + failed == count; }, 10.0);
    if (failed > 0 || finished != count) state.SkipWithError("some loads did not finish");
  }
  state.counters["loads"] = count;
  // Lets idle connections close, for up to 5 seconds, while the server still exists.
  loop.runUntil([] { return platform::URLConnection::closeIdleConnections(); }, 5.0);
  platform::URLCache::setSharedURLCache(nullptr);
}
BENCHMARK(BM_HundredConcurrentLoopbackGets)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
