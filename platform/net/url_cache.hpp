#pragma once
// The shared response cache: GET answers kept on disk under the sandbox's Caches folder
// ("<Caches>/URLCache"), one file per URL, bounded in size. The least recently used answers are
// dropped when the folder would outgrow its capacity, and no single answer may take more than a
// twentieth of it.
//
// Stores are visible at once: the answer is held in memory until a background task has written
// its file (atomically, so a crash leaves the old entry or none). An unreadable or foreign file is
// treated as a miss and removed.
//
// A subclass may answer some requests itself (a file the application carries, under a fixed URL)
// by overriding cachedResponseForRequest and leave the rest to this cache; made the shared cache,
// it is asked before every request of the process that may be answered from a cache.
//
// Thread-safety: any thread, under the cache's own lock (an override must be as safe).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/net/url_request.hpp"
#include "platform/net/url_response.hpp"

namespace platform {

struct CachedURLResponse {
  URLResponse response;
  Data data;
  double requestTime = 0;   // wall time (seconds since 1970) when the request left
  double responseTime = 0;  // wall time when the answer's head arrived
  HTTPHeaders varyingRequestFields;  // the request's values of the fields named by Vary

  // Fresh at `now` by the answer's own freshness rules.
  bool isFresh(double now) const;
};

class URLCache {
 public:
  static constexpr uint64_t kDefaultDiskCapacity = 20 * 1024 * 1024;

  // The process-wide cache, made on first use in the sandbox's Caches folder.
  static std::shared_ptr<URLCache> sharedURLCache();
  // The folder of the process-wide cache ("<Caches>/URLCache").
  static std::filesystem::path defaultDirectory();
  // Replaces the process-wide cache (tests point it at a folder of their own); nullptr goes back
  // to the default on next use.
  static void setSharedURLCache(std::shared_ptr<URLCache> cache);

  URLCache(std::filesystem::path directory, uint64_t diskCapacity = kDefaultDiskCapacity);
  // Waits for pending writes.
  virtual ~URLCache();
  URLCache(const URLCache&) = delete;
  URLCache& operator=(const URLCache&) = delete;

  // The stored answer for a GET request, fresh or not; nothing for other methods.
  virtual std::optional<CachedURLResponse> cachedResponseForRequest(const URLRequest& request);
  void storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request);
  void removeCachedResponseForRequest(const URLRequest& request);
  void removeAllCachedResponses();

  uint64_t diskCapacity() const;
  void setDiskCapacity(uint64_t bytes);
  uint64_t currentDiskUsage();
  const std::filesystem::path& directory() const { return directory_; }

  // Blocks until every store so far is on disk.
  void waitForPendingWrites();

 private:
  struct IndexEntry {
    uint64_t size = 0;
    uint64_t lastUse = 0;  // a counter: higher is more recent
  };

  void loadIndexLocked();
  void scheduleWriterLocked();
  void writerLoop();
  void evictLocked();
  std::filesystem::path pathForKey(const std::string& key) const;

  const std::filesystem::path directory_;
  mutable std::mutex mutex_;
  std::condition_variable writesDone_;
  uint64_t diskCapacity_;
  bool indexLoaded_ = false;
  std::map<std::string, IndexEntry> index_;  // by file name
  std::map<std::string, std::optional<Data>> pending_;  // by file name: bytes to write, or removal
  bool writerRunning_ = false;
  uint64_t useCounter_ = 0;
};

}  // namespace platform
