#pragma once
// The login SDK's small helpers: sealing with a fresh random padding, random keys, MD5, base64,
// and big-endian cursor readers and writers. Plain functions without state; any thread.
//
// Every reader takes the remaining-byte count and checks it: a reply's length fields are never
// trusted beyond the bytes that are there.
#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <cstdint>
#include <span>
#include <string>

#include "core/cipher/tea_cipher.hpp"
#include "platform/foundation/data.hpp"

namespace loginsdk {

using platform::ByteView;
using platform::Data;
using QuvokKey = std::array<uint8_t, cipher::kTeaKeyLength>;

// The buffers the protocol seals into and unseals from; plain texts longer than this are refused.
inline constexpr size_t kQuvokSealBufferLength = 10240;

// Fills `out` from the secure random source. False when that source failed: the caller fails its
// request rather than use a guessable key.
[[nodiscard]] bool random_key_bytes(std::span<uint8_t> out);

// Seals `data` with `key` and fresh random padding, appending to `out`. False when no random bytes
// could be had or the sealed text would not fit kQuvokSealBufferLength.
[[nodiscard]] bool quvok_seal(ByteView data, cipher::TeaKey key, Data& out);
// Unseals into a new buffer; nothing when the text is malformed or its plain text would exceed
// `capacity`.
std::optional<Data> quvok_unseal(ByteView sealed, cipher::TeaKey key, size_t capacity = kQuvokSealBufferLength);

std::array<uint8_t, 16> md5_digest(ByteView data);

// Standard base64 with "=" padding.
std::string base64_encode(ByteView data);
// Lower-case hexadecimal text.
std::string hex_string(ByteView data);

// Cursor readers: 0 when read (cursor advanced, counter reduced), -1 when the counter holds fewer
// bytes than the width (nothing changed).
int read_u8(const uint8_t*& cursor, int32_t& counter, uint8_t& value);
int read_u16_be(const uint8_t*& cursor, int32_t& counter, uint16_t& value);
int read_u32_be(const uint8_t*& cursor, int32_t& counter, uint32_t& value);
// Copies `length` bytes, or -1 when fewer remain.
int read_bytes(const uint8_t*& cursor, int32_t& counter, size_t length, Data& value);

void put_u8(Data& out, uint8_t value);
void put_u16_be(Data& out, uint16_t value);
void put_u32_be(Data& out, uint32_t value);
void put_bytes(Data& out, ByteView bytes);

// The counter for a whole buffer; buffers here never exceed the 16-bit frame length.
inline int32_t countOf(ByteView bytes) { return static_cast<int32_t>(std::min<size_t>(bytes.size(), INT32_MAX)); }

}  // namespace loginsdk
