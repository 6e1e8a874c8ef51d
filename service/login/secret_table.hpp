#pragma once
// The login server's tables of secrets handed out (tickets, verify sessions): each entry expires,
// the table holds at most `capacity` entries (expired ones go first, then the one closest to
// expiring), and a lookup compares the secret in constant time. Entries are found by the
// secret's first 8 bytes (random, so they tell nothing about the rest) and only then compared
// whole, so the time a lookup takes does not show how much of a guess was right.
// Not locked: the handler's lock guards it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <vector>

namespace loginservice {

// Whether two byte strings are equal, in a time that depends on their lengths only.
inline bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

template <typename T>
class SecretTable {
 public:
  static constexpr size_t kSelectorBytes = 8;

  explicit SecretTable(size_t capacity) : capacity_(capacity) {}

  // The live entry of the secret, or nothing.
  T* find(std::span<const uint8_t> secret, int64_t now) {
    const auto found = entries_.find(selector(secret));
    if (found == entries_.end() || found->second.expires <= now ||
        !constantTimeEqual(found->second.secret, secret)) {
      return nullptr;
    }
    return &found->second.value;
  }
  // False when the secret is too short to be filed or collides with a live one (draw another).
  bool put(const std::vector<uint8_t>& secret, T value, int64_t expires, int64_t now) {
    if (secret.size() < kSelectorBytes) return false;
    const uint64_t key = selector(secret);
    if (auto found = entries_.find(key); found != entries_.end() && found->second.expires > now) return false;
    std::erase_if(entries_, [now](const auto& entry) { return entry.second.expires <= now; });
    while (entries_.size() >= capacity_) {
      entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.expires < b.second.expires;
      }));
    }
    entries_[key] = Entry{secret, expires, std::move(value)};
    return true;
  }
  void erase(std::span<const uint8_t> secret) {
    const auto found = entries_.find(selector(secret));
    if (found != entries_.end() && constantTimeEqual(found->second.secret, secret)) entries_.erase(found);
  }
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::vector<uint8_t> secret;
    int64_t expires = 0;
    T value;
  };
  static uint64_t selector(std::span<const uint8_t> secret) {
    uint64_t key = 0;
    std::memcpy(&key, secret.data(), std::min(secret.size(), kSelectorBytes));
    return key;
  }

  size_t capacity_;
  std::map<uint64_t, Entry> entries_;
};

}  // namespace loginservice
