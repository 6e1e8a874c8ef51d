/*
 * Turns a byte stream into whole reply bodies. Each call appends the new bytes to the carry-over,
 * then a loop finds a header's end, asks contentLengthOfHeader for the body size and cuts the body
 * out once it is all there. Replies must therefore be fed in the order their bytes arrived.
 */
#include "voice/dvx_reply_splitter.hpp"

#include <optional>
#include <string_view>

std::optional<size_t> contentLengthOfHeader(std::string_view header, size_t maximum) {
  constexpr std::string_view kWord = "Content-Length";
  const size_t word = header.find(kWord);
  if (word == std::string_view::npos) return 0;
  // The value starts just past "Content-Length:" and runs to the next CR LF.
  const size_t start = word + kWord.size() + 1;
  if (start > header.size()) return 0;
  const size_t lineEnd = header.find("\r\n", start);
  if (lineEnd == std::string_view::npos) return 0;
  std::string_view value = header.substr(start, lineEnd - start);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return 0;
  size_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<size_t>(c - '0');
    // Checked after each digit, so the next multiplication starts from at most `maximum`: with
    // 1,048,576 the product stays well within size_t, however many digits follow.
    if (length > maximum) return std::nullopt;
  }
  return length;
}

bool DVXReplySplitter::split(platform::ByteView received, std::vector<platform::Data>& bodies) {
  carry_.append(reinterpret_cast<const char*>(received.data()), received.size());
  size_t position = 0;
  while (position < carry_.size()) {
    const std::string_view rest = std::string_view(carry_).substr(position);
    const size_t headerEnd = rest.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos) {
      if (rest.size() > kMaximumReplyHeader) {
        carry_.clear();
        return false;
      }
      break;
    }
    if (headerEnd > kMaximumReplyHeader) {
      carry_.clear();
      return false;
    }
    // The header with its last line's CR LF, so the value of a last-line Content-Length ends.
    const auto length = contentLengthOfHeader(rest.substr(0, headerEnd + 2), kMaximumReplyBody);
    if (!length) {
      carry_.clear();
      return false;
    }
    // The 4 is the CR LF CR LF that ends the header: a headerEnd of 40 and a length of 10 need 54
    // bytes, and with 53 the whole reply waits for the next read.
    const size_t total = headerEnd + 4 + *length;
    if (rest.size() < total) break;
    if (*length > 0) {
      const auto* body = reinterpret_cast<const uint8_t*>(rest.data() + headerEnd + 4);
      bodies.emplace_back(body, body + *length);
    }
    position += total;
  }
  carry_.erase(0, position);
  return true;
}
