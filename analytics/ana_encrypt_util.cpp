/*
 * Encrypts and decrypts byte buffers with DES-CBC and makes MD5 texts. Both cipher directions
 * first derive the key schedule and the initialisation vector from the key text, then run one CBC
 * pass over whole 8-byte blocks. Encryption adds the padding that decryption later checks and
 * strips, so the two must change together. The cipher object handed out by number only forwards to
 * these static functions.
 */
#include "analytics/ana_encrypt_util.hpp"

// Single DES is gone from OpenSSL's default provider; its block functions remain and are what the
// wire format needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>

#include "analytics/ana_log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

constexpr size_t kBlock = 8;

// Copies the first 8 key bytes twice and ignores the rest; a shorter key returns false with both
// outputs unwritten. The vector needs a fresh copy for each call because DES_ncbc_encrypt
// overwrites it as it runs.
bool prepareKey(std::string_view key, DES_key_schedule& schedule, DES_cblock& iv) {
  if (key.size() < kBlock) return false;
  DES_cblock keyBlock;
  std::memcpy(keyBlock, key.data(), kBlock);
  std::memcpy(iv, key.data(), kBlock);
  // The unchecked variant skips the parity test, which ordinary key text would usually fail.
  DES_set_key_unchecked(&keyBlock, &schedule);
  return true;
}

}  // namespace

std::shared_ptr<AnaEncrypt> AnaEncryptUtil::getEncrypt(int encAlg) {
  if (encAlg != kEncAlgDES) {
    AnaLog::line("ERROR: unsupported enc type");
    return nullptr;
  }
  static platform::NeverDestroyed<std::shared_ptr<AnaEncrypt>> des(std::make_shared<DESAnaEncryptUtil>());
  return *des;
}

std::optional<platform::Data> AnaEncryptUtil::enCryptDES(platform::ByteView data, std::string_view key) {
  DES_key_schedule schedule;
  DES_cblock iv;
  if (!prepareKey(key, schedule, iv)) {
    AnaLog::always("error encrypt");
    return std::nullopt;
  }
  // Padding is 1 to 8 bytes, each holding the count: 13 bytes gain three 3s and become 16, while
  // 16 bytes gain a whole block and become 24. Even empty input yields one block.
  const size_t padding = kBlock - data.size() % kBlock;
  platform::Data plain(data.begin(), data.end());
  plain.insert(plain.end(), padding, static_cast<uint8_t>(padding));
  platform::Data out(plain.size());
  DES_ncbc_encrypt(plain.data(), out.data(), static_cast<long>(plain.size()), &schedule, &iv, DES_ENCRYPT);
  return out;
}

std::optional<platform::Data> AnaEncryptUtil::deCryptDES(platform::ByteView data, std::string_view key) {
  DES_key_schedule schedule;
  DES_cblock iv;
  // Encryption yields whole blocks and at least one of them, so other lengths are refused. The
  // empty test also protects out.back() below.
  if (data.empty() || data.size() % kBlock != 0 || !prepareKey(key, schedule, iv)) {
    AnaLog::always("error decrpt");
    return std::nullopt;
  }
  platform::Data out(data.size());
  DES_ncbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &schedule, &iv, DES_DECRYPT);
  const size_t padding = out.back();
  bool valid = padding >= 1 && padding <= kBlock;
  // Each of the last `padding` bytes must equal the count. Sixteen bytes ending in 3, 3, 3 shrink
  // to 13; a last byte of 0 or 9 fails the range test before this loop reads anything.
  for (size_t i = 0; valid && i < padding; ++i) valid = out[out.size() - 1 - i] == padding;
  if (!valid) {
    AnaLog::always("error decrpt");
    return std::nullopt;
  }
  out.resize(out.size() - padding);
  return out;
}

std::string AnaEncryptUtil::MD5(std::string_view text) {
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  text = text.substr(0, text.find('\0'));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}
