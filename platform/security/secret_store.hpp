#pragma once
// Where keychain items keep their secrets. The system store is the desktop's Secret Service
// (through libsecret) when one answers on the session bus; without one, items live in this
// process's memory only and are gone at exit. Secrets are never written to a plain file.
//
// An item is named by an identifier and an access group; its payload is opaque bytes.
// Any thread (the memory store locks; libsecret's calls are synchronous and thread-safe).
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kSecretStoreErrorDomain = "SecretStoreErrorDomain";

struct SecretItemName {
  std::string identifier;
  std::string accessGroup;  // empty: none
  auto operator<=>(const SecretItemName&) const = default;
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The item's payload; nothing when there is no such item; an error when the store failed.
  virtual Result<std::optional<Data>> load(const SecretItemName& name) = 0;
  virtual Status save(const SecretItemName& name, ByteView payload) = 0;
  // Removing an item that does not exist is success.
  virtual Status remove(const SecretItemName& name) = 0;
  // True when items outlive the process.
  virtual bool isPersistent() const = 0;

  // The Secret Service when one answers at the first call, else the memory store; decided once.
  static std::shared_ptr<SecretStore> system();
  // The process-wide memory store.
  static std::shared_ptr<SecretStore> memoryOnly();
  // The Secret Service of the current session bus, or nothing when none answers now.
  static std::shared_ptr<SecretStore> secretServiceIfAvailable();
};

}  // namespace platform
