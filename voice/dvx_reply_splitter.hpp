#pragma once
// Cuts the speech server's HTTP replies out of the bytes that arrive, one read at a time: a
// reply is its header up to the blank line and then "Content-Length" bytes of body. What has
// not fully arrived is carried over to the next read.
//
// Every length the server gives is checked before it is used: a Content-Length that is not a
// plain decimal or exceeds kMaximumReplyBody, or a header that does not end within
// kMaximumReplyHeader bytes, makes the stream unusable (the caller treats it as a failed read).
//
// One thread at a time per splitter.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.hpp"

class DVXReplySplitter {
 public:
  static constexpr size_t kMaximumReplyHeader = 16 * 1024;
  static constexpr size_t kMaximumReplyBody = 1024 * 1024;

  // Appends the bodies of every reply that the carried bytes and `received` complete, in order
  // (replies with no body add nothing). False when the stream breaks a bound; the carry-over is
  // then emptied.
  bool split(platform::ByteView received, std::vector<platform::Data>& bodies);
  void clear() { carry_.clear(); }
  size_t carriedBytes() const { return carry_.size(); }

 private:
  std::string carry_;
};

// The value of "Content-Length" in a reply header (the header without its blank line): 0 when
// the word is missing, no CR LF follows it or the value is empty; nothing when the value is not
// a decimal number within `maximum`.
std::optional<size_t> contentLengthOfHeader(std::string_view header, size_t maximum);
