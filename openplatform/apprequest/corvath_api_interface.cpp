/*
 * Receives requests that arrive as URLs and sends answers back the same way. handleOpenURL parses
 * the URL into a message, offers a request to the delegate and, on refusal, builds a response that
 * goes through sendRespMessageToCorvathApp. That function runs its checks in order, then archives,
 * packs and opens the URL, and its return code tells which step stopped it. The probes ask the URL
 * scheme registry whether a scheme can be opened; no state is kept here.
 */
#include "openplatform/apprequest/corvath_api_interface.hpp"

#include <algorithm>

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "platform/ui/url_scheme_registry.hpp"

namespace {

bool systemCanOpen(std::string_view scheme) { return platform::URLSchemeRegistry::shared().canOpenURL(std::string(scheme) + "://"); }

}  // namespace

bool CorvathApiInterface::handleOpenURL(std::string_view url, CorvathApiInterfaceDelegate* delegate) {
  CorvathApiMessage message = CorvathMessageParse::parseCorvathMessage(url);
  if (std::holds_alternative<std::monostate>(message)) return false;
  if (std::holds_alternative<std::shared_ptr<CorvathApiResp>>(message)) return false;
  // std::get throws if the variant holds another alternative, so the two returns above have to
  // come first.
  auto request = std::get<std::shared_ptr<CorvathApiReq>>(message);
  if (delegate && !delegate->onCorvathReq(request)) {
    auto response = CorvathApiResp::respFromReq(request);
    // respFromReq yields code 0, which means accepted, so the refusal has to be written over it
    // before sending.
    response->nRetCode = -1;
    sendRespMessageToCorvathApp(response);
  }
  return true;
}

// Looks only at scheme, host and path and does not decode the message. A response URL therefore
// passes here, while handleOpenURL returns false for it.
bool CorvathApiInterface::canOpenURL(std::string_view url, CorvathApiInterfaceDelegate*) {
  auto decoder = CorvathUrlDecoder::decoderWithUrl(url);
  if (!decoder) return false;
  auto schemes = CorvathApiUtil::scheme(kCorvathApiURLName);
  if (!schemes || std::find(schemes->begin(), schemes->end(), decoder->scheme) == schemes->end()) return false;
  return decoder->host == kCorvthReqContentHost && (decoder->path == kCorvathReqContentPath || decoder->path == kCorvathRespContentPath);
}

int64_t CorvathApiInterface::sendRespMessageToCorvathApp(const std::shared_ptr<CorvathApiResp>& response) {
  if (!response) return -1;
  // A response without a request names no target app, so it ends here with 0, just like one meant
  // for another platform.
  if (!response->objReq || response->objReq->nPlatform() != 1) return 0;
  if (!installIphoneMarfo()) return 1;
  if (!iphoneMarfoSupportApi()) return 2;
  if (!CorvathMessagePack::messageVaild(response)) return 3;
  auto data = CorvathMessagePack::dataWithCorvathReqMessage(response);
  // The size is known only after archiving, so this check follows messageVaild and shares its code
  // 3.
  if (!data || data->size() > kCorvathArchiveLimit) return 3;
  auto url = CorvathMessagePack::packCorvathRespMessage(*data, 1);
  if (!url) return 4;
  return platform::URLSchemeRegistry::shared().openURL(*url) ? 0 : 4;
}

bool CorvathApiInterface::installIphoneMarfo() { return systemCanOpen(kMarfoAppScheme); }
bool CorvathApiInterface::iphoneMarfoSupportApi() { return systemCanOpen(kMarfoApiScheme); }

bool CorvathApiInterface::isCorvathAppInstall(unsigned platform) {
  if (platform == 0) return systemCanOpen(kKXAppScheme);
  if (platform == 1) return systemCanOpen(kMarfoAppScheme);
  return false;
}

bool CorvathApiInterface::isCorvathAppSupportCorvathApi(unsigned platform) {
  if (platform == 0) return systemCanOpen(kKXApiScheme);
  if (platform == 1) return systemCanOpen(kMarfoApiScheme);
  return false;
}

bool CorvathApiInterface::openThirdApp(const std::string& appId) {
  return platform::URLSchemeRegistry::shared().openURL("corvath" + appId + ".content://");
}
