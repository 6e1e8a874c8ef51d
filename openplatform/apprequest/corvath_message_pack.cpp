/*
 * Carries app-to-app requests and responses over the general pasteboard: the archived object
 * travels there, while the URL holds just the pasteboard name and item type that lead to it.
 * Sending takes two steps, archiving a message to bytes and then storing those bytes and building
 * the URL. Reading runs the other way, from URL checks to the sender's item type, the pasteboard
 * item and the decoded object. Both directions must agree on the archive's root key and on how an
 * item type is derived from a bundle identifier.
 */
#include "openplatform/apprequest/corvath_message_pack.hpp"

#include <algorithm>

#include "openplatform/apprequest/corvath_api_util.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/ui/pasteboard.hpp"

namespace {
constexpr std::string_view kArchiveRootKey = "object";
constexpr const char* kLogTag = "CorvathApi";
}  // namespace

std::optional<platform::Data> CorvathMessagePack::dataWithCorvathReqMessage(const CorvathApiMessage& message) {
  platform::Value object;
  // A variant holding a null pointer leaves the object null, just as an empty variant does, so
  // both end in nothing below.
  if (auto* request = std::get_if<std::shared_ptr<CorvathApiReq>>(&message); request && *request) object = (*request)->archive();
  if (auto* response = std::get_if<std::shared_ptr<CorvathApiResp>>(&message); response && *response) object = (*response)->archive();
  if (object.isNull()) return std::nullopt;
  auto data = platform::archivedDataWithRootObject(object, kArchiveRootKey);
  if (!data.ok()) return std::nullopt;
  return std::move(data).value();
}

std::optional<std::string> CorvathMessagePack::packCorvathRespMessage(const platform::Data& data, unsigned platform) {
  const std::string type = corvathPasteboardItemType(platform::Bundle::main().bundleIdentifier());
  // The item is stored before the platform is looked at, so a caller that gets nothing back can't
  // tell from that whether the data were stored.
  if (!platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(data, type).ok()) return std::nullopt;
  if (platform != 1) return std::nullopt;
  const std::string base = std::string(kMarfoApiScheme) + "://" + std::string(kCorvthReqContentHost) + "/" + std::string(kCorvathRespContentPath);
  return CorvathApiUtil::GetURLWithParam(
      base, platform::Value::dictionary({{std::string(kPastboardNameKey), std::string(platform::Pasteboard::kGeneralPasteboardName)},
                                         {std::string(kPastboardTypeKey), type}}));
}

bool CorvathMessagePack::messageVaild(const CorvathApiMessage& message) {
  std::shared_ptr<CorvathApiReq> request;
  if (auto* r = std::get_if<std::shared_ptr<CorvathApiReq>>(&message)) request = *r;
  // A response is judged by the messages of the request it answers; without one there is nothing
  // to check and the result is true.
  if (auto* r = std::get_if<std::shared_ptr<CorvathApiResp>>(&message); r && *r) request = (*r)->objReq;
  if (!request) return true;
  for (const auto& element : request->arrMessage) {
    if (element && element->className() == "CorvathBaseMessageObj" && !element->isVaild()) return false;
  }
  return true;
}

// Computed from the setting on each call, so a changed list counts from the next URL on. Entries
// that aren't strings are skipped, and an empty list means no item is read.
std::vector<std::string> CorvathMessageParse::trustedItemTypes() {
  std::vector<std::string> types;
  const platform::Value ids = platform::Settings::shared().object("OpenPlatformPartnerBundleIds");
  for (const platform::Value& id : ids.asArray()) {
    if (id.isString()) types.push_back(corvathPasteboardItemType(id.asStringView()));
  }
  return types;
}

// The URL must pass scheme, host and path before the pasteboard is touched. A URL without a path
// matches neither constant and gives monostate.
CorvathApiMessage CorvathMessageParse::parseCorvathMessage(std::string_view url) {
  auto decoder = CorvathUrlDecoder::decoderWithUrl(url);
  if (!decoder) return {};
  auto schemes = CorvathApiUtil::scheme(kCorvathApiURLName);
  if (!schemes || std::find(schemes->begin(), schemes->end(), decoder->scheme) == schemes->end()) return {};
  if (decoder->host != kCorvthReqContentHost) return {};
  if (decoder->path == kCorvathReqContentPath) return getReqFromUrl(*decoder);
  if (decoder->path == kCorvathRespContentPath) return getRespFromUrl(*decoder);
  return {};
}

CorvathApiMessage CorvathMessageParse::getReqFromUrl(const CorvathUrlDecoder& decoder) {
  auto typeEntry = decoder.queryItem.find(std::string(kPastboardTypeKey));
  if (typeEntry == decoder.queryItem.end()) return {};
  const std::string& type = typeEntry->second;
  const auto trusted = trustedItemTypes();
  if (std::find(trusted.begin(), trusted.end(), type) == trusted.end()) {
    platform::log(platform::LogLevel::Warning, kLogTag, "an app-to-app item from an app we do not know is not read");
    return {};
  }
  // Taking removes the item, so this has to follow the type check: an item of an unlisted type
  // stays where it is. The size is tested after the take but before decoding, so an oversized item
  // is gone too; exactly 10485760 bytes still pass.
  auto data = platform::Pasteboard::generalPasteboard()->takeDataForPasteboardType(type);
  if (!data || data->size() > kCorvathArchiveLimit) return {};
  auto object = platform::unarchiveObjectWithData(*data, corvathApiArchiveClasses(), kArchiveRootKey);
  if (!object.ok()) {
    platform::log(platform::LogLevel::Warning, kLogTag, "a damaged app-to-app item: " + object.error().description);
    return {};
  }
  // The archived object decides between request and response, not the URL's path, which is why
  // both paths can share this method.
  if (auto request = CorvathApiReq::fromArchive(*object)) return request;
  if (auto response = CorvathApiResp::fromArchive(*object)) return response;
  return {};
}
