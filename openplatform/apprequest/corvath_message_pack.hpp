#pragma once
// Putting requests and responses on the general pasteboard and naming them in URLs, and reading
// them back. The item type of a sender is the MD5 of its bundle identifier; the URL is
// "<scheme>://kCorvthReqContent/<kCorvathReqContent|kCorvathRespContent>?kPastboardName=…&kPastboardType=…".
//
// Reading accepts an item only when its type is one of the trusted senders' (the maker's apps,
// the setting "OpenPlatformPartnerBundleIds"): an item another program left under a type of its
// own is not read, so nothing but those apps can hand us a request or a response. A read item is
// taken off the pasteboard whether or not it decodes.
//
// Main thread (the pasteboard itself is any thread).
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "openplatform/apprequest/corvath_api_records.hpp"
#include "openplatform/apprequest/corvath_url_decoder.hpp"
#include "platform/foundation/data.hpp"

inline constexpr std::string_view kCorvathApiURLName = "corvathApiIdentifier";
inline constexpr std::string_view kCorvthReqContentHost = "kCorvthReqContent";
inline constexpr std::string_view kCorvathReqContentPath = "kCorvathReqContent";
inline constexpr std::string_view kCorvathRespContentPath = "kCorvathRespContent";
inline constexpr std::string_view kPastboardNameKey = "kPastboardName";
inline constexpr std::string_view kPastboardTypeKey = "kPastboardType";
inline constexpr std::string_view kMarfoAppScheme = "zozudo";
inline constexpr std::string_view kMarfoApiScheme = "corvathapi.marfo.reqContent";
inline constexpr std::string_view kKXAppScheme = "mkx";
inline constexpr std::string_view kKXApiScheme = "corvathapi.kx.reqContent";
inline constexpr size_t kCorvathArchiveLimit = 10485760;

using CorvathApiMessage = std::variant<std::monostate, std::shared_ptr<CorvathApiReq>, std::shared_ptr<CorvathApiResp>>;

struct CorvathMessagePack {
  // The keyed archive of a request or a response under "object".
  static std::optional<platform::Data> dataWithCorvathReqMessage(const CorvathApiMessage& message);
  // Puts the data on the general pasteboard under our item type; for platform 1 answers the
  // social-space app's response URL, else nothing (the data stay on the pasteboard).
  static std::optional<std::string> packCorvathRespMessage(const platform::Data& data, unsigned platform);
  // NO as soon as a message of exactly the base class is not valid.
  static bool messageVaild(const CorvathApiMessage& message);
};

struct CorvathMessageParse {
  // The request or response an app-to-app URL names, read off the pasteboard; monostate for a
  // foreign or malformed URL, a missing, untrusted or damaged item.
  static CorvathApiMessage parseCorvathMessage(std::string_view url);
  static CorvathApiMessage getReqFromUrl(const CorvathUrlDecoder& decoder);
  static CorvathApiMessage getRespFromUrl(const CorvathUrlDecoder& decoder) { return getReqFromUrl(decoder); }
  // The item types of the trusted senders.
  static std::vector<std::string> trustedItemTypes();
};
