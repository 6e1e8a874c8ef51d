#pragma once
// The messenger share SDK's facade: the install and capability probes (whether the system can
// open the messenger's URL schemes), the registration of this application as a share plug-in,
// the checks a share message must pass, opening the messenger, the online-status query and the
// return-URL entry. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/bundle.hpp"
#include "platform/foundation/value.hpp"
#include "share/sdk/kx/kx_api_object.hpp"

class KXApiInterfaceDelegate;

inline constexpr size_t kKXMaxTitleCharacters = 128;
inline constexpr size_t kKXMaxDescriptionCharacters = 512;
inline constexpr size_t kKXMaxPreviewImageBytes = 1048576;
inline constexpr size_t kKXMaxURLCharacters = 512;

struct KXApi {
  static void registerKXConnectOpenId(const std::string& openId);
  static void registerKXConnectAppId(const std::string& appId);
  static void registerPluginWithId(const std::string& pluginId);
  static void registerPluginWithId(const std::string& pluginId, const platform::Bundle& bundle);
  // The first failing rule is logged and gives false.
  static bool checkKXApiURLMessage(const KXApiMessage* message);
  static int sendMessage(const KXApiMessage* message) { (void)message; return 0; }
  static std::shared_ptr<KXApiMessage> handleOpenURL(const std::string& url);
  static std::optional<std::vector<KXApiAdItem>> getAdItemArray();

  static bool isKXInstalled();
  static bool isKXSupportApi();
  static bool isKXSupportApiForWallet();
  static bool isKXSupportApiForRKE();
  static void getKXUinOnlineStatues(const std::vector<std::string>& uins, std::weak_ptr<KXApiInterfaceDelegate> delegate);
  // The setting "kx.installURL".
  static std::string getKXInstallURL();
  static bool openKXApp();
  static bool appCanOpenURL(const platform::Value& dictionary);
};

// Characters of a UTF-8 text as the messenger counts them (UTF-16 code units).
size_t kxCharacterCount(std::string_view text);
