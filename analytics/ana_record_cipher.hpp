#pragma once
// The cipher of stored records. Records at rest are sealed with AES-256-GCM under a random key
// made for this install and kept in a file beside the database that only the user may read
// (mode 0600); no other program reads the stored format, so no fixed key is needed. A sealed
// record is a format byte (1), a 12-byte nonce, the ciphertext and a 16-byte tag; opening one
// sealed under another key, or altered, fails. Stateless after loading; any thread.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/foundation/data.hpp"

class AnaRecordCipher {
 public:
  static constexpr const char* kKeyFileName = ".analytics.key";
  static constexpr size_t kKeySize = 32;

  // The cipher of the key file in `directory`, making the key when the file is missing or not a
  // key; nothing when no key can be read or written there.
  static std::shared_ptr<AnaRecordCipher> forDirectory(const std::filesystem::path& directory);

  explicit AnaRecordCipher(const std::array<uint8_t, kKeySize>& key) : key_(key) {}

  std::optional<platform::Data> seal(platform::ByteView plain) const;
  std::optional<platform::Data> open(platform::ByteView sealed) const;

 private:
  std::array<uint8_t, kKeySize> key_;
};
