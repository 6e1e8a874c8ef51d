/*
 * Turns login protocol records into bytes and back. A reader takes the tag first, has the factory
 * at the end make the matching record, and calls decode, which hands decodeValue a reader limited
 * to that record's declared length. Encoding runs the other way: encodeValue fills a scratch
 * buffer, and encode puts the tag and measured length in front of it. Within each class the encode
 * and decode methods must list the same fields in the same order and widths, since field positions
 * are not marked on the wire.
 */
#include "loginsdk/quvok_tlv.hpp"

#include <cstdio>
#include <limits>

namespace loginsdk {
namespace {

// 65535, the largest count a u16 length can hold; it limits single fields as well as a whole
// value.
constexpr size_t kMaximumLength = std::numeric_limits<uint16_t>::max();

// The size is checked before anything is written, so the narrowing cast loses nothing and a
// refused field adds no bytes. A three-byte field takes five bytes: 00 03, then the data.
bool put16(Data& out, ByteView bytes) {
  if (bytes.size() > kMaximumLength) return false;
  put_u16_be(out, static_cast<uint16_t>(bytes.size()));
  put_bytes(out, bytes);
  return true;
}
bool put16(Data& out, std::string_view text) {
  return put16(out, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
// One length byte, so the text may have at most 255 bytes; they are counted as bytes, not
// characters.
bool put8(Data& out, std::string_view text) {
  if (text.size() > std::numeric_limits<uint8_t>::max()) return false;
  put_u8(out, static_cast<uint8_t>(text.size()));
  put_bytes(out, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return true;
}
ByteView bytesOf(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

}  // namespace

std::string tlvTagString(uint16_t tag) {
  // Eight bytes are enough: "0x", at most four hex digits and the terminator make seven. There is
  // no zero padding, so tag 0xa gives "0xa".
  char text[8];
  std::snprintf(text, sizeof text, "0x%x", tag);
  return text;
}

std::string QuvokTlv::getTlvTagString() const { return tlvTagString(wTlvT); }

int QuvokTlv::encode(Data& out) const {
  if (!hasValue_) {
    put_u16_be(out, wTlvT);
    return 0;
  }
  // The value is built apart because its length must precede it, and so that a failure leaves the
  // caller's buffer untouched. The total is checked again since fitting fields can still overflow
  // together: two 40000-byte fields in a 0x105 record pass put16, but make 80004 bytes and are
  // refused.
  Data value;
  if (!encodeValue(value) || value.size() > kMaximumLength) return -1;
  put_u16_be(out, wTlvT);
  put_u16_be(out, static_cast<uint16_t>(value.size()));
  put_bytes(out, value);
  return 0;
}

// Fields may use less than the declared length; the remainder is ignored. A 0x107 record needs 6
// bytes: declared as 8 it succeeds and two bytes are passed over, while declared as 5 it fails
// with the cursor already past those five. After -1 the record may be partly filled.
int QuvokTlv::decode(const uint8_t*& cursor, int32_t& left) {
  uint16_t length = 0;
  if (read_u16_be(cursor, left, length) != 0 || left < length) return -1;
  const uint8_t* value = cursor;
  // The whole declared length is consumed whatever the fields read, so the next record starts
  // where the sender put it.
  cursor += length;
  left -= length;
  TlvValueReader reader(value, length);
  return decodeValue(reader) ? 0 : -1;
}

// Reads through a temporary, so the string keeps its old content when the bytes run out. The bytes
// are taken as they are, with no character set check, and zero bytes are kept.
bool TlvValueReader::text(size_t length, std::string& v) {
  Data bytes;
  if (!this->bytes(length, bytes)) return false;
  v.assign(bytes.begin(), bytes.end());
  return true;
}
bool TlvValueReader::bytes16(Data& v) {
  uint16_t length = 0;
  return u16(length) && bytes(length, v);
}
bool TlvValueReader::text16(std::string& v) {
  uint16_t length = 0;
  return u16(length) && text(length, v);
}
bool TlvValueReader::text8(std::string& v) {
  uint8_t length = 0;
  return u8(length) && text(length, v);
}
// Reading into a throwaway buffer gives skipped bytes the same bounds check as real fields.
bool TlvValueReader::skip(size_t length) {
  Data ignored;
  return bytes(length, ignored);
}
// Asks for exactly what remains. This suits values without an inner length, where the record's own
// length marks the end; an empty value gives an empty result.
Data TlvValueReader::rest() {
  Data all;
  bytes(static_cast<size_t>(left_), all);
  return all;
}

bool QuvokTlv_Buff::encodeValue(Data& out) const {
  put_bytes(out, acSigBuff);
  return true;
}
bool QuvokTlv_Buff::decodeValue(TlvValueReader& in) {
  acSigBuff = in.rest();
  return true;
}

bool QuvokTlv_String::encodeValue(Data& out) const {
  put_bytes(out, bytesOf(sString));
  return true;
}
bool QuvokTlv_String::decodeValue(TlvValueReader& in) {
  const Data bytes = in.rest();
  sString.assign(bytes.begin(), bytes.end());
  return true;
}

bool QuvokTlv_0x2::encodeValue(Data& out) const {
  put_u16_be(out, wPicSigVer);
  return put16(out, sCode) && put16(out, acEncryptKey);
}
// The && chain reads strictly in wire order and stops at the first failure, so fields before that
// point already hold new values and later ones keep their old ones. The other decoders built this
// way behave alike.
bool QuvokTlv_0x2::decodeValue(TlvValueReader& in) {
  return in.u16(wPicSigVer) && in.text16(sCode) && in.bytes16(acEncryptKey);
}

bool QuvokTlv_0xa::encodeValue(Data& out) const {
  put_u16_be(out, wErrorVer);
  put_u16_be(out, wErrorCode);
  return put16(out, sErrorInfo);
}
bool QuvokTlv_0xa::decodeValue(TlvValueReader& in) {
  return in.u16(wErrorVer) && in.u16(wErrorCode) && in.text16(sErrorInfo);
}

bool QuvokTlv_0x17::encodeValue(Data& out) const {
  put_u16_be(out, wDataVer);
  put_u32_be(out, dwTime);
  put_u32_be(out, dwClientIP);
  put_u16_be(out, wClientPort);
  put_u16_be(out, 0);  // no reserved bytes are sent
  return true;
}
// The reserved bytes are counted in wResvLen but their content is dropped, so encoding a decoded
// record again always gives the 14-byte form with a reserved count of 0.
bool QuvokTlv_0x17::decodeValue(TlvValueReader& in) {
  return in.u16(wDataVer) && in.u32(dwTime) && in.u32(dwClientIP) && in.u16(wClientPort) && in.u16(wResvLen) &&
         in.skip(wResvLen);
}

bool QuvokTlv_0x18::encodeValue(Data& out) const {
  put_u16_be(out, wPingVer);
  put_u32_be(out, dwSSOVer);
  put_u32_be(out, dwAppID);
  put_u32_be(out, dwAppClientVer);
  put_u32_be(out, dwUin);
  put_u16_be(out, wRedirectCount);
  put_u16_be(out, wResvLen);
  return true;
}
// The fields take 22 bytes. Anything after wResvLen is left unread here, and decode steps over it
// by the record length.
bool QuvokTlv_0x18::decodeValue(TlvValueReader& in) {
  return in.u16(wPingVer) && in.u32(dwSSOVer) && in.u32(dwAppID) && in.u32(dwAppClientVer) && in.u32(dwUin) &&
         in.u16(wRedirectCount) && in.u16(wResvLen);
}

bool QuvokTlv_0x100::encodeValue(Data& out) const {
  put_u16_be(out, wDBBufVer);
  put_u32_be(out, dwSSOVer);
  put_u32_be(out, dwAppID);
  put_u32_be(out, dwSubAppID);
  put_u32_be(out, dwAppClientVer);
  put_u32_be(out, dwGetSig);
  return true;
}
bool QuvokTlv_0x100::decodeValue(TlvValueReader& in) {
  return in.u16(wDBBufVer) && in.u32(dwSSOVer) && in.u32(dwAppID) && in.u32(dwSubAppID) && in.u32(dwAppClientVer) &&
         in.u32(dwGetSig);
}

bool QuvokTlv_0x105::encodeValue(Data& out) const { return put16(out, acSig) && put16(out, acPicData); }
bool QuvokTlv_0x105::decodeValue(TlvValueReader& in) { return in.bytes16(acSig) && in.bytes16(acPicData); }

bool QuvokTlv_0x107::encodeValue(Data& out) const {
  put_u16_be(out, wPicType);
  put_u8(out, cCapType);
  put_u16_be(out, wPicSize);
  put_u8(out, cPicRetType);
  return true;
}
bool QuvokTlv_0x107::decodeValue(TlvValueReader& in) {
  return in.u16(wPicType) && in.u8(cCapType) && in.u16(wPicSize) && in.u8(cPicRetType);
}

bool QuvokTlv_0x113::encodeValue(Data& out) const {
  put_u32_be(out, dwUin);
  put_u16_be(out, wNameTag);
  return put16(out, sName);
}
bool QuvokTlv_0x113::decodeValue(TlvValueReader& in) { return in.u32(dwUin) && in.u16(wNameTag) && in.text16(sName); }

// Stores the entry only; cAppidNum is not touched, and the caller must set it to the number of
// entries that encoding should send.
bool QuvokTlv_0x116::setAdwAppidList(uint32_t appid, size_t index) {
  if (index >= kMaximumAppids) return false;
  adwAppidList[index] = appid;
  return true;
}
// Ten fixed bytes plus four per appid: two appids make 18 bytes, the full ten make 50. The count
// is a public field, so it is checked before it bounds the loop over the array.
bool QuvokTlv_0x116::encodeValue(Data& out) const {
  if (cAppidNum > kMaximumAppids) return false;
  put_u8(out, cVer);
  put_u32_be(out, dwMiscBitmap);
  put_u32_be(out, dwGetAppSig);
  put_u8(out, cAppidNum);
  for (size_t i = 0; i < cAppidNum; ++i) put_u32_be(out, adwAppidList[i]);
  return true;
}
bool QuvokTlv_0x116::decodeValue(TlvValueReader& in) {
  if (!(in.u8(cVer) && in.u32(dwMiscBitmap) && in.u32(dwGetAppSig) && in.u8(cAppidNum))) return false;
  // The count comes from the wire and must be checked before the loop writes into the fixed array.
  // It is already stored in cAppidNum at this point, so the list is meaningful only after a
  // successful decode.
  if (cAppidNum > kMaximumAppids) return false;
  for (size_t i = 0; i < cAppidNum; ++i) {
    if (!in.u32(adwAppidList[i])) return false;
  }
  return true;
}

bool QuvokTlv_0x118::encodeValue(Data& out) const {
  put_u32_be(out, dwFlag);
  return put8(out, sName);
}
bool QuvokTlv_0x118::decodeValue(TlvValueReader& in) { return in.u32(dwFlag) && in.text8(sName); }

bool QuvokTlv_0x11a::encodeValue(Data& out) const {
  put_u16_be(out, wFaceId);
  put_u8(out, cAge);
  put_u8(out, cGender);
  return put8(out, sNickName);
}
bool QuvokTlv_0x11a::decodeValue(TlvValueReader& in) {
  return in.u16(wFaceId) && in.u8(cAge) && in.u8(cGender) && in.text8(sNickName);
}

// The key is a fixed 16 bytes and goes out without a length; only acSig carries one. An empty
// acSig gives a 22-byte value.
bool QuvokTlv_0x11d::encodeValue(Data& out) const {
  put_u32_be(out, dwAppid);
  put_bytes(out, acSigKey);
  return put16(out, acSig);
}
bool QuvokTlv_0x11d::decodeValue(TlvValueReader& in) {
  Data key;
  if (!(in.u32(dwAppid) && in.bytes(acSigKey.size(), key) && in.bytes16(acSig))) return false;
  // Copied only once all three reads have succeeded, so a short record leaves the previous key in
  // place.
  std::copy(key.begin(), key.end(), acSigKey.begin());
  return true;
}

// A fixed 10 bytes. Here wReserved is a plain value that is sent and kept, not a count of bytes to
// follow.
bool QuvokTlv_0x11f::encodeValue(Data& out) const {
  put_u32_be(out, dwPriority);
  put_u32_be(out, dwExchangeTime);
  put_u16_be(out, wReserved);
  return true;
}
bool QuvokTlv_0x11f::decodeValue(TlvValueReader& in) {
  return in.u32(dwPriority) && in.u32(dwExchangeTime) && in.u16(wReserved);
}

bool QuvokTlv_0x140::encodeValue(Data& out) const {
  put_u16_be(out, wDataVer);
  if (!put16(out, sLoginHost)) return false;
  put_u16_be(out, wLoginPort);
  put_u16_be(out, 0);
  return true;
}
// A successful decode needs the counted reserved bytes to be present as well: a wResvLen of 4 with
// only three bytes left fails the record.
bool QuvokTlv_0x140::decodeValue(TlvValueReader& in) {
  return in.u16(wDataVer) && in.text16(sLoginHost) && in.u16(wLoginPort) && in.u16(wResvLen) && in.skip(wResvLen);
}

bool QuvokTlv_0x141::encodeValue(Data& out) const {
  put_u16_be(out, wDataVer);
  if (!put16(out, sOperator)) return false;
  put_u16_be(out, wNetType);
  put_u16_be(out, 0);
  return true;
}
bool QuvokTlv_0x141::decodeValue(TlvValueReader& in) {
  return in.u16(wDataVer) && in.text16(sOperator) && in.u16(wNetType) && in.u16(wResvLen) && in.skip(wResvLen);
}

// Each call makes a fresh record with default fields, ready for decode. A new structured tag needs
// a case here, or its record is stepped over and its content lost.
std::shared_ptr<QuvokTlv> QuvokTlvFactory::initTlvWithTag(uint16_t tag) {
  switch (tag) {
    case 0x2: return std::make_shared<QuvokTlv_0x2>();
    case 0xa: return std::make_shared<QuvokTlv_0xa>();
    case 0x17: return std::make_shared<QuvokTlv_0x17>();
    case 0x18: return std::make_shared<QuvokTlv_0x18>();
    case 0x100: return std::make_shared<QuvokTlv_0x100>();
    case 0x105: return std::make_shared<QuvokTlv_0x105>();
    case 0x107: return std::make_shared<QuvokTlv_0x107>();
    case 0x113: return std::make_shared<QuvokTlv_0x113>();
    case 0x116: return std::make_shared<QuvokTlv_0x116>();
    case 0x118: return std::make_shared<QuvokTlv_0x118>();
    case 0x11a: return std::make_shared<QuvokTlv_0x11a>();
    case 0x11d: return std::make_shared<QuvokTlv_0x11d>();
    case 0x11f: return std::make_shared<QuvokTlv_0x11f>();
    // This class derives from QuvokTlv_0x17, so a tlv_cast to QuvokTlv_0x17 accepts records of
    // both tags; compare wTlvT where the difference matters.
    case 0x130: return std::make_shared<QuvokTlv_0x130>();
    case 0x140: return std::make_shared<QuvokTlv_0x140>();
    case 0x141: return std::make_shared<QuvokTlv_0x141>();
    case 0x109:
    // The text and opaque classes serve several tags, so the tag must be passed in; without it the
    // record would carry tag 0.
    case 0x112: return std::make_shared<QuvokTlv_String>(tag);
    case 0x101: case 0x102: case 0x103: case 0x104: case 0x106: case 0x108: case 0x10a: case 0x10b:
    case 0x10c: case 0x10d: case 0x10e: case 0x10f: case 0x110: case 0x111: case 0x114: case 0x115:
    case 0x117: case 0x119: case 0x11c: case 0x120: case 0x121:
      return std::make_shared<QuvokTlv_Buff>(tag);
    // The base class accepts any value without reading it, so an unlisted tag does not stop the
    // records after it from being decoded.
    default: return std::make_shared<QuvokTlv>(tag);
  }
}

}  // namespace loginsdk
