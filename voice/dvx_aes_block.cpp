/*
 * Turns plain bytes into a padded cipher block and back, one OpenSSL routine serving both
 * directions. The two public functions check sizes before calling it, and no cipher state outlives
 * a call.
 */
#include "voice/dvx_aes_block.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace {

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

std::optional<platform::Data> run(const DVXCipherKey& key, platform::ByteView input, bool encrypt) {
  Context context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  const auto keyBytes = key.keyBytes();
  if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, keyBytes.data(), nullptr, encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // Padding can make the output up to 16 bytes longer than the input: 16 plain bytes encrypt to
  // 32.
  platform::Data output(input.size() + 16);
  int written = 0;
  int finished = 0;
  if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output.data() + written, &finished) != 1) {
    return std::nullopt;
  }
  // Decrypting drops the padding, so a 32-byte block may shrink to 20 bytes here.
  output.resize(static_cast<size_t>(written + finished));
  return output;
}

}  // namespace

std::array<uint8_t, 16> DVXCipherKey::keyBytes() const {
  std::array<uint8_t, 16> bytes;
  bytes.fill(padByte);
  // A shorter key text simply leaves more pad bytes; the last three bytes are always padding.
  std::copy_n(keyText.begin(), std::min(keyText.size(), kCipherKeyTextLength), bytes.begin());
  return bytes;
}

int appendAESBlock(const DVXCipherKey& key, platform::ByteView plain, platform::Data& out) {
  // Padding adds 1 to 16 bytes, so 40959 plain bytes just fit (40960), while 40960 would need
  // 40976.
  if ((plain.size() / 16 + 1) * 16 > kAESBlockMaximumSize) return -1;
  const auto block = run(key, plain, true);
  if (!block) return -1;
  out.insert(out.end(), block->begin(), block->end());
  return 0;
}

std::optional<platform::Data> decryptAESBlock(const DVXCipherKey& key, platform::ByteView block) {
  if (block.empty() || block.size() % 16 != 0 || block.size() > kAESBlockMaximumSize) return std::nullopt;
  return run(key, block, false);
}
