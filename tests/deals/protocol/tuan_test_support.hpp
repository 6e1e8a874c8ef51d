/*
 * Turns hex text into the byte containers the group-buy code works with, wraps body bytes into a
 * serialized reply Package, and decodes a Package and its PackageHead back out of request bytes.
 * Decoding a request takes two steps, first the Package and then the head held in its vHead. Both
 * steps raise on malformed bytes, so a broken packet stops the test right there and not at some
 * later comparison.
 */
#pragma once
// Helpers of the group-buy tests: hex bytes, reply packets shaped as the server sends them, and
// the record a request packet carries.
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/package.hpp"
#include "platform/foundation/data.hpp"
#include "tests/core/serialization/test_support.hpp"

namespace tuantest {

inline platform::Data bytesOf(std::string_view hexText) {
  const std::vector<char> chars = vsxtest::hex(hexText);
  return platform::Data(chars.begin(), chars.end());
}

inline std::vector<char> charsOf(const platform::Data& data) { return std::vector<char>(data.begin(), data.end()); }

struct ReplyShape {
  int protocol = 11;
  std::string command;
  int headCode = 0;
  bool headWithResult = true;
};

// A reply packet around the given body bytes.
inline platform::Data replyPacket(const ReplyShape& shape, const std::vector<char>& body) {
  rul::VsxOutputStream<rul::BufferWriter> head;
  // The head is written field by field, not as a PackageHead, so that field 1, the result, can be
  // left out entirely. Field 0 is a fixed time.
  head.write(1400000000LL, 0);
  if (shape.headWithResult) {
    PackageHeadResult result;
    result.iCode = shape.headCode;
    head.write(result, 1);
  }
  Package package;
  package.iProtocol = shape.protocol;
  package.strCmd = shape.command;
  package.strSource = "vurn";
  package.vHead = head.release();
  package.vBody = body;
  std::vector<char> bytes;
  rul::structToBytes(package, bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

inline platform::Data replyPacket(std::string command, std::string_view bodyHex) {
  // The two fields not given keep their defaults, so this short form yields a head with result
  // code 0.
  return replyPacket(ReplyShape{11, std::move(command)}, vsxtest::hex(bodyHex));
}

inline Package packageOf(const platform::Data& bytes) {
  Package package;
  rul::bytesToStruct(package, charsOf(bytes), rul::VsxErrorPolicy::Raise);
  return package;
}

inline PackageHead headOf(const Package& package) {
  PackageHead head;
  rul::bytesToStruct(head, package.vHead, rul::VsxErrorPolicy::Raise);
  return head;
}

}  // namespace tuantest
