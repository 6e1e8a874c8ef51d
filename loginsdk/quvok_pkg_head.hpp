#pragma once
// The clear head of a login frame: 25 bytes from the client, 13 from the server, big-endian.
#include <cstdint>

#include "loginsdk/quvok_crypto.hpp"

namespace loginsdk {

class QuvokPkgHead {
 public:
  static constexpr size_t kClientHeadLength = 25;
  static constexpr size_t kServerHeadLength = 13;

  QuvokPkgHead(uint16_t version = 0, uint32_t pubNo = 0, uint32_t clientType = 0)
      : wVersion(version), dwClientType(clientType), dwPubNo(pubNo) {}

  int resetHead();
  void setPkgCmd(uint16_t command) { wCommand = command; }
  uint16_t pkgCmd() const { return wCommand; }
  void setPkgUin(uint32_t uin) { dwUin = uin; }
  uint32_t pkgUin() const { return dwUin; }

  // Appends the 25 client-head bytes.
  int encode(Data& out) const;
  // Reads the 25 client-head bytes (the login server's side): 0, or -1 when fewer remain.
  int decodeClientHead(const uint8_t*& cursor, int32_t& left);

  // Client head.
  uint16_t wVersion = 0;
  uint16_t wCommand = 0;
  uint16_t wSeq_num = 0;
  uint32_t dwUin = 0;
  uint8_t cExtVer = 3;
  uint8_t cCmdVer = 0;
  uint8_t cRetryTimes = 0;
  uint32_t dwClientType = 0;
  uint32_t dwPubNo = 0;
  uint32_t dwInstanceID = 0;
};

// The server's head of a reply; stored, never checked.
struct QuvokServerPkgHead {
  uint16_t wVersion = 0;
  uint16_t wCommand = 0;
  uint16_t wSeq_num = 0;
  uint32_t dwUin = 0;
  uint16_t wFlag = 0;
  uint8_t cRetryTimes = 0;

  int encode(Data& out) const;
  int decode(const uint8_t*& cursor, int32_t& left);
};

}  // namespace loginsdk
