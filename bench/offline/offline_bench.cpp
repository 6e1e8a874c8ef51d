// Offline city packages: download throughput of a 50 MB package from the package host on
// 127.0.0.1 with the Wi-Fi (one answer) and the cellular part sizes (MB/s and the process's CPU
// share), installing a 5 MB and a 50 MB package, and the rescan of a folder of 400 city files.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "offline/offline_map_data_manager.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "service/package_http_server.hpp"

namespace {

namespace fs = std::filesystem;

// Sums user and system time over the whole process, so the package host, which runs in this same
// process, is counted together with the downloader.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A package of one data file of `bytes` random bytes of a small alphabet (so that zip deflates
// them, as it does map data), zipped by the real zip.
void writePackage(const fs::path& folder, const std::string& spelling, int version, size_t bytes) {
  std::vector<uint8_t> data(bytes);
  // The fixed seed gives the same bytes, and so the same package, on each run.
  std::mt19937 random(7);
  // Values 0 to 23 carry about 4.6 bits of each 8, which is why deflate gets near 0.57: 84 MiB
  // becomes roughly 48, and 8 MiB roughly 4.6.
  for (auto& byte : data) byte = static_cast<uint8_t>(random() % 24);
  const uint8_t header[] = {'Z', 'G', 'V', 'P', static_cast<uint8_t>(version), 0, 0, 0};
  // The header replaces the first eight random bytes, so `bytes` must be at least 8.
  std::copy(std::begin(header), std::end(header), data.begin());
  const fs::path file = folder / (spelling + ".dat");
  // The stream is a temporary: it is flushed and closed at the end of this statement, before zip
  // reads the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // The cd keeps folder names out of the archive entry. The archive is named spelling plus
  // version, such as hefeishi3.zip, and BM_Install builds the same name again, so the two must
  // change together.
  const std::string command = "cd '" + folder.string() + "' && zip -X -q '" + spelling + std::to_string(version) +
                              ".zip' '" + spelling + ".dat' && rm '" + spelling + ".dat'";
  if (std::system(command.c_str()) != 0) std::abort();
}

// Everything the benchmarks share: packages, the package host and a manager's folders.
struct Fixture {
  // The order matters: the packages and catalogue must exist before the store loads them, the host
  // must be bound before its address is known, and the settings must point to that address before
  // the manager is used.
  Fixture() {
    root = fs::temp_directory_path() / ("vurn-offline-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "packages");
    for (const char* name : {"download", "data/v2", "user"}) fs::create_directories(root / name);
    // Deflated to about 0.6 of their size: packages of 50 MB and 5 MB.
    writePackage(root / "packages", "hefeishi", 3, 84u << 20);
    writePackage(root / "packages", "wuhushi", 2, 8u << 20);
    std::ofstream(root / "packages/catalogue.json")
        << R"({"version":1,"dirNew":"20130130m","packages":[{"id":5,"spelling":"hefeishi","ver":3},)"
        << R"({"id":7,"spelling":"wuhushi","ver":2}]})";
    std::string error;
    store = OfflinePackageStore::load((root / "packages").string(), error);
    host = std::make_unique<PackageHttpServer>(*store, PackageFaults{}, [](std::string_view) {});
    // Port 0 lets the system pick a free port; the address below is built from the port bind
    // returns.
    const int port = host->bind(0);
    host->start();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    // Server and mirror both name the local host, so a download stays on the loopback whichever of
    // the two is used.
    platform::Settings::shared().setOverrideForTesting("OfflinePackageServer", platform::Value(address));
    platform::Settings::shared().setOverrideForTesting("OfflinePackageMirrorServer", platform::Value(address));
    platform::UserDefaults::resetStandardForTesting();
    manager = std::make_unique<OfflineMapDataManager>(paths());
  }
  ~Fixture() {
    // Members are destroyed only after this body, so without the reset the manager would outlive
    // both the running host and its own folders.
    manager.reset();
    host->stop();
    fs::remove_all(root);
  }
  OfflineMapDataManager::Paths paths() const {
    return {(root / "download").string(), (root / "data/v2").string(), (root / "user").string()};
  }

  fs::path root;
  // Declared before the host, which is built from it, so that it is destroyed after the host.
  std::unique_ptr<OfflinePackageStore> store;
  std::unique_ptr<PackageHttpServer> host;
  std::unique_ptr<OfflineMapDataManager> manager;
};

// Built on the first call and kept until the program exits, so the slow zipping happens once and
// outside the timed loops. City states carry over from one benchmark to the next, which is why
// each sets those it needs before it starts.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

// The manager's side of one download, without installing: it only waits for the end.
class DownloadOnly : public OfflineDownloadDelegate {
 public:
  DownloadOnly(OfflineMapDataManager& manager, bool cellular) : manager_(manager), cellular_(cellular) {}
  std::string getServer(int32_t index) override { return manager_.getServer(index); }
  std::optional<std::string> getUpdateDate(const std::shared_ptr<CityData>& city) override {
    return manager_.getUpdateDate(city);
  }
  std::string getVersion(const std::shared_ptr<CityData>& city) override { return manager_.getVersion(city); }
  bool is3GNetworkState(const std::shared_ptr<CityData>&) override { return cellular_; }
  void onStartReceive(const std::shared_ptr<CityData>&) override {}
  void onReceiveData(const std::shared_ptr<CityData>&, platform::ByteView) override {}
  void onFinishedReceive(const OfflineFinishedSender&, int32_t) override { done = true; }
  void onReceiveError(const std::shared_ptr<CityData>&, const std::optional<platform::Error>&) override {
    // A failure sets `done` as well, so the wait in BM_Download50MB ends at once instead of
    // running to its timeout.
    done = failed = true;
  }
  bool done = false;
  bool failed = false;

 private:
  OfflineMapDataManager& manager_;
  bool cellular_;
};

// Each round resets the city, downloads the package on the main run loop and adds up its own wall
// and CPU time around just that part, so setup and cleanup stay out of MB/s and CPU%.
void BM_Download50MB(benchmark::State& state) {
  Fixture& f = fixture();
  const bool cellular = state.range(0) == 1;
  const auto city = f.manager->searchCityWithName("hefeishi");
  city->setVersion(3);
  double cpu = 0, wall = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    // Back to an untouched city; sizes left from the previous round would describe a finished
    // download.
    city->setCurState(OfflineCityStateNotDownloaded);
    city->setTotalSize(0);
    city->setDownloadedSize(0);
    // Declared before the downloader, which holds a plain pointer to it, so the delegate is
    // destroyed last.
    DownloadOnly delegate(*f.manager, cellular);
    auto downloader = OfflineMapDataDownloader::create(city, &delegate, f.paths().downloadDirectory);
    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    downloader->start();
    // Returns when the delegate is done or after 600 seconds; the check of `done` below turns a
    // timeout into an error.
    platform::RunLoop::main().runUntil([&] { return delegate.done; }, 600);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += cpuSeconds() - cpu0;
    if (delegate.failed || !delegate.done) {
      state.SkipWithError("the download failed");
      break;
    }
    bytes += city->totalSize();
    state.PauseTiming();
    downloader.reset();
    // With the partial file gone, the next round has nothing to resume from and must fetch every
    // byte.
    fs::remove(fs::path(f.paths().downloadDirectory) / "hefeishi.part");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  state.SetLabel(std::to_string(city->totalSize() >> 20) + " MiB package");
  state.counters["MB/s"] = static_cast<double>(bytes) / (1 << 20) / wall;
  // 100 stands for one core kept busy; work on several threads can push the figure higher.
  state.counters["CPU%"] = 100.0 * cpu / wall;
}
// Real time is used because the main thread's CPU time, the default, leaves out waiting and work
// on other threads.
BENCHMARK(BM_Download50MB)->Arg(0)->Arg(1)->ArgNames({"cellular"})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each round fakes a finished download: the city's sizes are set to the full package, its task is
// restored and the package is copied to the task's temporary file. Only unzipDownloadFile is
// timed.
void BM_Install(benchmark::State& state) {
  Fixture& f = fixture();
  const char* spelling = state.range(0) == 50 ? "hefeishi" : "wuhushi";
  const std::string package = (f.root / "packages" / (std::string(spelling) + (state.range(0) == 50 ? "3" : "2") + ".zip")).string();
  const auto city = f.manager->searchCityWithName(spelling);
  for (auto _ : state) {
    state.PauseTiming();
    city->setCurState(OfflineCityStatePaused);
    city->setTotalSize(static_cast<int32_t>(fs::file_size(package)));
    city->setDownloadedSize(city->totalSize());
    city->setDisplaySize(0);
    f.manager->restoreTask(city);
    // Takes the last task as the one just restored, so this relies on restoreTask adding to the
    // end of the list.
    const auto downloader = f.manager->downloadTasks().back();
    // A copy keeps the original package for later rounds, and overwriting copes with a file left
    // by an earlier one.
    fs::copy_file(package, downloader->tempLocalFile(), fs::copy_options::overwrite_existing);
    city->setCurState(OfflineCityStateDownloading);
    state.ResumeTiming();
    if (!f.manager->unzipDownloadFile(downloader)) {
      state.SkipWithError("the install failed");
      break;
    }
  }
}
BENCHMARK(BM_Install)->Arg(5)->Arg(50)->ArgNames({"package_MB"})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rescan400Files(benchmark::State& state) {
  Fixture& f = fixture();
  // Lies under the fixture's root and is removed with it. The library may call this function
  // several times; the files are then simply rewritten.
  const fs::path folder = f.root / "rescan";
  fs::create_directories(folder / "data/v2");
  fs::create_directories(folder / "download");
  fs::create_directories(folder / "user");
  size_t written = 0;
  for (const auto& province : f.manager->provinceList()) {
    for (const auto& city : province->cityList()) {
      // Every third file (0, 3, 6 and so on) gets 'N' as its fourth byte and the others 'P', so
      // the scan meets both kinds.
      const uint8_t header[] = {'Z', 'G', 'V', static_cast<uint8_t>(written % 3 ? 'P' : 'N'), 2, 0, 0, 0, 0, 0};
      std::ofstream(folder / "data/v2" / (city->spelling() + ".dat"), std::ios::binary)
          .write(reinterpret_cast<const char*>(header), sizeof header);
      ++written;
    }
  }
  // Tops the folder up to 400 with files named after no listed city; if the list already gave 400
  // or more, nothing is added.
  for (; written < 400; ++written) std::ofstream(folder / "data/v2" / ("cache" + std::to_string(written) + ".dat")) << "ZGVN";
  // A separate manager on these folders leaves the shared one's city states alone.
  OfflineMapDataManager manager({(folder / "download").string(), (folder / "data/v2").string(), (folder / "user").string()});
  for (auto _ : state) manager.synchronizeCitysStateFromIdxFiles();
}
BENCHMARK(BM_Rescan400Files)->Unit(benchmark::kMillisecond);

}  // namespace
