/*
 * Keeps GET answers as files named by a hash of the URL, with an in-memory index of sizes and
 * recency. Stores, removals and evictions change index_ and pending_ under the lock; one
 * background writer then brings the folder into line, so callers do not wait for a disk write.
 * Lookups ask pending_ first, then the index, and read the file outside the lock. The index is
 * filled from the folder once, before its first use, so each method that needs it calls
 * loadIndexLocked while holding the mutex.
 */
#include "platform/net/url_cache.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/net/http_caching_rules.hpp"

namespace platform {

namespace {

// Ends with its own newline, so the JSON line starts right behind it. A file that begins otherwise
// is rejected by decodeEntry, so a change of layout needs a new text here.
constexpr std::string_view kMagic = "VURNURLCACHE1\n";
constexpr std::string_view kFileSuffix = ".cache";

// Gives a fixed-length name of 16 hex digits plus the suffix, whatever the URL's length or
// characters. Two URLs can share a hash, which is why the entry also carries its URL for the
// lookup to compare.
std::string fileNameForKey(std::string_view key) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(name) + std::string(kFileSuffix);
}

// A list of name and value pairs rather than a dictionary, which keeps the order of the fields and
// any repeated name.
Value headersToValue(const HTTPHeaders& headers) {
  Value list = Value::array();
  for (const auto& [name, value] : headers.fields()) list.push(Value::array({name, value}));
  return list;
}

HTTPHeaders headersFromValue(const Value& list) {
  HTTPHeaders headers;
  for (const Value& field : list.asArray()) headers.add(field[size_t{0}].asString(), field[size_t{1}].asString());
  return headers;
}

// Layout: the magic line, one line of JSON, then the raw body up to the end of the file. If the
// JSON cannot be written, "{}" takes its place; it has no "url", so decodeEntry refuses the entry
// and it counts as a miss.
Data encodeEntry(const std::string& url, const CachedURLResponse& cached) {
  Value meta = Value::dictionary({
      {"url", url},
      {"status", static_cast<int64_t>(cached.response.statusCode())},
      {"responseURL", cached.response.url()},
      {"headers", headersToValue(cached.response.allHeaderFields())},
      {"vary", headersToValue(cached.varyingRequestFields)},
      {"requestTime", cached.requestTime},
      {"responseTime", cached.responseTime},
  });
  std::string head = std::string(kMagic) + writeJSON(meta).valueOr("{}") + "\n";
  Data bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), cached.data.begin(), cached.data.end());
  return bytes;
}

std::optional<std::pair<std::string, CachedURLResponse>> decodeEntry(ByteView bytes) {
  std::string_view text = stringView(bytes);
  if (text.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  // The first newline after the magic ends the JSON, so the JSON must stay on one line; the body
  // may hold newlines freely. With the 14-byte magic and 200 bytes of JSON, lineEnd is 214 and the
  // body starts at 215.
  size_t lineEnd = text.find('\n', kMagic.size());
  if (lineEnd == std::string_view::npos) return std::nullopt;
  auto meta = parseJSON(text.substr(kMagic.size(), lineEnd - kMagic.size()));
  if (!meta || !meta->isDictionary() || !(*meta)["url"].isString()) return std::nullopt;
  const Value& m = *meta;
  CachedURLResponse cached;
  cached.response = URLResponse(m["responseURL"].asString(), static_cast<int>(m["status"].asInt()), headersFromValue(m["headers"]));
  cached.varyingRequestFields = headersFromValue(m["vary"]);
  cached.requestTime = m["requestTime"].asDouble();
  cached.responseTime = m["responseTime"].asDouble();
  cached.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(lineEnd + 1), bytes.end());
  return std::make_pair(m["url"].asString(), std::move(cached));
}

// The request's values of the fields that the answer's Vary names.
HTTPHeaders varyingFields(const URLRequest& request, const URLResponse& response) {
  HTTPHeaders fields;
  auto vary = response.valueForHTTPHeaderField("Vary");
  if (!vary) return fields;
  // Splits at commas and trims spaces: "Accept, Accept-Language" gives "Accept" and
  // "Accept-Language".
  std::string_view rest = *vary;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A field the request lacks is recorded as an empty value, so that a later request must lack
    // it too, or send it empty, to match.
    if (!name.empty()) fields.set(name, request.valueForHTTPHeaderField(name).value_or(""));
  }
  return fields;
}

struct SharedCacheSlot {
  std::mutex mutex;
  std::shared_ptr<URLCache> cache;
};

SharedCacheSlot& sharedSlot() {
  static NeverDestroyed<SharedCacheSlot> slot;
  return *slot;
}

}  // namespace

bool CachedURLResponse::isFresh(double now) const {
  // Strictly greater: a lifetime of 60 seconds with an age of exactly 60 is already stale.
  return freshnessLifetime(response) > currentAge(response, requestTime, responseTime, now);
}

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
  SharedCacheSlot& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  // Making the cache does not touch its folder; the scan waits for the first call that needs the
  // index. Callers get shared ownership, so a cache that is replaced later lives on until they let
  // go.
  if (!slot.cache) slot.cache = std::make_shared<URLCache>(defaultDirectory());
  return slot.cache;
}

std::filesystem::path URLCache::defaultDirectory() { return Sandbox::cachesDirectory() / "URLCache"; }

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
  SharedCacheSlot& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  slot.cache = std::move(cache);
}

URLCache::URLCache(std::filesystem::path directory, uint64_t diskCapacity)
    : directory_(std::move(directory)), diskCapacity_(diskCapacity) {}

// The writer task holds a bare `this`, so the object must outlast it.
URLCache::~URLCache() { waitForPendingWrites(); }

std::filesystem::path URLCache::pathForKey(const std::string& key) const { return directory_ / fileNameForKey(key); }

void URLCache::loadIndexLocked() {
  if (indexLoaded_) return;
  indexLoaded_ = true;
  std::error_code error;
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
  // A folder that does not exist yet sets `error` and yields no items, leaving the index empty.
  for (const auto& item : std::filesystem::directory_iterator(directory_, error)) {
    const std::string name = item.path().filename().string();
    if (name.size() <= kFileSuffix.size() || name.substr(name.size() - kFileSuffix.size()) != kFileSuffix) continue;
    std::error_code ignored;
    auto size = item.file_size(ignored);
    if (ignored) continue;
    found.emplace_back(item.last_write_time(ignored), name);
    index_[name].size = size;
  }
  // Modification times stand in for the use order of earlier runs: files written at times 10 and
  // 20 get lastUse 1 and 2, so the older one is evicted first. Equal times fall back to the name.
  // Later uses count on from there.
  std::sort(found.begin(), found.end());
  for (const auto& [time, name] : found) index_[name].lastUse = ++useCounter_;
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const URLRequest& request) {
  if (request.effectiveMethod() != "GET") return std::nullopt;
  const std::string name = fileNameForKey(request.url());
  Data bytes;
  {
    std::lock_guard lock(mutex_);
    loadIndexLocked();
    // A pending change is newer than the file. An empty optional is a removal, hence a miss even
    // while the file still exists.
    auto pending = pending_.find(name);
    if (pending != pending_.end()) {
      if (!pending->second) return std::nullopt;
      bytes = *pending->second;
    } else if (index_.count(name) == 0) {
      return std::nullopt;
    }
  }
  // Encoded entries start with the magic and so are not empty; empty bytes here mean that nothing
  // was pending and the file must be read. The lock is released by now, so the file may vanish
  // first, which is a plain miss.
  if (bytes.empty()) {
    auto read = readFile(directory_ / name);
    if (!read) return std::nullopt;
    bytes = std::move(*read);
  }
  auto decoded = decodeEntry(bytes);
  if (!decoded) {
    log(LogLevel::Warning, "URLCache", "dropping an unreadable cache entry");
    removeCachedResponseForRequest(request);
    return std::nullopt;
  }
  // Another URL with the same hash owns this file. It is left in place; a store for this request
  // would replace it.
  if (decoded->first != request.url()) return std::nullopt;
  CachedURLResponse& cached = decoded->second;
  for (const auto& [field, value] : cached.varyingRequestFields.fields()) {
    // An answer stored for Accept-Language "en" is a miss for a request that sends "de".
    if (request.valueForHTTPHeaderField(field).value_or("") != value) return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  // The entry may have been evicted during the read, so look it up again; index_[name] would bring
  // it back without a size.
  if (auto it = index_.find(name); it != index_.end()) it->second.lastUse = ++useCounter_;
  return std::move(cached);
}

void URLCache::storeCachedResponse(const CachedURLResponse& cached, const URLRequest& request) {
  if (request.effectiveMethod() != "GET") return;
  CachedURLResponse entry = cached;
  // Computed here from the request, so what the caller left in this field does not matter.
  entry.varyingRequestFields = varyingFields(request, cached.response);
  Data bytes = encodeEntry(request.url(), entry);
  std::lock_guard lock(mutex_);
  // The limit covers head and body together: with the default capacity of 20971520 bytes it is
  // 1048576. A capacity below 20 makes the limit zero and refuses every store.
  if (bytes.size() > diskCapacity_ / 20) return;
  loadIndexLocked();
  const std::string name = fileNameForKey(request.url());
  index_[name] = IndexEntry{bytes.size(), ++useCounter_};
  pending_[name] = std::move(bytes);
  // The new entry has the highest lastUse and fits the capacity alone, so older ones go first and
  // it stays.
  evictLocked();
  scheduleWriterLocked();
}

void URLCache::removeCachedResponseForRequest(const URLRequest& request) {
  const std::string name = fileNameForKey(request.url());
  std::lock_guard lock(mutex_);
  loadIndexLocked();
  index_.erase(name);
  // Queued rather than deleted here: it replaces a write still waiting for this name and makes
  // lookups miss at once.
  pending_[name] = std::nullopt;
  scheduleWriterLocked();
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  loadIndexLocked();
  // A waiting write has its entry in index_, so this loop turns those writes into removals as
  // well.
  for (const auto& [name, entry] : index_) pending_[name] = std::nullopt;
  index_.clear();
  scheduleWriterLocked();
}

uint64_t URLCache::diskCapacity() const {
  std::lock_guard lock(mutex_);
  return diskCapacity_;
}

void URLCache::setDiskCapacity(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  diskCapacity_ = bytes;
  loadIndexLocked();
  // A smaller capacity takes effect at once in the index; the writer deletes the files afterwards.
  evictLocked();
  scheduleWriterLocked();
}

uint64_t URLCache::currentDiskUsage() {
  std::lock_guard lock(mutex_);
  loadIndexLocked();
  uint64_t total = 0;
  // Counts stores still waiting to be written, and leaves out removed entries whose files are not
  // deleted yet.
  for (const auto& [name, entry] : index_) total += entry.size;
  return total;
}

void URLCache::evictLocked() {
  uint64_t total = 0;
  for (const auto& [name, entry] : index_) total += entry.size;
  // With a capacity of 100 and sizes 50, 30 and 40 from oldest to newest, the total is 120;
  // dropping the 50 leaves 70 and the loop stops.
  while (total > diskCapacity_ && !index_.empty()) {
    auto oldest = std::min_element(index_.begin(), index_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    total -= oldest->second.size;
    pending_[oldest->first] = std::nullopt;
    index_.erase(oldest);
  }
}

void URLCache::scheduleWriterLocked() {
  if (writerRunning_ || pending_.empty()) return;
  // Set under the lock before the task is queued, so stores that follow join this writer instead
  // of starting a second one.
  writerRunning_ = true;
  globalQueue(QueuePriority::Background).async([this] { writerLoop(); });
}

void URLCache::writerLoop() {
  for (;;) {
    std::string name;
    std::optional<Data> bytes;
    {
      std::lock_guard lock(mutex_);
      // The check and the flag change share one lock hold. A store therefore either is seen here
      // or finds writerRunning_ false and starts a new writer.
      if (pending_.empty()) {
        writerRunning_ = false;
        writesDone_.notify_all();
        return;
      }
      name = pending_.begin()->first;
      // A copy: the original stays in pending_ during the disk work, so lookups keep finding it
      // while the lock is free.
      bytes = pending_.begin()->second;
    }
    const std::filesystem::path path = directory_ / name;
    if (bytes) {
      Status made = createDirectory(directory_);
      Status written = made ? writeFileAtomically(path, *bytes) : made;
      // A failed write is only logged and not tried again; a later lookup that finds no file is a
      // miss.
      if (!written) log(LogLevel::Warning, "URLCache", "a cache entry could not be written: " + written.error().description);
    } else {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    std::lock_guard lock(mutex_);
    auto it = pending_.find(name);
    // A newer store or removal of the same entry came in meanwhile: leave it for the next round.
    if (it != pending_.end() && it->second == bytes) pending_.erase(it);
  }
}

void URLCache::waitForPendingWrites() {
  std::unique_lock lock(mutex_);
  // writerRunning_ turns false only once pending_ is empty, so stores made during the wait prolong
  // it.
  writesDone_.wait(lock, [&] { return !writerRunning_; });
}

}  // namespace platform
