// Arbitrary bytes as the lines of an answer's head, split after each '\n' as the transfer hands
// them over, then read into an answer. Field names and values never keep their surrounding blanks
// or a line end, a status code has at most three digits, and the answer's content length is
// either unknown or what the field says.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/http_head_reader.hpp"
#include "platform/net/url_response.hpp"

namespace {

bool hasEdgeBlank(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return !text.empty() && (blank(text.front()) || blank(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  platform::HTTPHeadReader reader;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    end = end == std::string_view::npos ? input.size() : end + 1;
    if (reader.addLine(input.substr(at, end - at))) {
      if (reader.statusCode() >= 100 && reader.statusCode() < 200) std::abort();  // interim heads never end
    }
    at = end;
  }
  if (reader.statusCode() < 0 || reader.statusCode() > 999) std::abort();
  for (const auto& [name, value] : reader.fields()) {
    if (hasEdgeBlank(name) || hasEdgeBlank(value)) std::abort();
    if (name.find('\n') != std::string::npos) std::abort();
  }
  const platform::URLResponse response("http://127.0.0.1/head", reader.statusCode(), reader.headers());
  if (response.expectedContentLength() < -1) std::abort();
  if (response.expectedContentLength() >= 0 && !response.valueForHTTPHeaderField("Content-Length")) std::abort();
  for (char c : response.mimeType()) {
    if (c >= 'A' && c <= 'Z') std::abort();  // the media type is kept in lower case
  }
  return 0;
}
