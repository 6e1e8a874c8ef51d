#pragma once
// The cipher of stored records. Records at rest are sealed with AES-256-GCM under a random key
// made for this install and kept in the secret store (a keychain item per record folder), never
// in a file: without a Secret Service the key lives in memory only, and records stored by an
// earlier run then no longer open and are dropped at their first read. A key file an earlier
// version left beside the database moves into the store and is deleted, with any temporary of
// it a killed write left. No other program reads the stored format, so no fixed key is needed. A sealed
// record is a format byte (1), a 12-byte nonce, the ciphertext and a 16-byte tag; opening one
// sealed under another key, or altered, fails. Nonces are a random 8-byte prefix, drawn afresh
// for each cipher object and whenever its 4-byte counter wraps, followed by the counter.
// Any thread: the cipher contexts, made once per object, are used under its lock.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/data.hpp"
#include "platform/security/secret_store.hpp"

class AnaRecordCipher {
 public:
  // The file earlier versions kept the key in; only read to move it into the secret store.
  static constexpr const char* kKeyFileName = ".analytics.key";
  static constexpr const char* kKeyItemIdentifier = "AnalyticsRecordKey";
  static constexpr size_t kKeySize = 32;

  // The cipher of the records in `directory`, its key from `store` (the system's by default),
  // made when there is none; nothing when the store cannot be read or refuses a new key.
  static std::shared_ptr<AnaRecordCipher> forDirectory(const std::filesystem::path& directory,
                                                       std::shared_ptr<platform::SecretStore> store = nullptr);

  explicit AnaRecordCipher(const std::array<uint8_t, kKeySize>& key);
  ~AnaRecordCipher();
  AnaRecordCipher(const AnaRecordCipher&) = delete;
  AnaRecordCipher& operator=(const AnaRecordCipher&) = delete;

  std::optional<platform::Data> seal(platform::ByteView plain);
  // The same into `out`, reusing its storage (batches seal many records into one buffer).
  bool seal(platform::ByteView plain, platform::Data& out);
  std::optional<platform::Data> open(platform::ByteView sealed);

 private:
  bool nextNonce(uint8_t* nonce);

  std::mutex mutex_;
  std::array<uint8_t, kKeySize> key_;
  struct evp_cipher_ctx_st* sealContext_ = nullptr;
  struct evp_cipher_ctx_st* openContext_ = nullptr;
  std::array<uint8_t, 8> noncePrefix_{};
  uint32_t nonceCounter_ = 0;
};
