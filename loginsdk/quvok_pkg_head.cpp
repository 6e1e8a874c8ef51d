/*
 * Converts the client and server heads to and from their big-endian wire form. Each encode and its
 * decoder must keep the same field order and widths, as nothing on the wire marks the fields.
 */
#include "loginsdk/quvok_pkg_head.hpp"

namespace loginsdk {

// Version, command, sequence number, uin and the client's own numbers are kept. Returns 1, unlike
// the other methods here, where 0 is success.
int QuvokPkgHead::resetHead() {
  cCmdVer = 0;
  cRetryTimes = 0;
  dwInstanceID = 0;
  return 1;
}

int QuvokPkgHead::encode(Data& out) const {
  put_u16_be(out, wVersion);
  put_u16_be(out, wCommand);
  put_u16_be(out, wSeq_num);
  put_u32_be(out, dwUin);
  put_u8(out, cExtVer);
  put_u8(out, cCmdVer);
  put_u8(out, cRetryTimes);
  put_u32_be(out, dwClientType);
  put_u32_be(out, dwPubNo);
  put_u32_be(out, dwInstanceID);
  return 0;
}

int QuvokPkgHead::decodeClientHead(const uint8_t*& cursor, int32_t& left) {
  // One check covers all 25 bytes, so the results of the reads below can be ignored and a short
  // input changes nothing.
  if (left < static_cast<int32_t>(kClientHeadLength)) return -1;
  read_u16_be(cursor, left, wVersion);
  read_u16_be(cursor, left, wCommand);
  read_u16_be(cursor, left, wSeq_num);
  read_u32_be(cursor, left, dwUin);
  read_u8(cursor, left, cExtVer);
  read_u8(cursor, left, cCmdVer);
  read_u8(cursor, left, cRetryTimes);
  read_u32_be(cursor, left, dwClientType);
  read_u32_be(cursor, left, dwPubNo);
  read_u32_be(cursor, left, dwInstanceID);
  return 0;
}

int QuvokServerPkgHead::encode(Data& out) const {
  put_u16_be(out, wVersion);
  put_u16_be(out, wCommand);
  put_u16_be(out, wSeq_num);
  put_u32_be(out, dwUin);
  // The 16-bit flag takes the place of the client head's two version bytes, so cRetryTimes sits at
  // offset 12 in both heads.
  put_u16_be(out, wFlag);
  put_u8(out, cRetryTimes);
  return 0;
}

int QuvokServerPkgHead::decode(const uint8_t*& cursor, int32_t& left) {
  if (left < static_cast<int32_t>(QuvokPkgHead::kServerHeadLength)) return -1;
  read_u16_be(cursor, left, wVersion);
  read_u16_be(cursor, left, wCommand);
  read_u16_be(cursor, left, wSeq_num);
  read_u32_be(cursor, left, dwUin);
  read_u16_be(cursor, left, wFlag);
  read_u8(cursor, left, cRetryTimes);
  return 0;
}

}  // namespace loginsdk
