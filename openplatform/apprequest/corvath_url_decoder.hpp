#pragma once
// An app-to-app URL taken apart: scheme, host, the path without its first character (nothing for
// a path shorter than 2 characters) and the query's items. A query piece without "=" is skipped;
// the text before the first "=" is the key and the rest the value, neither percent-decoded; a
// later key replaces an earlier one. Plain values; any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct CorvathUrlDecoder {
  std::string scheme;
  std::string host;
  std::optional<std::string> path;
  std::map<std::string, std::string> queryItem;

  // Nothing for a text without "scheme:".
  static std::optional<CorvathUrlDecoder> decoderWithUrl(std::string_view url);
};
