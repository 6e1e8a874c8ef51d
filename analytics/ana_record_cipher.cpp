#include "analytics/ana_record_cipher.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "analytics/ana_log.hpp"

namespace {

constexpr uint8_t kFormat = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = std::array<uint8_t, AnaRecordCipher::kKeySize>;

std::optional<Key> readKey(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Key key;
  const ssize_t got = ::read(fd, key.data(), key.size());
  uint8_t extra;
  const ssize_t more = ::read(fd, &extra, 1);
  ::close(fd);
  if (got != static_cast<ssize_t>(key.size()) || more != 0) return std::nullopt;
  return key;
}

// Writes a fresh key through a private temporary file and a rename, so a reader never meets half
// a key and the file is never readable by others, not even for a moment.
std::optional<Key> writeNewKey(const std::filesystem::path& path) {
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                       ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::shared_ptr<AnaRecordCipher> AnaRecordCipher::forDirectory(const std::filesystem::path& directory) {
  const std::filesystem::path path = directory / kKeyFileName;
  std::optional<Key> key = readKey(path);
  if (!key) key = writeNewKey(path);
  if (!key) {
    AnaLog::line("ERROR: cannot read or make the record key");
    return nullptr;
  }
  return std::make_shared<AnaRecordCipher>(*key);
}

AnaRecordCipher::AnaRecordCipher(const std::array<uint8_t, kKeySize>& key) : key_(key) {
  sealContext_ = EVP_CIPHER_CTX_new();
  openContext_ = EVP_CIPHER_CTX_new();
  // The key schedule is made once; each record then sets only its nonce.
  if (sealContext_) EVP_EncryptInit_ex(sealContext_, EVP_aes_256_gcm(), nullptr, key_.data(), nullptr);
  if (openContext_) EVP_DecryptInit_ex(openContext_, EVP_aes_256_gcm(), nullptr, key_.data(), nullptr);
}

AnaRecordCipher::~AnaRecordCipher() {
  EVP_CIPHER_CTX_free(sealContext_);
  EVP_CIPHER_CTX_free(openContext_);
}

bool AnaRecordCipher::nextNonce(uint8_t* nonce) {
  if (nonceCounter_ == 0 && RAND_bytes(noncePrefix_.data(), static_cast<int>(noncePrefix_.size())) != 1) return false;
  std::copy(noncePrefix_.begin(), noncePrefix_.end(), nonce);
  for (int i = 0; i < 4; ++i) nonce[8 + i] = static_cast<uint8_t>(nonceCounter_ >> (24 - 8 * i));
  ++nonceCounter_;  // wrapping to 0 draws a new prefix
  return true;
}

std::optional<platform::Data> AnaRecordCipher::seal(platform::ByteView plain) {
  platform::Data out;
  if (!seal(plain, out)) return std::nullopt;
  return out;
}

bool AnaRecordCipher::seal(platform::ByteView plain, platform::Data& out) {
  std::lock_guard lock(mutex_);
  out.resize(1 + kNonceSize + plain.size() + kTagSize);
  out[0] = kFormat;
  uint8_t* nonce = out.data() + 1;
  uint8_t* body = nonce + kNonceSize;
  int length = 0, finalLength = 0;
  const bool ok = sealContext_ != nullptr && nextNonce(nonce) &&
                  EVP_EncryptInit_ex(sealContext_, nullptr, nullptr, nullptr, nonce) == 1 &&
                  EVP_EncryptUpdate(sealContext_, body, &length, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(sealContext_, body + length, &finalLength) == 1 &&
                  EVP_CIPHER_CTX_ctrl(sealContext_, EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size()) == 1;
  return ok;
}

std::optional<platform::Data> AnaRecordCipher::open(platform::ByteView sealed) {
  if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kFormat) return std::nullopt;
  std::lock_guard lock(mutex_);
  const uint8_t* nonce = sealed.data() + 1;
  const uint8_t* body = nonce + kNonceSize;
  const size_t bodySize = sealed.size() - 1 - kNonceSize - kTagSize;
  platform::Data out(bodySize);
  int length = 0, finalLength = 0;
  std::array<uint8_t, kTagSize> tag;
  std::copy_n(body + bodySize, kTagSize, tag.begin());
  const bool ok = openContext_ != nullptr &&
                  EVP_DecryptInit_ex(openContext_, nullptr, nullptr, nullptr, nonce) == 1 &&
                  EVP_DecryptUpdate(openContext_, out.data(), &length, body, static_cast<int>(bodySize)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(openContext_, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(openContext_, out.data() + length, &finalLength) == 1;
  if (!ok) return std::nullopt;
  return out;
}
