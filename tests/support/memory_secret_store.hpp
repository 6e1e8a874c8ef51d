#pragma once
// A secret store kept in a map the test can read, for code that stores tokens and sessions.
#include <map>
#include <optional>

#include "platform/security/secret_store.hpp"

namespace testsupport {

class MemorySecretStore : public platform::SecretStore {
 public:
  // Whether the store says it keeps items across runs (what some callers decide by).
  explicit MemorySecretStore(bool persistent = true) : persistent_(persistent) {}

  platform::Result<std::optional<platform::Data>> load(const platform::SecretItemName& name) override {
    auto found = items.find(name);
    return found == items.end() ? std::optional<platform::Data>() : std::optional<platform::Data>(found->second);
  }
  platform::Status save(const platform::SecretItemName& name, platform::ByteView payload) override {
    items[name] = platform::Data(payload.begin(), payload.end());
    return {};
  }
  platform::Status remove(const platform::SecretItemName& name) override {
    items.erase(name);
    return {};
  }
  bool isPersistent() const override { return persistent_; }

  std::map<platform::SecretItemName, platform::Data> items;

 private:
  bool persistent_;
};

}  // namespace testsupport
