// Extraction of a city-sized package (357 entries, about 50 MB of archive) with GVZipFile, beside
// `unzip -o` on the same archive when unzip is installed, on the disk of the temporary folder
// (TMPDIR: it must be a real disk, ext4 here, not a tmpfs, for the syncs to cost what they do).
// The archive is generated at start and removed at exit. BM_ExtractBesideUnzip runs both in turn
// and gives the ratio of the times (goal: 0.5 or less) and the extraction's peak resident memory
// (goal: 16 MiB or less).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/gv_zip_file.hpp"
#include "zip_builder.hpp"

namespace fs = std::filesystem;

namespace {

constexpr size_t kArchiveBytes = size_t(50) << 20;
constexpr uint32_t kEntries = 357;

// Bytes with the rough make-up of city data: runs of structure broken by noise, deflating to
// about half their size.
std::vector<uint8_t> cityLikeBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    const bool noise = (state >> 28) < 3;
    bytes[i] = noise ? uint8_t(state >> 16) : uint8_t((i >> 3) * 7 + (i & 7));
  }
  return bytes;
}

struct Package {
  fs::path folder;
  fs::path archive;
  size_t archiveBytes = 0;
  Package() {
    std::string pattern = (fs::temp_directory_path() / "core-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    archive = folder / "city.zip";
    std::vector<core_test::ZipEntrySpec> entries;
    size_t archived = 0;
    // Entries of a few kilobytes to a few hundred, about 50 MB deflated in all.
    for (uint32_t index = 0; index < kEntries; ++index) {
      const size_t size = 8192 + size_t(index % 37) * 14000 + size_t(index) * 180;
      core_test::ZipEntrySpec entry;
      entry.name = "data/v2/city" + std::to_string(index) + ".dat";
      entry.contents = cityLikeBytes(size, index + 1);
      entry.rawData = core_test::rawDeflate(entry.contents);
      archived += entry.rawData->size();
      entries.push_back(std::move(entry));
    }
    (void)archived;
    const std::vector<uint8_t> bytes = core_test::buildZip(entries);
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  std::streamsize(bytes.size()));
    archiveBytes = bytes.size();
    fs::create_directories(folder / "ours");
    fs::create_directories(folder / "unzip");
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Package& package() {
  static Package instance;
  return instance;
}

// A size line of /proc/self/status in MiB: "VmRSS:" now, "VmHWM:" the largest since the last reset.
double residentMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
  }
  return 0;
}
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string fileSystemOf(const fs::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return "unknown";
  if (info.f_type == 0xEF53) return "ext4";
  if (info.f_type == 0x01021994) return "tmpfs (syncs cost nothing here)";
  return "other";
}

void BM_GVZipFileExtract(benchmark::State& state) {
  Package& city = package();
  for (auto _ : state) {
    GVZipFile zip(city.archive.string());
    if (!zip.extract((city.folder / "ours").string())) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(city.archiveBytes));
  state.counters["archive_MB"] = double(city.archiveBytes) / (1 << 20);
}
BENCHMARK(BM_GVZipFileExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_UnzipCommand(benchmark::State& state) {
  Package& city = package();
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
    state.SkipWithError("unzip is not installed");
    return;
  }
  const std::string command = "unzip -o -q -j '" + city.archive.string() + "' -d '" +
                              (city.folder / "unzip").string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(city.archiveBytes));
}
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Both in turn, extraction for extraction, so that the machine's load and the disk's state fall
// on both alike; the ratio is GVZipFile's time over unzip's.
void BM_ExtractBesideUnzip(benchmark::State& state) {
  Package& city = package();
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
    state.SkipWithError("unzip is not installed");
    return;
  }
  const std::string command = "unzip -o -q -j '" + city.archive.string() + "' -d '" +
                              (city.folder / "unzip").string() + "'";
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0, unzipSeconds = 0, peak = 0;
  for (auto _ : state) {
    // Each starts with no data of the other still waiting to be written (untimed).
    ::sync();
    resetPeakResident();
    const double before = residentMiB("VmRSS:");
    const auto start = Clock::now();
    GVZipFile zip(city.archive.string());
    if (!zip.extract((city.folder / "ours").string())) state.SkipWithError("extraction failed");
    const auto middle = Clock::now();
    peak = std::max(peak, residentMiB("VmHWM:") - before);
    ::sync();
    const auto unzipStart = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    const auto end = Clock::now();
    oursSeconds += std::chrono::duration<double>(middle - start).count();
    unzipSeconds += std::chrono::duration<double>(end - unzipStart).count();
  }
  const double runs = double(state.iterations());
  state.counters["ours_ms"] = oursSeconds / runs * 1000;
  state.counters["unzip_ms"] = unzipSeconds / runs * 1000;
  state.counters["ratio"] = oursSeconds / unzipSeconds;
  state.counters["peak_MiB"] = peak;  // resident memory the extraction added at its peak
  state.counters["entries"] = kEntries;
  state.SetLabel(fileSystemOf(city.folder));
}
BENCHMARK(BM_ExtractBesideUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
