/*
 * Runs a table of raw head lines through HTTPHeadReader, one addLine call per line, as a transfer
 * would deliver them. Each case gets a fresh reader, since status and fields build up inside it
 * from line to line. Afterwards the line that ended the head, the status and the ordered fields
 * are compared with the table.
 */
#include "platform/net/http_head_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::HTTPHeadReader;
using Fields = std::vector<platform::HTTPHeaders::Field>;

TEST(HTTPHeadReader, HeadsAsTheTransferHandsThemOver) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int endsAtLine;  // index of the line that completes the answer's head, or -1
    int status;
    Fields fields;
  };
  // In the interim case the blank line at index 2 ends only the 100 head and drops its fields, so
  // the end is at index 5. A fold is joined with a single space in place of its tab, and "2x"
  // yields 2 because digits are read up to the first other character.
  const Case cases[] = {
      {"plain head", {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "Age:  7 \r\n", "\r\n"}, 3, 200,
       {{"Content-Type", "text/plain"}, {"Age", "7"}}},
      {"interim head forgotten",
       {"HTTP/1.1 100 Continue\r\n", "X-Interim: yes\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n", "X-Final: 1\r\n", "\r\n"},
       5, 404, {{"X-Final", "1"}}},
      {"folded line continues the field", {"HTTP/1.0 302 Found\r\n", "Location: /a\r\n", "\t/b\r\n", "\r\n"}, 3, 302,
       {{"Location", "/a /b"}}},
      {"lines without a colon skipped", {"HTTP/2 204\r\n", "garbage\r\n", " Name : value\r\n", "\r\n"}, 3, 204,
       {{"Name", "value"}}},
      {"status missing or cut", {"HTTP/1.1 2x\r\n", "\r\n"}, 1, 2, {}},
      {"no status line: no head to end", {"Field: value\r\n", "\r\n"}, -1, 0, {{"Field", "value"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HTTPHeadReader reader;
    int endedAt = -1;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      if (reader.addLine(c.lines[i])) endedAt = static_cast<int>(i);
    }
    EXPECT_EQ(endedAt, c.endsAtLine);
    EXPECT_EQ(reader.statusCode(), c.status);
    EXPECT_EQ(reader.fields(), c.fields);
  }
}
