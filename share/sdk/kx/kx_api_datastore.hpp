#pragma once
// The SDK's one process-wide store (scheme, app id, open id, display name; not persisted) and the
// readers and writers of its named pasteboards. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "share/sdk/kx/kx_api_object.hpp"
#include "share/sdk/kx/kx_pasteboard.hpp"

inline constexpr const char* kKXRegisterAppPluginPasteboard = "com.corvath.mkx.api.registerAppPlugin";
inline constexpr const char* kKXAdItemsPasteboard = "com.corvath.mkx.api.aditems";
inline constexpr const char* kKXApiMessagePasteboard = "com.corvath.mkx.api.apiMessage";
inline constexpr const char* kKXApiLargeDataPasteboard = "com.corvath.mkx.api.apiLargeData";

class KXApiDatastore {
 public:
  static KXApiDatastore& instance();

  std::optional<std::string> scheme;
  std::optional<std::string> appId;
  std::optional<std::string> openId;
  std::optional<std::string> appName;

  // 0, or -1 when the pasteboard is unavailable.
  int registerWithMetadata(const KXPluginMetadata& metadata);
  std::vector<KXPluginMetadata> registeredPlugins() const;
  int setAdItemArray(const std::optional<std::vector<KXApiAdItem>>& items);
  std::optional<std::vector<KXApiAdItem>> getAdItemArray() const;
  int setApiMessage(const KXApiMessage* message);
  std::shared_ptr<KXApiMessage> getApiMessage() const;
  void clearApiMessage();
  // On the general pasteboard when the messenger reads large data there, else on the named one.
  int setApiLargeData(const std::optional<platform::Value>& dictionary);
  std::optional<platform::Value> getApiLargeData() const;
  std::optional<platform::Value> getApiLargeDataByGeneralPastboard() const;
  void clearApiLargeData();
  bool isKXSupportApiGeneralPastboard() const;

  // Tests: forget the registered values.
  void resetForTesting() { scheme = appId = openId = appName = std::nullopt; }
};
