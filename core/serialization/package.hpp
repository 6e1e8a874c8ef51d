#pragma once
// The common packet of the statistics, configuration, taxi and group-buy protocols: a Package
// names the protocol and the command and carries the PackageHead and the command's own record,
// each encoded as bytes. Records of the application's copy; plain values, any thread.
#include <string>
#include <vector>

#include "core/serialization/rul.hpp"

namespace vurnmap {

// An extension entry of a Package.
struct Tag : rul::VsxStructBase {
  std::string strKey;        // 0, required
  std::vector<char> vValue;  // 1, required

  void resetDefautlt();
  void readFrom(rul::VsxInputStream<rul::BufferReader>& stream);
  void writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const;
  bool operator==(const Tag&) const = default;
};

}  // namespace vurnmap

// Protocol numbers in Package tag 1; a reply carries the number of its request.
enum PackageProtocol : int {
  PackageProtocolConfigCheck = 8,
  PackageProtocolUserAction = 9,
  PackageProtocolTaxi = 10,
  PackageProtocolGroupBuy = 11,
};

struct PackageHeadResult : rul::VsxStructBase {
  int iCode = 0;           // 0, required: the result code, 0 for success
  std::string strMessage;  // 1, required
  int reservedTag2 = 0;    // 2, optional

  void resetDefautlt();
  void readFrom(rul::VsxInputStream<rul::BufferReader>& stream);
  void writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const;
  bool operator==(const PackageHeadResult&) const = default;
};

// Tags 2 to 5 and 10 are the servers' own: requests leave them at their defaults and the values
// that replies bring are ignored.
struct PackageHead : rul::VsxStructBase {
  long long lTime = 0;             // 0, required: whole seconds since 1970
  PackageHeadResult stResult;      // 1: the server's result in replies
  uint32_t reservedTag2 = 0;       // 2: unsigned, carried as Int64
  std::string reservedTag3;        // 3
  std::string reservedTag4;        // 4
  std::string reservedTag5;        // 5
  std::string strCity;             // 6: taxi requests, the map's current city name
  std::string strPlatform;         // 7: taxi requests, the hardware platform code
  std::string strDeviceId;         // 8: taxi requests, the installation identifier
  std::string strAppVersion;       // 9: taxi requests, the application version
  std::string reservedTag10;       // 10

  void resetDefautlt();
  void readFrom(rul::VsxInputStream<rul::BufferReader>& stream);
  void writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const;
  bool operator==(const PackageHead&) const = default;
};

// Tags 0, 3 and 4 are always 0 in requests and ignored in replies.
struct Package : rul::VsxStructBase {
  short reservedTag0 = 0;               // 0, required
  int iProtocol = 1;                    // 1, required: a PackageProtocol
  std::string strCmd;                   // 2, required: the command name
  int reservedTag3 = 0;                 // 3
  char reservedTag4 = 0;                // 4
  std::string strSource;                // 5: "vurn" for group-buy and taxi
  std::string strUserId;                // 6
  std::vector<char> vHead;              // 7: the encoded PackageHead
  std::vector<char> vBody;              // 8: the encoded request or reply record
  std::vector<vurnmap::Tag> vTags;      // 9: extension entries, sent empty

  void resetDefautlt();
  void readFrom(rul::VsxInputStream<rul::BufferReader>& stream);
  void writeTo(rul::VsxOutputStream<rul::BufferWriter>& stream) const;
  bool operator==(const Package&) const = default;
};
