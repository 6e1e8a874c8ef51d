/*
 * Keeps two maps in step, code to link and link to code, with a queue of codes in order of first
 * storing that decides what is evicted. ShortLinkStore::answer serves both paths: shortening goes
 * through shorten, other paths through resolve. The maps, the queue and the sequence number change
 * only under the lock, and results leave as copies.
 */
#include "service/short_link_store.hpp"

#include "platform/foundation/json.hpp"

namespace {

std::string codeFor(uint64_t number) {
  // Base 62 of a scrambled sequence number, so neighbouring codes do not look alike.
  static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The added 1 keeps number 0 from becoming the code "00000000". Multiplying by an odd constant
  // and the shifted xor are both reversible in 64 bits, so codes can coincide only because eight
  // digits drop the rest of the value.
  uint64_t value = (number + 1) * 0x9E3779B97F4A7C15ull;
  value ^= value >> 29;
  std::string code;
  for (int i = 0; i < 8; ++i) {
    code.push_back(kDigits[value % kDigits.size()]);
    value /= kDigits.size();
  }
  return code;
}

ServiceAnswer json(const platform::Value& value) {
  const std::string text = platform::writeJSON(value).valueOr("{}");
  return ServiceAnswer::ok("application/json; charset=utf-8", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

std::optional<std::string> ShortLinkStore::shorten(const std::string& link) {
  if (link.size() > kLongestLink || !(link.starts_with("http://") || link.starts_with("https://"))) return std::nullopt;
  // The link goes out again as a redirect's location, where a line break would end the header. As
  // unsigned char, UTF-8 bytes from 0x80 up pass.
  for (unsigned char c : link) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::lock_guard guard(lock_);
  if (auto known = codes_.find(link); known != codes_.end()) return known->second;
  std::string code;
  do {
    code = codeFor(next_++);
  } while (links_.contains(code));
  // A capacity of 0 means no bound. Asking for a known link again returns earlier and doesn't
  // renew its place in the queue.
  while (capacity_ > 0 && order_.size() >= capacity_) {
    auto oldest = links_.find(order_.front());
    if (oldest != links_.end()) {
      // Must come before the links_ erase, which destroys the string used as the key here.
      codes_.erase(oldest->second);
      links_.erase(oldest);
    }
    order_.pop_front();
  }
  order_.push_back(code);
  links_.emplace(code, link);
  codes_.emplace(link, code);
  return code;
}

std::optional<std::string> ShortLinkStore::resolve(std::string_view code) const {
  std::lock_guard guard(lock_);
  auto found = links_.find(std::string(code));
  if (found == links_.end()) return std::nullopt;
  return found->second;
}

size_t ShortLinkStore::size() const {
  std::lock_guard guard(lock_);
  return links_.size();
}

ServiceAnswer ShortLinkStore::answer(const ServiceRequest& request, const std::string& baseAddress) {
  if (request.path == kShortenPath) {
    const std::string* link = request.value("url");
    if (!link || link->empty()) return json(platform::Value::dictionary({{"error", 1}, {"msg", "no url"}}));
    auto code = shorten(*link);
    if (!code) return json(platform::Value::dictionary({{"error", 1}, {"msg", "url not taken"}}));
    return json(platform::Value::dictionary({{"error", 0}, {"short_url", baseAddress + std::string(kResolvePrefix) + *code}}));
  }
  // Relies on handlesPath having accepted the path: substr throws when the path is shorter than
  // the prefix.
  auto link = resolve(std::string_view(request.path).substr(kResolvePrefix.size()));
  if (!link) return ServiceAnswer::notFound("no such short link");
  ServiceAnswer redirect;
  redirect.status = 302;
  redirect.location = *link;
  return redirect;
}
