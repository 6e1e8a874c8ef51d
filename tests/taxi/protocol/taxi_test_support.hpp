#pragma once
// Helpers of the taxi tests: hex bytes, reply packets built the way the taxi server builds them,
// and the request record a packet carries.
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/package.hpp"
#include "platform/foundation/data.hpp"
#include "tests/core/serialization/test_support.hpp"

namespace taxitest {

inline platform::Data bytesOf(std::string_view hexText) {
  const std::vector<char> chars = vsxtest::hex(hexText);
  return platform::Data(chars.begin(), chars.end());
}

inline std::vector<char> charsOf(const platform::Data& data) { return std::vector<char>(data.begin(), data.end()); }

struct ReplyShape {
  int protocol = 10;
  std::string command;
  int headCode = 0;
  bool headWithTime = true;
  bool headWithResult = true;
};

// A reply packet whose body is the given bytes.
inline platform::Data replyPacket(const ReplyShape& shape, const std::vector<char>& body) {
  std::vector<char> head;
  if (shape.headWithTime) {
    rul::VsxOutputStream<rul::BufferWriter> out;
    out.write(1400000000LL, 0);
    if (shape.headWithResult) {
      PackageHeadResult result;
      result.iCode = shape.headCode;
      out.write(result, 1);
    }
    head = out.release();
  } else {
    rul::VsxOutputStream<rul::BufferWriter> out;
    out.write(std::string("city"), 6);
    head = out.release();
  }
  Package package;
  package.iProtocol = shape.protocol;
  package.strCmd = shape.command;
  package.strSource = "vurn";
  package.vHead = head;
  package.vBody = body;
  std::vector<char> bytes;
  rul::structToBytes(package, bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

template <class Record>
platform::Data replyOf(std::string command, const Record& record) {
  std::vector<char> body;
  rul::structToBytes(record, body);
  return replyPacket({.command = std::move(command)}, body);
}

// The Package a request carries, and its head.
inline Package packageOf(const platform::Data& request) {
  Package package;
  rul::bytesToStruct(package, charsOf(request), rul::VsxErrorPolicy::Raise);
  return package;
}

inline PackageHead headOf(const Package& package) {
  PackageHead head;
  rul::bytesToStruct(head, package.vHead, rul::VsxErrorPolicy::Raise);
  return head;
}

}  // namespace taxitest
