#pragma once
// Message digests (OpenSSL's libcrypto). Any thread.
#include <array>
#include <cstdint>
#include <span>

namespace platform {

using MD5Digest = std::array<uint8_t, 16>;

MD5Digest md5Digest(std::span<const uint8_t> data);

using SHA1Digest = std::array<uint8_t, 20>;

SHA1Digest sha1Digest(std::span<const uint8_t> data);

}  // namespace platform
