// The installation's own sealing key, in place of a key built into every copy of the program.
#include "loginsdk/mem_sig.hpp"
#include "loginsdk/quvok_log.hpp"
#include "platform/security/keychain_item.hpp"

namespace loginsdk {
namespace {

// Empty until a key has been read from or written to the store; failures are not cached, so the
// next call tries again.
std::optional<QuvokKey>& cachedKey() {
  static std::optional<QuvokKey> key;
  return key;
}

std::optional<QuvokKey> keyFrom(const platform::Value& value) {
  if (!value.isData() || value.asData().size() != 16) return std::nullopt;
  QuvokKey key;
  std::copy_n(value.asData().begin(), key.size(), key.begin());
  return key;
}

}  // namespace

std::optional<QuvokKey> quvokDefaultSealingKey() {
  if (cachedKey()) return cachedKey();
  platform::KeychainItem item("QuvokSealingKey", "");
  auto stored = item.objectForKey(platform::kSecValueData);
  // An unreadable store ends here rather than drawing a new key, which could replace one that
  // earlier tickets were sealed with.
  if (!stored.ok()) {
    quvokWarning("no sealing key: the secret store cannot be read");
    return std::nullopt;
  }
  if (auto key = keyFrom(stored.value())) return cachedKey() = key;
  QuvokKey fresh;
  if (!random_key_bytes(fresh)) {
    quvokWarning("no sealing key: no secure random bytes");
    return std::nullopt;
  }
  // The key is handed out only once stored, since a ticket sealed under an unsaved key could not
  // be opened after a restart.
  if (!item.setObjectForKey(platform::kSecValueData, platform::Data(fresh.begin(), fresh.end())).ok()) {
    quvokWarning("no sealing key: the secret store refused it");
    return std::nullopt;
  }
  return cachedKey() = fresh;
}

// Clears the cache alone; a stored key is read again at the next call.
void resetQuvokDefaultSealingKeyForTesting() { cachedKey().reset(); }

}  // namespace loginsdk
