#pragma once
// The login protocol's TLV records: a big-endian u16 tag, a u16 length and that many value
// bytes. One class per structured tag, QuvokTlv_Buff for opaque bytes, QuvokTlv_String for one
// text, and the base QuvokTlv for tags this client does not know (skipped by their length).
// Every class encodes and decodes, so the login server speaks the same records.
//
// Decoding never trusts a length: a record longer than what is left, or a field longer than what
// is left of its record, fails the record; the cursor always ends at the record's end. Encoding
// refuses (answers -1) a field or value that does not fit its length field, instead of cutting it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "loginsdk/quvok_crypto.hpp"

namespace loginsdk {

class TlvValueReader;

class QuvokTlv {
 public:
  explicit QuvokTlv(uint16_t tag = 0) : wTlvT(tag) {}
  virtual ~QuvokTlv() = default;

  uint16_t wTlvT;

  // Appends the record: the base only its tag, every subclass tag, length and value. 0, or -1
  // when a field does not fit its length field.
  virtual int encode(Data& out) const;
  // Reads one record whose tag the caller has read: 0, or -1 when it does not fit.
  int decode(const uint8_t*& cursor, int32_t& left);
  // "0x%x" of the tag.
  std::string getTlvTagString() const;
  // A new record of the same class carrying only the tag.
  virtual std::shared_ptr<QuvokTlv> copy() const { return std::make_shared<QuvokTlv>(wTlvT); }

 protected:
  // The value bytes of a subclass; false when a field does not fit its own length field.
  virtual bool encodeValue(Data&) const { return true; }
  // Reads the fields from a reader bounded by the record's length.
  virtual bool decodeValue(TlvValueReader&) { return true; }
  bool hasValue() const { return hasValue_; }
  bool hasValue_ = false;  // subclasses set it; the base skips its value
};

std::string tlvTagString(uint16_t tag);

// Reads fields within one record's value.
class TlvValueReader {
 public:
  TlvValueReader(const uint8_t* cursor, int32_t length) : cursor_(cursor), left_(length) {}
  bool u8(uint8_t& v) { return read_u8(cursor_, left_, v) == 0; }
  bool u16(uint16_t& v) { return read_u16_be(cursor_, left_, v) == 0; }
  bool u32(uint32_t& v) { return read_u32_be(cursor_, left_, v) == 0; }
  bool bytes(size_t length, Data& v) { return read_bytes(cursor_, left_, length, v) == 0; }
  bool text(size_t length, std::string& v);
  // A u16 length followed by that many bytes.
  bool bytes16(Data& v);
  bool text16(std::string& v);
  bool text8(std::string& v);
  bool skip(size_t length);
  Data rest();
  int32_t left() const { return left_; }

 private:
  const uint8_t* cursor_;
  int32_t left_;
};

template <typename Self>
class QuvokTlvOf : public QuvokTlv {
 public:
  using QuvokTlv::QuvokTlv;
  std::shared_ptr<QuvokTlv> copy() const override { return std::make_shared<Self>(wTlvT); }
};

class QuvokTlv_Buff final : public QuvokTlvOf<QuvokTlv_Buff> {
 public:
  explicit QuvokTlv_Buff(uint16_t tag = 0, Data bytes = {}) : QuvokTlvOf(tag), acSigBuff(std::move(bytes)) { hasValue_ = true; }
  Data acSigBuff;

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;
};

class QuvokTlv_String final : public QuvokTlvOf<QuvokTlv_String> {
 public:
  explicit QuvokTlv_String(uint16_t tag = 0, std::string text = {}) : QuvokTlvOf(tag), sString(std::move(text)) { hasValue_ = true; }
  std::string sString;

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;
};

class QuvokTlv_0x2 final : public QuvokTlvOf<QuvokTlv_0x2> {
 public:
  explicit QuvokTlv_0x2(uint16_t tag = 0x2) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wPicSigVer = 0;
  std::string sCode;
  Data acEncryptKey;
};

class QuvokTlv_0xa final : public QuvokTlvOf<QuvokTlv_0xa> {
 public:
  explicit QuvokTlv_0xa(uint16_t tag = 0xa) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wErrorVer = 0;
  uint16_t wErrorCode = 0;
  std::string sErrorInfo;
};

// Server time and client address; 0x130 carries the same fields.
class QuvokTlv_0x17 : public QuvokTlvOf<QuvokTlv_0x17> {
 public:
  explicit QuvokTlv_0x17(uint16_t tag = 0x17) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wDataVer = 0;
  uint32_t dwTime = 0;
  uint32_t dwClientIP = 0;
  uint16_t wClientPort = 0;
  uint16_t wResvLen = 0;
};

class QuvokTlv_0x130 final : public QuvokTlv_0x17 {
 public:
  explicit QuvokTlv_0x130(uint16_t tag = 0x130) : QuvokTlv_0x17(tag) {}
  std::shared_ptr<QuvokTlv> copy() const override { return std::make_shared<QuvokTlv_0x130>(wTlvT); }
};

class QuvokTlv_0x18 final : public QuvokTlvOf<QuvokTlv_0x18> {
 public:
  explicit QuvokTlv_0x18(uint16_t tag = 0x18) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wPingVer = 0;
  uint32_t dwSSOVer = 0;
  uint32_t dwAppID = 0;
  uint32_t dwAppClientVer = 0;
  uint32_t dwUin = 0;
  uint16_t wRedirectCount = 0;
  uint16_t wResvLen = 0;
};

class QuvokTlv_0x100 final : public QuvokTlvOf<QuvokTlv_0x100> {
 public:
  explicit QuvokTlv_0x100(uint16_t tag = 0x100) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wDBBufVer = 0;
  uint32_t dwSSOVer = 0;
  uint32_t dwAppID = 0;
  uint32_t dwSubAppID = 0;
  uint32_t dwAppClientVer = 0;
  uint32_t dwGetSig = 0;
};

class QuvokTlv_0x105 final : public QuvokTlvOf<QuvokTlv_0x105> {
 public:
  explicit QuvokTlv_0x105(uint16_t tag = 0x105) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  Data acSig;
  Data acPicData;
};

class QuvokTlv_0x107 final : public QuvokTlvOf<QuvokTlv_0x107> {
 public:
  explicit QuvokTlv_0x107(uint16_t tag = 0x107) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wPicType = 0;
  uint8_t cCapType = 0;
  uint16_t wPicSize = 0;
  uint8_t cPicRetType = 0;
};

class QuvokTlv_0x113 final : public QuvokTlvOf<QuvokTlv_0x113> {
 public:
  explicit QuvokTlv_0x113(uint16_t tag = 0x113) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint32_t dwUin = 0;
  uint16_t wNameTag = 0;
  std::string sName;
};

class QuvokTlv_0x116 final : public QuvokTlvOf<QuvokTlv_0x116> {
 public:
  explicit QuvokTlv_0x116(uint16_t tag = 0x116) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  static constexpr size_t kMaximumAppids = 10;
  uint8_t cVer = 0;
  uint32_t dwMiscBitmap = 0;
  uint32_t dwGetAppSig = 0;
  uint8_t cAppidNum = 0;
  std::array<uint32_t, kMaximumAppids> adwAppidList{};

  bool setAdwAppidList(uint32_t appid, size_t index);
  uint32_t adwAppidWithIndex(size_t index) const { return index < kMaximumAppids ? adwAppidList[index] : 0; }
};

class QuvokTlv_0x118 final : public QuvokTlvOf<QuvokTlv_0x118> {
 public:
  explicit QuvokTlv_0x118(uint16_t tag = 0x118) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint32_t dwFlag = 0;
  std::string sName;
};

class QuvokTlv_0x11a final : public QuvokTlvOf<QuvokTlv_0x11a> {
 public:
  explicit QuvokTlv_0x11a(uint16_t tag = 0x11a) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wFaceId = 0;
  uint8_t cAge = 0;
  uint8_t cGender = 0;
  std::string sNickName;
};

class QuvokTlv_0x11d final : public QuvokTlvOf<QuvokTlv_0x11d> {
 public:
  explicit QuvokTlv_0x11d(uint16_t tag = 0x11d) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint32_t dwAppid = 0;
  std::array<uint8_t, 16> acSigKey{};
  Data acSig;
};

class QuvokTlv_0x11f final : public QuvokTlvOf<QuvokTlv_0x11f> {
 public:
  explicit QuvokTlv_0x11f(uint16_t tag = 0x11f) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint32_t dwPriority = 0;
  uint32_t dwExchangeTime = 0;
  uint16_t wReserved = 0;
};

class QuvokTlv_0x140 final : public QuvokTlvOf<QuvokTlv_0x140> {
 public:
  explicit QuvokTlv_0x140(uint16_t tag = 0x140) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wDataVer = 0;
  std::string sLoginHost;
  uint16_t wLoginPort = 0;
  uint16_t wResvLen = 0;
};

class QuvokTlv_0x141 final : public QuvokTlvOf<QuvokTlv_0x141> {
 public:
  explicit QuvokTlv_0x141(uint16_t tag = 0x141) : QuvokTlvOf(tag) { hasValue_ = true; }

 protected:
  bool encodeValue(Data& out) const override;
  bool decodeValue(TlvValueReader& in) override;

 public:
  uint16_t wDataVer = 0;
  std::string sOperator;
  uint16_t wNetType = 0;
  uint16_t wResvLen = 0;
};

class QuvokTlvFactory {
 public:
  // The record class for a tag read from the wire; a base QuvokTlv for tags not in the table.
  static std::shared_ptr<QuvokTlv> initTlvWithTag(uint16_t tag);
};

// The record as its class, or nullptr.
template <typename T>
std::shared_ptr<T> tlv_cast(const std::shared_ptr<QuvokTlv>& record) {
  return std::dynamic_pointer_cast<T>(record);
}

}  // namespace loginsdk
