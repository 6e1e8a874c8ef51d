#pragma once
// URL opening through the system, Base64 text conversion, and the online-status query and reply.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"

struct KXOpenApiUtility {
  static bool canOpenURL(const std::optional<std::string>& url);
  // 0 opened; -1 for nothing, for a URL the system cannot open (logged) and when it refused.
  static int openURL(const std::optional<std::string>& url);
  static std::string base64EncodedStringWithData(platform::ByteView bytes);
  static std::optional<std::string> base64EncodedStringWithUTF8String(const std::optional<std::string>& text);
  // Characters outside the alphabet are ignored; nothing when the rest is empty or not whole groups.
  static std::optional<platform::Data> dataWithBase64EncodedString(std::string_view text);
  static std::optional<std::string> UTF8StringWithBase64String(std::string_view text);
  // The web-presence service's host is the setting "kx.presenceHost".
  static std::string urlStringWithKXUinsArray(const std::vector<std::string>& uins);
  static std::map<std::string, std::string> dictionaryWithReturnString(const std::string& reply,
                                                                      const std::vector<std::string>& uins);
};
