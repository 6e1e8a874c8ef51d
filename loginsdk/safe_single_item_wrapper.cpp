/*
 * Stores values in one keychain item and falls back to memory when a write fails. Construction
 * first moves the values of an old file into the item; after that, reads look in the memory
 * dictionary before the item, and a successful write removes the key from memory so that the two
 * cannot disagree.
 */
#include "loginsdk/safe_single_item_wrapper.hpp"

#include "loginsdk/quvok_log.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"

namespace loginsdk {

SafeSingleItemWrapper::SafeSingleItemWrapper(std::string identifier, std::string accessGroup,
                                             std::shared_ptr<platform::SecretStore> store)
    : wapper_(identifier, std::move(accessGroup), std::move(store)),
      wapperDict_(platform::Value::Dictionary()),
      filePath_(dataSafeFilePathWithName(identifier)) {
  // Runs last because it uses the item, the dictionary and the path set up above.
  moveFileIntoItem();
}

std::filesystem::path SafeSingleItemWrapper::dataSafeFilePathWithName(const std::string& name) {
  return platform::Sandbox::documentsDirectory() / name;
}

void SafeSingleItemWrapper::moveFileIntoItem() {
  if (!platform::fileExists(filePath_)) return;
  auto file = platform::readPropertyListFile(filePath_);
  if (!file.ok() || !file.value().isDictionary()) return;  // an unreadable file is left alone
  bool allStored = true;
  for (std::string_view key : {platform::kSecValueData, platform::kSecAttrAccount}) {
    const platform::Value& value = file.value()[key];
    if (value.isNull()) continue;
    auto held = wapper_.objectForKey(key);
    // An equal value needs no write; a different one in the item is replaced by the file's.
    if (held.ok() && held.value() == value) continue;
    if (!wapper_.setObjectForKey(key, value).ok()) {
      wapperDict_.set(std::string(key), value);
      allStored = false;
    }
  }
  // The file is kept if a write failed, so the next creation can try the move again.
  if (allStored) (void)platform::removeItem(filePath_);
}

bool SafeSingleItemWrapper::setSafeObject(const platform::Value& value, std::string_view key) {
  // The comparison includes values held only in memory, so setting such a value again returns
  // false and does not retry the keychain.
  if (value.isNull() || safeObjectForKey(key) == value) return false;
  const platform::Status stored = wapper_.setObjectForKey(key, value);
  if (!stored.ok()) {
    quvokDebug("keychain write failed, the value is kept for this run only");
    wapperDict_.set(std::string(key), value);
  } else {
    // A value left over from an earlier failed write would otherwise hide the new one from
    // safeObjectForKey().
    wapperDict_.remove(key);
  }
  return true;
}

platform::Value SafeSingleItemWrapper::safeObjectForKey(std::string_view key) const {
  if (wapperDict_.contains(key)) return wapperDict_[key];
  auto value = wapper_.objectForKey(key);
  if (!value.ok()) {
    quvokDebug("%s(%d) <<<<  Keychain  >>>> ERROR, no value", __func__, __LINE__);
    return {};
  }
  return value.value();
}

void SafeSingleItemWrapper::resetSafeKeychainItem() {
  (void)wapper_.resetKeychainItem();
  wapperDict_ = platform::Value(platform::Value::Dictionary());
  // A file left behind would be moved back into the item at the next creation.
  if (platform::fileExists(filePath_)) (void)platform::removeItem(filePath_);
}

}  // namespace loginsdk
