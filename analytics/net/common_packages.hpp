#pragma once
// The records of the upload envelope, in the SDK's copy of the tagged binary format: the request
// record every upload carries, and the reply record every answer carries.
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/analyticsrul.hpp"

namespace common {

using OutStream = analyticsrul::VsxOutputStream<analyticsrul::BufferWriter>;
using InStream = analyticsrul::VsxInputStream<analyticsrul::BufferReader>;

struct RequestPackage : analyticsrul::VsxStructBase {
  char platformId = 0;          // 0
  std::string productId;        // 1
  std::string productVersion;   // 2
  std::string sdkId;            // 3
  std::string sdkVersion;       // 4
  int cmd = 0;                  // 5
  std::vector<char> sBuffer;    // 6: the body, compressed and enciphered
  std::string hardwareOs;       // 7
  std::string vop;              // 8
  char encryType = 0;           // 9
  char zipType = 0;             // 10
  std::string appVerBuild;      // 11
  std::string reserved;         // 12
  std::string bundleId;         // 13

  static std::string_view className() { return "common.RequestPackage"; }
  void resetDefautlt();
  // The receiving side's reading: every field the SDK writes is required.
  void readFrom(InStream& in);
  void writeTo(OutStream& out) const;
  bool operator==(const RequestPackage&) const = default;
};

struct ResponsePackage : analyticsrul::VsxStructBase {
  char result = 0;              // 0, required
  int cmd = 0;                  // 1, required
  std::vector<char> sBuffer;    // 2, required
  std::string gateWayIp;        // 3, required
  char encryType = 0;           // 4: -1 means not enciphered
  char zipType = 0;             // 5: -1 means not compressed
  long long serverTime = 0;     // 6: milliseconds since 1970

  static std::string_view className() { return "common.ResponsePackage"; }
  void resetDefautlt();
  void readFrom(InStream& in);
  void writeTo(OutStream& out) const;
  bool operator==(const ResponsePackage&) const = default;
};

}  // namespace common
