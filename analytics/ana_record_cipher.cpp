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

std::optional<platform::Data> AnaRecordCipher::seal(platform::ByteView plain) const {
  platform::Data out(1 + kNonceSize + plain.size() + kTagSize);
  out[0] = kFormat;
  uint8_t* nonce = out.data() + 1;
  uint8_t* body = nonce + kNonceSize;
  if (RAND_bytes(nonce, kNonceSize) != 1) return std::nullopt;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0, finalLength = 0;
  const bool ok = context != nullptr &&
                  EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key_.data(), nonce) == 1 &&
                  EVP_EncryptUpdate(context, body, &length, plain.data(), static_cast<int>(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(context, body + length, &finalLength) == 1 &&
                  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagSize, body + plain.size()) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<platform::Data> AnaRecordCipher::open(platform::ByteView sealed) const {
  if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kFormat) return std::nullopt;
  const uint8_t* nonce = sealed.data() + 1;
  const uint8_t* body = nonce + kNonceSize;
  const size_t bodySize = sealed.size() - 1 - kNonceSize - kTagSize;
  platform::Data out(bodySize);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int length = 0, finalLength = 0;
  std::array<uint8_t, kTagSize> tag;
  std::copy_n(body + bodySize, kTagSize, tag.begin());
  const bool ok = context != nullptr &&
                  EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key_.data(), nonce) == 1 &&
                  EVP_DecryptUpdate(context, out.data(), &length, body, static_cast<int>(bodySize)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(context, out.data() + length, &finalLength) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) return std::nullopt;
  return out;
}
