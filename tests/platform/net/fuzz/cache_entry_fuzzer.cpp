// Arbitrary bytes as the file of a stored answer, read through the response cache as an answer
// for its URL would be. An unreadable file is a miss and is removed; a readable one is stored
// again and reads back the same. The cache folder lives for the run and is removed at its end.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/net/url_cache.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kURL = "http://127.0.0.1/cached/entry";

class CacheFolder {
 public:
  CacheFolder() {
    // Every input is written and synced to disk twice: in memory, that costs little.
    std::error_code ignored;
    const fs::path base = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "cache-entry-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    // The file name the cache gives the URL: found by storing one answer.
    platform::URLCache cache(path_);
    cache.storeCachedResponse({platform::URLResponse(kURL, 200, {}), platform::Data{'x'}, 1, 2, {}},
                              platform::URLRequest(kURL));
    cache.waitForPendingWrites();
    for (const auto& entry : fs::directory_iterator(path_)) entryFile_ = entry.path();
    if (entryFile_.empty()) std::abort();
  }
  ~CacheFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  const fs::path& entryFile() const { return entryFile_; }

 private:
  fs::path path_;
  fs::path entryFile_;
};

const CacheFolder& folder() {
  static const CacheFolder folder;
  return folder;
}

bool sameEntry(const platform::CachedURLResponse& a, const platform::CachedURLResponse& b) {
  return a.response.url() == b.response.url() && a.response.statusCode() == b.response.statusCode() &&
         a.response.allHeaderFields() == b.response.allHeaderFields() && a.data == b.data &&
         a.requestTime == b.requestTime && a.responseTime == b.responseTime;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Unreadable entries are the point here: a warning for each would drown the fuzzer's output.
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CacheFolder& place = folder();
  if (!platform::writeFileAtomically(place.entryFile(), platform::ByteView(data, size)).ok()) std::abort();
  const platform::URLRequest request(kURL);
  std::optional<platform::CachedURLResponse> read;
  {
    platform::URLCache cache(place.path());
    read = cache.cachedResponseForRequest(request);
    if (read) {
      (void)read->isFresh(1700000000);
      cache.storeCachedResponse(*read, request);
    }
  }
  if (!read) return 0;
  // Stored again, the request fields named by Vary are taken afresh from the request, so only
  // the answer itself is compared.
  platform::URLCache again(place.path());
  const auto reread = again.cachedResponseForRequest(request);
  if (!reread || !sameEntry(*read, *reread)) std::abort();
  return 0;
}
