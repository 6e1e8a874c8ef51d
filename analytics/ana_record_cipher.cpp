/*
 * Seals and opens single records with an authenticated cipher, and finds or makes the key they
 * need. forDirectory settles the key first: from the secret store, else from an old key file, else
 * from random bytes. The constructor then loads it into two contexts, one for each direction, and
 * seal and open set a nonce for each record. Both work under one lock, because a context holds the
 * state of the operation in progress.
 */
#include "analytics/ana_record_cipher.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "analytics/ana_log.hpp"
#include "platform/security/keychain_item.hpp"

namespace {

constexpr uint8_t kFormat = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Key = std::array<uint8_t, AnaRecordCipher::kKeySize>;

std::optional<Key> readKeyFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  Key key;
  const ssize_t got = ::read(fd, key.data(), key.size());
  uint8_t extra;
  // Asks for one byte past the key to prove the file ends there: a file of 33 bytes gives 1 here
  // and is refused, as is a short one.
  const ssize_t more = ::read(fd, &extra, 1);
  ::close(fd);
  if (got != static_cast<ssize_t>(key.size()) || more != 0) return std::nullopt;
  return key;
}

// A missing value and one of the wrong size both give nothing, which forDirectory takes as "no key
// yet".
std::optional<Key> keyFrom(const platform::Value& value) {
  if (!value.isData() || value.asData().size() != AnaRecordCipher::kKeySize) return std::nullopt;
  Key key;
  std::copy_n(value.asData().begin(), key.size(), key.begin());
  return key;
}

// The key file of earlier versions and the temporaries ("<name>.XXXXXX") its killed writes left.
void removeKeyFiles(const std::filesystem::path& directory) {
  const std::string prefix = std::string(AnaRecordCipher::kKeyFileName) + ".";
  std::error_code error;
  std::filesystem::remove(directory / AnaRecordCipher::kKeyFileName, error);
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The length test limits removal to names with exactly six characters after the prefix, so
    // other files sharing the prefix stay.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && it->is_regular_file()) {
      // Kept apart from the loop's own error, so one file that cannot be removed does not end the
      // scan.
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace

std::shared_ptr<AnaRecordCipher> AnaRecordCipher::forDirectory(const std::filesystem::path& directory,
                                                               std::shared_ptr<platform::SecretStore> store) {
  if (!store) store = platform::SecretStore::system();
  // One item per record folder, so two stores never share a key.
  std::error_code error;
  // Relative and absolute spellings of one folder must name the same keychain item, or its records
  // would seem to have no key. Symbolic links are not resolved.
  const std::filesystem::path absolute = std::filesystem::absolute(directory, error).lexically_normal();
  platform::KeychainItem item(std::string(kKeyItemIdentifier), (error ? directory : absolute).string(), store);
  const auto stored = item.objectForKey(platform::kSecValueData);
  // A failed read is not the same as a missing key: going on would put a new key over one that
  // stored records still need.
  if (!stored.ok()) {
    AnaLog::line("ERROR: cannot read the record key: " + stored.error().description);
    return nullptr;
  }
  std::optional<Key> key = keyFrom(stored.value());
  if (!key) {
    // A key an earlier version kept in a file keeps its records readable; else a fresh one.
    key = readKeyFile(directory / kKeyFileName);
    Key fresh;
    if (!key && RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) == 1) key = fresh;
    if (!key || !item.setObjectForKey(platform::kSecValueData, platform::Data(key->begin(), key->end())).ok()) {
      AnaLog::line("ERROR: cannot make the record key");
      return nullptr;
    }
  }
  // Must follow the successful write to the store, since until then the file may hold the only
  // copy of the key. It also runs when the store already had the key, clearing leftovers.
  removeKeyFiles(directory);
  return std::make_shared<AnaRecordCipher>(*key);
}

AnaRecordCipher::AnaRecordCipher(const std::array<uint8_t, kKeySize>& key) : key_(key) {
  // A failed allocation leaves a null context, which seal and open test for and report as failure.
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

// The caller holds the lock. GCM breaks down if a nonce repeats under one key, hence the counter,
// written high byte first: 258 becomes 0, 0, 1, 2. If the random draw fails the counter stays 0,
// so the next call draws again.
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
  // GCM ciphertext is as long as its plaintext, so 100 bytes become 1 + 12 + 100 + 16 = 129.
  // `plain` must not lie in `out`, whose storage may move here.
  out.resize(1 + kNonceSize + plain.size() + kTagSize);
  out[0] = kFormat;
  uint8_t* nonce = out.data() + 1;
  uint8_t* body = nonce + kNonceSize;
  int length = 0, finalLength = 0;
  // The tag exists only after the final call. On failure `out` holds an incomplete record and must
  // not be used.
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
  // The tag has to be set before the final call, which checks it. Decrypted bytes are already in
  // `out` by then but unproven, so a failure discards them all.
  const bool ok = openContext_ != nullptr &&
                  EVP_DecryptInit_ex(openContext_, nullptr, nullptr, nullptr, nonce) == 1 &&
                  EVP_DecryptUpdate(openContext_, out.data(), &length, body, static_cast<int>(bodySize)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(openContext_, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(openContext_, out.data() + length, &finalLength) == 1;
  if (!ok) return std::nullopt;
  return out;
}
