#pragma once
// The 16-round TEA block cipher and the padded chaining mode built on it, which the login
// protocol and the microblog gateway use to seal whole byte strings.
//
// A sealed string is a multiple of 8 bytes, at least 16: a head byte (5 random high bits, the pad
// count in the low 3), pad random bytes, 2 random salt bytes, the data, 7 zero bytes, chained
// block by block. Keys are 16 bytes read as four big-endian words; blocks two big-endian words.
//
// The random bytes of the head, the pad and the salt are the caller's (TeaPadding), so that each
// user picks its own source. Nothing here allocates or keeps state; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cipher {

inline constexpr size_t kTeaKeyLength = 16;
inline constexpr size_t kTeaBlockLength = 8;
using TeaKey = std::span<const uint8_t, kTeaKeyLength>;

// Random bytes for one seal: byte 0 feeds the head's high bits, then the pad bytes, then the salt.
using TeaPadding = std::array<uint8_t, 10>;

void tea_encrypt_block(const uint8_t* in, TeaKey key, uint8_t* out);
void tea_decrypt_block(const uint8_t* in, TeaKey key, uint8_t* out);

// The sealed length of `dataLength` bytes: dataLength + pad + 10, a multiple of 8.
size_t tea_sealed_length(size_t dataLength);

// Seals `data` into `out`, which must hold tea_sealed_length(data.size()) bytes; returns that
// length.
size_t tea_seal(std::span<const uint8_t> data, TeaKey key, const TeaPadding& padding, uint8_t* out);

// Unseals into `out`. `length` gives the capacity and receives the plain length. False, with
// nothing of `out` trusted, when the string is malformed: not a multiple of 8, shorter than 16, a
// pad that leaves a negative or too long plain text, or trailing bytes that are not zero.
bool tea_unseal(std::span<const uint8_t> sealed, TeaKey key, uint8_t* out, size_t& length);

}  // namespace cipher
