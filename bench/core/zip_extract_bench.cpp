// Extraction of a city-sized package (about 50 MB of archive) with GVZipFile, beside `unzip -o`
// on the same archive when unzip is installed. The archive is generated at start into a
// temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/gv_zip_file.hpp"
#include "zip_builder.hpp"

namespace fs = std::filesystem;

namespace {

constexpr size_t kArchiveBytes = size_t(50) << 20;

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
    for (uint32_t index = 0; archived < kArchiveBytes; ++index) {
      const size_t size = index == 0 ? 512 * 1024 : (4u << 20) + index * 4096;
      core_test::ZipEntrySpec entry;
      entry.name = "data/v2/city" + std::to_string(index) + ".dat";
      entry.contents = cityLikeBytes(size, index + 1);
      entry.rawData = core_test::rawDeflate(entry.contents);
      archived += entry.rawData->size();
      entries.push_back(std::move(entry));
    }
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

}  // namespace
