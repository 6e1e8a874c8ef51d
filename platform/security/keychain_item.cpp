/*
 * Keeps a dictionary of values in memory and mirrors it to a secret store as one property list.
 * The constructor loads it, reads are answered from memory, and a write encodes and saves the
 * whole dictionary before memory changes.
 */
#include "platform/security/keychain_item.hpp"

#include "platform/foundation/property_list.hpp"

namespace platform {

KeychainItem::KeychainItem(std::string identifier, std::string accessGroup, std::shared_ptr<SecretStore> store)
    : name_{std::move(identifier), std::move(accessGroup)}, store_(std::move(store)), values_(Value::Dictionary()) {
  auto payload = store_->load(name_);
  if (!payload.ok()) {
    loadError_ = payload.error();
    return;
  }
  // Nothing stored yet is not an error: the item starts with an empty dictionary.
  if (!payload.value()) return;
  auto decoded = propertyListFromData(*payload.value());
  if (decoded.ok() && decoded.value().isDictionary()) {
    values_ = decoded.value();
  } else {
    loadError_ = Error{std::string(kSecretStoreErrorDomain), -2, "keychain item payload is unreadable", Value()};
  }
}

Result<Value> KeychainItem::objectForKey(std::string_view key) const {
  if (loadError_) return *loadError_;
  return values_[std::string(key)];
}

Status KeychainItem::setObjectForKey(std::string_view key, const Value& value) {
  // Changes go into a copy, so an early return below leaves `values_` untouched.
  Value updated = values_;
  updated.set(std::string(key), value);
  auto payload = dataFromPropertyList(updated, PropertyListFormat::Binary);
  if (!payload.ok()) return payload.error();
  Status saved = store_->save(name_, *payload);
  if (!saved.ok()) return saved;
  values_ = std::move(updated);
  // The store now holds a payload written from these values, so an earlier load failure no longer
  // applies.
  loadError_.reset();
  return {};
}

Status KeychainItem::resetKeychainItem() {
  values_ = Value(Value::Dictionary());
  loadError_.reset();
  return store_->remove(name_);
}

}  // namespace platform
