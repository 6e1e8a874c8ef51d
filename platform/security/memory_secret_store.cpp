/*
 * Holds secrets in a mutex-guarded map and chooses the store the process uses. system() takes the
 * secret service if there is one and otherwise the same instance that memoryOnly() returns, so
 * both then see the same items.
 */
#include <map>
#include <mutex>

#include "platform/foundation/never_destroyed.hpp"
#include "platform/security/secret_store.hpp"

namespace platform {
namespace {

// Items of this process only: the fallback when no Secret Service answers.
class MemorySecretStore final : public SecretStore {
 public:
  Result<std::optional<Data>> load(const SecretItemName& name) override {
    std::lock_guard lock(mutex_);
    auto found = items_.find(name);
    // An unknown name is a success holding an empty optional, which callers can tell from an
    // error.
    if (found == items_.end()) return std::optional<Data>();
    return std::optional<Data>(found->second);
  }
  Status save(const SecretItemName& name, ByteView payload) override {
    std::lock_guard lock(mutex_);
    // The view does not own its bytes, so they are copied.
    items_[name] = Data(payload.begin(), payload.end());
    return {};
  }
  Status remove(const SecretItemName& name) override {
    std::lock_guard lock(mutex_);
    items_.erase(name);
    return {};
  }
  bool isPersistent() const override { return false; }

 private:
  std::mutex mutex_;
  std::map<SecretItemName, Data> items_;
};

}  // namespace

std::shared_ptr<SecretStore> SecretStore::memoryOnly() {
  static NeverDestroyed<std::shared_ptr<SecretStore>> store(std::make_shared<MemorySecretStore>());
  return store.get();
}

std::shared_ptr<SecretStore> SecretStore::system() {
  // Decided once, on the first call; a service that appears later is not picked up.
  static NeverDestroyed<std::shared_ptr<SecretStore>> store([] {
    auto service = secretServiceIfAvailable();
    return service ? service : memoryOnly();
  }());
  return store.get();
}

}  // namespace platform
