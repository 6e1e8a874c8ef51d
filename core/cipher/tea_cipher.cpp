/*
 * Encrypts 8-byte blocks with 16 TEA rounds and chains them to seal whole byte strings. Sealing
 * XORs each plain block with the previous cipher block before encryption, and the result with the
 * previous encryption input afterwards. Unsealing carries the same two values forward to undo both
 * steps. The pad count is computed from the data length when sealing and read back from the head
 * byte when unsealing; the zero tail is checked last, after the data has been written out.
 */
#include "core/cipher/tea_cipher.hpp"

#include <cstring>

namespace cipher {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr int kRounds = 16;
constexpr size_t kSaltLength = 2;
constexpr size_t kZeroTailLength = 7;

// Shifts make the result independent of the host's byte order and of the pointer's alignment.
uint32_t loadBigEndian(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void storeBigEndian(uint32_t value, uint8_t* p) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

struct KeyWords {
  uint32_t k0, k1, k2, k3;
  explicit KeyWords(TeaKey key)
      : k0(loadBigEndian(key.data())), k1(loadBigEndian(key.data() + 4)),
        k2(loadBigEndian(key.data() + 8)), k3(loadBigEndian(key.data() + 12)) {}
};

// With 5 data bytes, 5 + 10 = 15 needs 1 pad byte; with 6 the sum is already 16 and needs none.
// The result is 0 to 7, which fits the three low bits of the head.
size_t padCount(size_t dataLength) {
  const size_t rest = (dataLength + 1 + kSaltLength + kZeroTailLength) % kTeaBlockLength;
  return rest == 0 ? 0 : kTeaBlockLength - rest;
}

void xorBlock(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  for (size_t i = 0; i < kTeaBlockLength; ++i) out[i] = a[i] ^ b[i];
}

}  // namespace

// The input is fully loaded before anything is stored, so `in` and `out` may be the same buffer.
void tea_encrypt_block(const uint8_t* in, TeaKey key, uint8_t* out) {
  const KeyWords k(key);
  uint32_t y = loadBigEndian(in);
  uint32_t z = loadBigEndian(in + 4);
  uint32_t sum = 0;
  for (int round = 0; round < kRounds; ++round) {
    sum += kDelta;
    y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    // Uses the y just updated, so decryption has to undo z before y.
    z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
  }
  storeBigEndian(y, out);
  storeBigEndian(z, out + 4);
}

void tea_decrypt_block(const uint8_t* in, TeaKey key, uint8_t* out) {
  const KeyWords k(key);
  uint32_t y = loadBigEndian(in);
  uint32_t z = loadBigEndian(in + 4);
  // Wraps modulo 2^32 to 0xE3779B90, the value `sum` has after the last encryption round.
  uint32_t sum = kDelta * kRounds;
  for (int round = 0; round < kRounds; ++round) {
    z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
    y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    sum -= kDelta;
  }
  storeBigEndian(y, out);
  storeBigEndian(z, out + 4);
}

size_t tea_sealed_length(size_t dataLength) {
  return dataLength + padCount(dataLength) + 1 + kSaltLength + kZeroTailLength;
}

// `data` and `out` must not overlap: with a shared start, each block written would cover data
// bytes not yet read.
size_t tea_seal(std::span<const uint8_t> data, TeaKey key, const TeaPadding& padding, uint8_t* out) {
  const size_t pad = padCount(data.size());
  const size_t total = tea_sealed_length(data.size());
  uint8_t previousCipher[kTeaBlockLength] = {};
  uint8_t previousInput[kTeaBlockLength] = {};
  uint8_t block[kTeaBlockLength];
  // The plain stream is produced byte by byte: head, pad, salt, data, zero tail.
  const size_t headerLength = 1 + pad + kSaltLength;
  auto plainByte = [&](size_t index) -> uint8_t {
    if (index == 0) return static_cast<uint8_t>((padding[0] & 0xF8) | pad);
    // The header is at most 1 + 7 + 2 = 10 bytes, so the index stays inside `padding`.
    if (index < headerLength) return padding[index];
    const size_t dataIndex = index - headerLength;
    return dataIndex < data.size() ? data[dataIndex] : 0;
  };
  for (size_t offset = 0; offset < total; offset += kTeaBlockLength) {
    for (size_t i = 0; i < kTeaBlockLength; ++i) block[i] = plainByte(offset + i) ^ previousCipher[i];
    uint8_t encrypted[kTeaBlockLength];
    tea_encrypt_block(block, key, encrypted);
    // Must run before `previousInput` is replaced, because it needs the input of the block before.
    // For the first block both chaining values are zero and change nothing.
    xorBlock(encrypted, previousInput, out + offset);
    std::memcpy(previousInput, block, kTeaBlockLength);
    std::memcpy(previousCipher, out + offset, kTeaBlockLength);
  }
  return total;
}

// `sealed` and `out` must not overlap, since `previousCipher` points into `sealed` while `out` is
// being filled. `length` changes only on success.
bool tea_unseal(std::span<const uint8_t> sealed, TeaKey key, uint8_t* out, size_t& length) {
  const size_t capacity = length;
  if (sealed.size() % kTeaBlockLength != 0 || sealed.size() < 2 * kTeaBlockLength) return false;
  uint8_t input[kTeaBlockLength];
  tea_decrypt_block(sealed.data(), key, input);
  const size_t pad = input[0] & 7;
  const size_t overhead = pad + 1 + kSaltLength + kZeroTailLength;
  // Keeps the subtraction below from wrapping: 16 sealed bytes with a pad of 7 have an overhead of
  // 17.
  if (sealed.size() < overhead) return false;
  const size_t plainLength = sealed.size() - overhead;
  if (plainLength > capacity) return false;

  // Walks the plain stream; bytes of the first block come straight from `input`.
  const uint8_t* previousCipher = sealed.data();
  size_t blockOffset = 0;        // offset of the block held in `plain`
  uint8_t plain[kTeaBlockLength];
  std::memcpy(plain, input, kTeaBlockLength);
  // Indexes must not go back to an earlier block, as only the current one is held and `index -
  // blockOffset` would wrap.
  auto plainAt = [&](size_t index, uint8_t& value) {
    while (index >= blockOffset + kTeaBlockLength) {
      const size_t next = blockOffset + kTeaBlockLength;
      if (next + kTeaBlockLength > sealed.size()) return false;
      uint8_t mixed[kTeaBlockLength];
      // `input` still holds the previous block's decryption, which is what tea_seal kept as
      // `previousInput`.
      xorBlock(sealed.data() + next, input, mixed);
      tea_decrypt_block(mixed, key, input);
      for (size_t i = 0; i < kTeaBlockLength; ++i) plain[i] = input[i] ^ previousCipher[i];
      previousCipher = sealed.data() + next;
      blockOffset = next;
    }
    value = plain[index - blockOffset];
    return true;
  };
  const size_t start = 1 + pad + kSaltLength;
  for (size_t i = 0; i < plainLength; ++i) {
    if (!plainAt(start + i, out[i])) return false;
  }
  // The tail ends exactly at the end of `sealed`, so this loop also takes the walk through the
  // last block.
  for (size_t i = 0; i < kZeroTailLength; ++i) {
    uint8_t value = 0;
    if (!plainAt(start + plainLength + i, value) || value != 0) return false;
  }
  length = plainLength;
  return true;
}

}  // namespace cipher
