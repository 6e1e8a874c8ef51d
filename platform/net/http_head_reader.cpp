/*
 * Builds up the status code and fields of an HTTP head from single lines. Each call to addLine
 * sorts its line as a status line, a blank line, a continuation or a field, in that order, and
 * changes the shared state to match. The result is ready to read once addLine has returned true.
 */
#include "platform/net/http_head_reader.hpp"

#include <string>

namespace platform {

bool HTTPHeadReader::addLine(std::string_view line) {
  if (line.rfind("HTTP/", 0) == 0) {
    // A status line starts a new head: an interim 1xx head before it is forgotten.
    fields_.clear();
    statusCode_ = 0;
    inHead_ = true;
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space + 1);
      int code = 0;
      // Reads at most three digits: "200 OK" gives 200, and a text without a leading digit gives
      // 0.
      for (size_t i = 0; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) code = code * 10 + (rest[i] - '0');
      statusCode_ = code;
    }
    return false;
  }
  std::string_view content = trimHTTPWhitespace(line);
  if (content.empty()) {
    // Needs an open head, so a stray blank line, or one that closes a 1xx head, does not report an
    // end.
    const bool ended = inHead_ && (statusCode_ < 100 || statusCode_ >= 200);
    inHead_ = false;
    return ended;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !fields_.empty()) {
    // A folded line continues the field, joined by one blank.
    std::string& value = fields_.back().second;
    if (!value.empty()) value += ' ';
    value += content;
    return false;
  }
  // Splits at the first colon only, so a value may contain more of them.
  size_t colon = content.find(':');
  if (colon == std::string_view::npos) return false;
  fields_.emplace_back(std::string(trimHTTPWhitespace(content.substr(0, colon))), std::string(trimHTTPWhitespace(content.substr(colon + 1))));
  return false;
}

HTTPHeaders HTTPHeadReader::headers() const {
  HTTPHeaders headers;
  // add, unlike set, keeps repeated names such as Set-Cookie as separate fields.
  for (const auto& [name, value] : fields_) headers.add(name, value);
  return headers;
}

}  // namespace platform
