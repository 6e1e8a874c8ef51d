#pragma once
// The engine's bounded download queue: satellite tiles and map blocks wait here until a slot
// among the three running downloads is free. Three lists: running (at most 3), waiting (at most 6,
// the oldest dropped first, the newest started first) and finished (the last 12, so that a URL
// that just arrived or failed is not asked for again at once). A URL in any list is not added
// twice.
//
// Any thread: every list is changed under the queue's mutex. The start function is called with
// the mutex held, so it must only hand the URL on (the tile downloader enqueues an operation) and
// never call back into the queue.
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct GLMapDownloadRequest {
  static constexpr size_t kURLBytes = 260;
  enum Kind : int32_t { KindSatelliteTile = 1, KindMapBlock = 2 };

  int32_t kind = 0;
  // Satellite tile: level, x, y' (rows from the south), tile pixels. Map block: city index,
  // level, block number, 1 when the render that found it missing lacked data at the tile centre.
  int32_t values[4] = {};
  int32_t urlHash = 0;
  char url[kURLBytes] = {};

  // False when the URL does not fit (it is then left empty).
  bool setURL(const char* text);
};

class GLMapDownloadQueue {
 public:
  using StartFunction = void (*)(void* context, const char* url);
  static constexpr size_t kMaxRunning = 3;
  static constexpr size_t kMaxWaiting = 6;
  static constexpr size_t kMaxFinished = 12;

  void setStartFunction(StartFunction start, void* context);
  // Hashes the URL and queues the request unless the same URL is already known; then starts
  // what may start. A request without a URL is ignored.
  void add(GLMapDownloadRequest request);
  // Ends the running download of the URL: true, with the request copied to *out when given;
  // false (nothing changes) when no download of that URL is running.
  bool finish(const char* url, GLMapDownloadRequest* out);
  // The running download of the URL, left running: true with the request copied to *out.
  bool findRunning(const char* url, GLMapDownloadRequest* out) const;

  // Readable from any thread, also from within the start function.
  size_t runningCount() const { return runningCount_.load(); }
  size_t waitingCount() const;
  size_t finishedCount() const;

 private:
  void startLocked();
  // The running download of the probe's URL, or running_.end(); with mutex_ held.
  std::vector<GLMapDownloadRequest>::const_iterator findRunningLocked(const GLMapDownloadRequest& probe) const;
  static bool sameURL(const GLMapDownloadRequest& a, const GLMapDownloadRequest& b);
  static bool containsURL(const std::vector<GLMapDownloadRequest>& list, const GLMapDownloadRequest& request);
  // Grows a list as the engine's lists grow: to twice the count, at least 256 entries.
  static void append(std::vector<GLMapDownloadRequest>& list, const GLMapDownloadRequest& request);

  mutable std::mutex mutex_;
  StartFunction start_ = nullptr;
  void* startContext_ = nullptr;
  std::vector<GLMapDownloadRequest> running_;
  std::atomic<size_t> runningCount_{0};  // running_.size(), kept beside it
  std::vector<GLMapDownloadRequest> waiting_;
  std::vector<GLMapDownloadRequest> finished_;
};
