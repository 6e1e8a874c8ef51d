#pragma once
// The relative form of a key: the key with ".by" appended, built in a 64-character buffer
// (a longer key is cut so that the suffix always fits).
#include <algorithm>
#include <string_view>

class GLMapRelativeKey {
 public:
  explicit GLMapRelativeKey(std::string_view key) {
    constexpr std::string_view suffix = ".by";
    const size_t kept = std::min(key.size(), sizeof(buffer_) - suffix.size() - 1);
    key.copy(buffer_, kept);
    suffix.copy(buffer_ + kept, suffix.size());
    length_ = kept + suffix.size();
    buffer_[length_] = '\0';
  }
  std::string_view view() const { return {buffer_, length_}; }

 private:
  char buffer_[64];
  size_t length_;
};
