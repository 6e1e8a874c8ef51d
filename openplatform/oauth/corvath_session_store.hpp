#pragma once
// The signed-in session of the open platform (access token, open id, expiry) in the platform's
// secret store, one item per open-platform app id: never a file, never the log. A store that
// fails keeps the values in memory and says so once in the log. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/security/keychain_item.hpp"

class CorvathSessionStore {
 public:
  CorvathSessionStore(const std::string& appId, std::shared_ptr<platform::SecretStore> store);

  const std::optional<std::string>& accessToken() const { return accessToken_; }
  const std::optional<std::string>& openId() const { return openId_; }
  std::optional<double> expirationDate() const { return expirationDate_; }

  void setAccessToken(const std::optional<std::string>& token);
  void setOpenId(const std::optional<std::string>& openId);
  void setExpirationDate(std::optional<double> seconds);

 private:
  void save();

  platform::KeychainItem item_;
  std::optional<std::string> accessToken_, openId_;
  std::optional<double> expirationDate_;
  bool warned_ = false;
};
