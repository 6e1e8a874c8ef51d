/*
 * Passes download requests from a waiting list to a limited running list and then to a list of
 * finished ones, all under one mutex. The newest waiting request starts first, and a full waiting
 * list drops its oldest. Both add and finish end by filling free running slots, so the queue moves
 * on without a thread of its own.
 */
#include "map/engine/gl_map_download_queue.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "map/engine/geometry.hpp"

// Text that does not fit with its terminator is refused and leaves an empty URL, never a shortened
// one.
bool GLMapDownloadRequest::setURL(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  if (length == 0 || length >= kURLBytes) {
    url[0] = '\0';
    return false;
  }
  std::memcpy(url, text, length + 1);
  return true;
}

void GLMapDownloadQueue::setStartFunction(StartFunction start, void* context) {
  std::lock_guard lock(mutex_);
  start_ = start;
  startContext_ = context;
  // Requests added before there was a start function begin here; a null function holds them in the
  // waiting list.
  startLocked();
}

bool GLMapDownloadQueue::sameURL(const GLMapDownloadRequest& a, const GLMapDownloadRequest& b) {
  // The hash rules out most entries cheaply and the string comparison settles collisions, so both
  // requests need urlHash filled in.
  return a.urlHash == b.urlHash && std::strcmp(a.url, b.url) == 0;
}

bool GLMapDownloadQueue::containsURL(const std::vector<GLMapDownloadRequest>& list,
                                     const GLMapDownloadRequest& request) {
  return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return sameURL(entry, request); });
}

void GLMapDownloadQueue::append(std::vector<GLMapDownloadRequest>& list, const GLMapDownloadRequest& request) {
  if (list.size() == list.capacity()) list.reserve(std::max<size_t>(256, 2 * list.size()));
  list.push_back(request);
}

void GLMapDownloadQueue::add(GLMapDownloadRequest request) {
  // Bounds the strlen below, whatever the caller left in the array.
  request.url[GLMapDownloadRequest::kURLBytes - 1] = '\0';
  const size_t length = std::strlen(request.url);
  if (length == 0) return;
  request.urlHash = NameHash1(reinterpret_cast<const uint8_t*>(request.url), length);
  std::lock_guard lock(mutex_);
  // A URL on the finished list is refused as well, until newer ones push it out.
  if (containsURL(running_, request) || containsURL(waiting_, request) || containsURL(finished_, request)) return;
  if (waiting_.size() >= kMaxWaiting) waiting_.erase(waiting_.begin());
  append(waiting_, request);
  startLocked();
}

// The caller holds mutex_, and start_ runs under it.
void GLMapDownloadQueue::startLocked() {
  while (running_.size() < kMaxRunning && !waiting_.empty() && start_ != nullptr) {
    append(running_, waiting_.back());
    waiting_.pop_back();
    runningCount_ = running_.size();
    // The request is listed and counted before the call. The pointer leads into running_, so it is
    // good only until that list changes.
    start_(startContext_, running_.back().url);
  }
}

namespace {

// Null, empty and overlong URLs are turned away before the lock is taken; add stores no such URL.
std::optional<GLMapDownloadRequest> probeFor(const char* url) {
  GLMapDownloadRequest probe;
  if (url == nullptr || !probe.setURL(url)) return std::nullopt;
  probe.urlHash = NameHash1(reinterpret_cast<const uint8_t*>(probe.url), std::strlen(probe.url));
  return probe;
}

}  // namespace

std::vector<GLMapDownloadRequest>::const_iterator GLMapDownloadQueue::findRunningLocked(
    const GLMapDownloadRequest& probe) const {
  return std::find_if(running_.begin(), running_.end(), [&](const auto& e) { return sameURL(e, probe); });
}

bool GLMapDownloadQueue::findRunning(const char* url, GLMapDownloadRequest* out) const {
  const auto probe = probeFor(url);
  if (!probe) return false;
  std::lock_guard lock(mutex_);
  const auto found = findRunningLocked(*probe);
  if (found == running_.end()) return false;
  if (out) *out = *found;
  return true;
}

bool GLMapDownloadQueue::finish(const char* url, GLMapDownloadRequest* out) {
  const auto probe = probeFor(url);
  if (!probe) return false;
  std::lock_guard lock(mutex_);
  const auto found = findRunningLocked(*probe);
  if (found == running_.end()) return false;
  // Copied out and into finished_ before the erase, which invalidates the iterator. A second
  // finish for the same URL finds nothing and returns false.
  if (out) *out = *found;
  if (finished_.size() >= kMaxFinished) finished_.erase(finished_.begin());
  append(finished_, *found);
  running_.erase(found);
  runningCount_ = running_.size();
  startLocked();
  return true;
}

size_t GLMapDownloadQueue::waitingCount() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

// Counts the URLs still remembered, at most kMaxFinished, not all that ever finished.
size_t GLMapDownloadQueue::finishedCount() const {
  std::lock_guard lock(mutex_);
  return finished_.size();
}
