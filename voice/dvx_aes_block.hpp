#pragma once
// The AES block of the speech-server requests: AES-128 in ECB mode with PKCS#7 padding, under a
// key built afresh for every block from a shared 13-character key text over a 16-byte buffer
// filled with a pad byte. The key text and the pad byte are settings shared with the server.
// Any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"

inline constexpr size_t kAESBlockMaximumSize = 40960;
inline constexpr size_t kCipherKeyTextLength = 13;

struct DVXCipherKey {
  std::string keyText;  // its first 13 bytes are used
  uint8_t padByte = 0;

  std::array<uint8_t, 16> keyBytes() const;
};

// Appends the encrypted block of `plain`; 0, or -1 when the block would exceed
// kAESBlockMaximumSize or the cipher fails (nothing appended then).
int appendAESBlock(const DVXCipherKey& key, platform::ByteView plain, platform::Data& out);
// The plain bytes of a block; nothing when its size is not a positive multiple of 16, exceeds
// kAESBlockMaximumSize, or its padding is wrong.
std::optional<platform::Data> decryptAESBlock(const DVXCipherKey& key, platform::ByteView block);
