#pragma once
// The short-link service of the map server: "api/shorten?url=<link>" stores a link under a short
// code and answers {"error": 0, "short_url": "<base>s/<code>"} (the same link keeps its code);
// "s/<code>" answers a redirect to the stored link. Only http and https links of at most
// kLongestLink bytes are taken ({"error": 1, "msg": …} otherwise). At most `capacity` links are
// kept; the oldest goes first when a new one would pass that bound.
//
// Any thread (one lock).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/service_answer.hpp"
#include "service/service_request.hpp"

class ShortLinkStore {
 public:
  static constexpr std::string_view kShortenPath = "api/shorten";
  static constexpr std::string_view kResolvePrefix = "s/";
  static constexpr size_t kLongestLink = 16 * 1024;
  static constexpr size_t kDefaultCapacity = 10000;

  explicit ShortLinkStore(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  static bool handlesPath(std::string_view path) { return path == kShortenPath || path.starts_with(kResolvePrefix); }
  ServiceAnswer answer(const ServiceRequest& request, const std::string& baseAddress);

  // The code of a link (stored now when new); nothing for a link that is not taken.
  std::optional<std::string> shorten(const std::string& link);
  std::optional<std::string> resolve(std::string_view code) const;
  size_t size() const;

 private:
  mutable std::mutex lock_;
  size_t capacity_;
  uint64_t next_ = 0;
  std::deque<std::string> order_;                         // codes, oldest first
  std::unordered_map<std::string, std::string> links_;   // code -> link
  std::unordered_map<std::string, std::string> codes_;   // link -> code
};
