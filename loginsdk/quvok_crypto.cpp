/*
 * Holds the byte-level tools that the frames and heads are built from. Sealing and the put
 * functions append to the caller's buffer, so a message is built by calling them in order. The
 * readers move a shared cursor and remaining count forward together, so fields must be read in the
 * order they were written.
 */
#include "loginsdk/quvok_crypto.hpp"

#include <algorithm>

#include "platform/security/digest.hpp"
#include "platform/security/secure_random.hpp"

namespace loginsdk {

bool random_key_bytes(std::span<uint8_t> out) { return platform::secureRandomBytes(out); }

// The size and the padding are settled before `out` grows, so those failures leave it as it was.
// The limit applies to the sealed length, padding included, not to the plain length.
bool quvok_seal(ByteView data, cipher::TeaKey key, Data& out) {
  const size_t sealedLength = cipher::tea_sealed_length(data.size());
  if (sealedLength > kQuvokSealBufferLength) return false;
  cipher::TeaPadding padding{};
  if (!random_key_bytes(padding)) return false;
  const size_t start = out.size();
  out.resize(start + sealedLength);
  cipher::tea_seal(data, key, padding, out.data() + start);
  return true;
}

std::optional<Data> quvok_unseal(ByteView sealed, cipher::TeaKey key, size_t capacity) {
  // The plain text is never longer than the sealed text, so a short input needs no full-size
  // buffer. `length` goes in as the room available and comes back as the plain length.
  Data plain(std::min(capacity, sealed.size()));
  size_t length = plain.size();
  if (!cipher::tea_unseal(sealed, key, plain.data(), length)) return std::nullopt;
  plain.resize(length);
  return plain;
}

std::array<uint8_t, 16> md5_digest(ByteView data) { return platform::md5Digest(data); }

std::string base64_encode(ByteView data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = i + 1 < data.size() ? data[i + 1] : 0;
    const uint32_t b2 = i + 2 < data.size() ? data[i + 2] : 0;
    // Missing bytes count as zero and their characters become "=". The single byte 0x4D gives the
    // triple 0x4D0000, indexes 19 and 16, and so "TQ==".
    const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
    text += kAlphabet[(triple >> 18) & 63];
    text += kAlphabet[(triple >> 12) & 63];
    text += i + 1 < data.size() ? kAlphabet[(triple >> 6) & 63] : '=';
    text += i + 2 < data.size() ? kAlphabet[triple & 63] : '=';
  }
  return text;
}

std::string hex_string(ByteView data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(data.size() * 2);
  for (uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

namespace {
template <typename T>
int readBigEndian(const uint8_t*& cursor, int32_t& counter, T& value) {
  // The count is compared as a signed number, so a negative one fails too.
  if (counter < static_cast<int32_t>(sizeof(T))) return -1;
  T result = 0;
  // Shifts earlier bytes up as each new one arrives: 0x01 0x2C becomes 1, then 256 + 44 = 300.
  for (size_t i = 0; i < sizeof(T); ++i) result = static_cast<T>((result << 8) | cursor[i]);
  value = result;
  cursor += sizeof(T);
  counter -= static_cast<int32_t>(sizeof(T));
  return 0;
}
template <typename T>
void putBigEndian(Data& out, T value) {
  // Highest byte first; the test decrements i after comparing, so the unsigned index ends the loop
  // at zero without wrapping inside the body.
  for (size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

int read_u8(const uint8_t*& cursor, int32_t& counter, uint8_t& value) { return readBigEndian(cursor, counter, value); }
int read_u16_be(const uint8_t*& cursor, int32_t& counter, uint16_t& value) { return readBigEndian(cursor, counter, value); }
int read_u32_be(const uint8_t*& cursor, int32_t& counter, uint32_t& value) { return readBigEndian(cursor, counter, value); }

int read_bytes(const uint8_t*& cursor, int32_t& counter, size_t length, Data& value) {
  // The sign is tested before the cast, because a negative count would turn into a huge size and
  // pass.
  if (counter < 0 || static_cast<size_t>(counter) < length) return -1;
  value.assign(cursor, cursor + length);
  cursor += length;
  counter -= static_cast<int32_t>(length);
  return 0;
}

void put_u8(Data& out, uint8_t value) { out.push_back(value); }
void put_u16_be(Data& out, uint16_t value) { putBigEndian(out, value); }
void put_u32_be(Data& out, uint32_t value) { putBigEndian(out, value); }
void put_bytes(Data& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace loginsdk
