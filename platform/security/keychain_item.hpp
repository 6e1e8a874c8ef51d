#pragma once
// A keychain item: one generic-password entry named by an identifier (and an access group),
// holding values by key (the keychain's attribute names, "kSecValueData", "kSecAttrAccount" …).
// Every value, the account attribute included, lives in the item's secret payload, so nothing of
// it is readable outside the secret store. The payload is a binary property list of the values.
//
// The item is read once when opened; a write replaces the whole item in the store. A read or a
// write that the store refuses surfaces as an Error, and a failed write leaves the values as
// they were. Thread-safety: one thread at a time.
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"
#include "platform/security/secret_store.hpp"

namespace platform {

inline constexpr std::string_view kSecValueData = "kSecValueData";
inline constexpr std::string_view kSecAttrAccount = "kSecAttrAccount";
inline constexpr std::string_view kSecAttrGeneric = "kSecAttrGeneric";

class KeychainItem {
 public:
  KeychainItem(std::string identifier, std::string accessGroup,
               std::shared_ptr<SecretStore> store = SecretStore::system());

  // The value for the key: null when unset; an error when the item could not be read.
  Result<Value> objectForKey(std::string_view key) const;
  Status setObjectForKey(std::string_view key, const Value& value);
  // Deletes the item from the store and starts afresh with no values.
  Status resetKeychainItem();

  const SecretStore& store() const { return *store_; }

 private:
  SecretItemName name_;
  std::shared_ptr<SecretStore> store_;
  Value values_;                    // a dictionary
  std::optional<Error> loadError_;  // the store's answer when the item was opened
};

}  // namespace platform
