#pragma once
// One decoded return URL: scheme, host, path and the query items (split at "&", each at its first
// "="; pieces without "=" are skipped; values as they stand, not percent-decoded; a later piece
// replaces an earlier one).
#include <map>
#include <optional>
#include <string>

struct KXApiURLDecoder {
  std::string scheme;
  std::string host;
  std::string path;
  std::map<std::string, std::string> queryItem;

  // Nothing for a text without a scheme.
  static std::optional<KXApiURLDecoder> decoderWithUrl(const std::string& url);
};

// scheme://host/path?key=value&… (keys and values not escaped; nothing for an empty scheme).
std::optional<std::string> kxURLWithScheme(const std::string& scheme, const std::string& host, const std::string& path,
                                           const std::map<std::string, std::string>& queryItem);
