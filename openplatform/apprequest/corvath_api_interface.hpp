#pragma once
// The app-to-app request API: URLs from the maker's apps that name a request on the pasteboard,
// the response sent back to the social-space app, and the probes of the two apps.
// Main thread only (it opens URLs).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "openplatform/apprequest/corvath_message_pack.hpp"

class CorvathApiInterfaceDelegate {
 public:
  virtual ~CorvathApiInterfaceDelegate() = default;
  // YES when the app accepts the request.
  virtual bool onCorvathReq(const std::shared_ptr<CorvathApiReq>& request) = 0;
  // Declared for responses; never sent.
  virtual bool onCorvathResp(const std::shared_ptr<CorvathApiResp>& response) = 0;
};

struct CorvathApiInterface {
  // A request is offered to the delegate; a refused one is answered with code -1. YES for every
  // request (also without a delegate), NO for a response or nothing parsed.
  static bool handleOpenURL(std::string_view url, CorvathApiInterfaceDelegate* delegate);
  // Whether the URL is one of ours: a scheme listed under "corvathApiIdentifier", the host and a
  // request or response path.
  static bool canOpenURL(std::string_view url, CorvathApiInterfaceDelegate* delegate = nullptr);
  // -1 no response; 0 not for the social-space app (nothing sent) or sent; 1 that app is not
  // installed; 2 it does not take the API; 3 invalid or over 10 MiB; 4 the URL did not open.
  static int64_t sendRespMessageToCorvathApp(const std::shared_ptr<CorvathApiResp>& response);
  static int64_t sendRespMessaageToThirdApp(const std::shared_ptr<CorvathApiResp>&, const std::string&) { return 2; }
  static std::optional<std::string> getCorvathAppInstallUrl(unsigned) { return std::nullopt; }

  static bool installIphoneMarfo();
  static bool iphoneMarfoSupportApi();
  static bool isCorvathAppInstall(unsigned platform);
  static bool isCorvathAppSupportCorvathApi(unsigned platform);
  static bool openThirdApp(const std::string& appId);
};
