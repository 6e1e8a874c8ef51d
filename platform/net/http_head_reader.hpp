#pragma once
// Reads the head of an HTTP answer line by line, as the transfer hands the lines over: the status
// line, the fields (a line that starts with a blank continues the field before it), and the
// blank line that ends the head. A new status line starts over, so an interim 1xx head is
// forgotten. Lines that are no field (no colon) are skipped. One per transfer; not thread-safe.
#include <string_view>
#include <vector>

#include "platform/net/http_headers.hpp"

namespace platform {

class HTTPHeadReader {
 public:
  // Takes one raw line, line end included. True when the line ended a final (non-1xx) head: the
  // status code and fields are then the answer's.
  bool addLine(std::string_view line);

  // 0 until a status line gave one.
  int statusCode() const { return statusCode_; }
  const std::vector<HTTPHeaders::Field>& fields() const { return fields_; }
  HTTPHeaders headers() const;

 private:
  int statusCode_ = 0;
  std::vector<HTTPHeaders::Field> fields_;
  bool inHead_ = false;
};

}  // namespace platform
