/*
 * Computes MD5 and SHA-1 over a whole buffer in one EVP_Digest call; the 16-byte and 20-byte
 * arrays are exactly the sizes the two algorithms write.
 */
#include "platform/security/digest.hpp"

#include <openssl/evp.h>

namespace platform {

MD5Digest md5Digest(std::span<const uint8_t> data) {
  MD5Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

SHA1Digest sha1Digest(std::span<const uint8_t> data) {
  SHA1Digest digest{};
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha1(), nullptr);
  return digest;
}

}  // namespace platform
