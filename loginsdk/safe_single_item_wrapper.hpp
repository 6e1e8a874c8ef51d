#pragma once
// SafeSingleItemWrapper keeps the login SDK's two device secrets across launches in one keychain
// item: the ksid the login server hands out ("kSecValueData") and the key that seals the
// password ticket ("kSecAttrAccount"), both inside the item's secret payload.
//
// A property list of the item's name in Documents, where older installs kept these values, is
// read once at creation, moved into the item and deleted. A value the store refuses to write is
// kept in memory for the rest of the process; nothing is ever written to a file. A store that
// cannot be read answers no value. Main thread only.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/security/keychain_item.hpp"

namespace loginsdk {

class SafeSingleItemWrapper {
 public:
  SafeSingleItemWrapper(std::string identifier, std::string accessGroup,
                        std::shared_ptr<platform::SecretStore> store = platform::SecretStore::system());

  // True when the stored value changed; false for a null value or one equal to the stored one.
  bool setSafeObject(const platform::Value& value, std::string_view key);
  // The value (null when none, or when the store cannot be read).
  platform::Value safeObjectForKey(std::string_view key) const;
  // Forgets everything: the item, the values kept in memory and an old file of the item's name.
  void resetSafeKeychainItem();

  static std::filesystem::path dataSafeFilePathWithName(const std::string& name);

 private:
  void moveFileIntoItem();

  platform::KeychainItem wapper_;
  platform::Value wapperDict_;  // values whose keychain write failed
  std::filesystem::path filePath_;
};

}  // namespace loginsdk
