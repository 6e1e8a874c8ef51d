/*
 * Takes a URL apart by plain text searches and joins parts back into one, escaping and unescaping
 * nothing.
 */
#include "share/sdk/kx/kx_api_url_decoder.hpp"

std::optional<KXApiURLDecoder> KXApiURLDecoder::decoderWithUrl(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  KXApiURLDecoder decoder;
  decoder.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 1);
  // The fragment goes first, so that a "?" or "&" inside it is never read as part of the query.
  const size_t fragment = rest.find('#');
  if (fragment != std::string::npos) rest.resize(fragment);
  std::string query;
  const size_t question = rest.find('?');
  if (question != std::string::npos) {
    query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.rfind("//", 0) == 0) {
    const size_t slash = rest.find('/', 2);
    decoder.host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    decoder.path = slash == std::string::npos ? std::string() : rest.substr(slash);
  } else {
    decoder.path = rest;
  }
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    const size_t amp = query.find('&', start);
    const std::string piece = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const size_t equals = piece.find('=');
    if (equals != std::string::npos) decoder.queryItem[piece.substr(0, equals)] = piece.substr(equals + 1);
    // The last piece has no "&" behind it and ends the loop; a query ending in "&" only adds an
    // empty piece, which has no "=" and is skipped.
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return decoder;
}

std::optional<std::string> kxURLWithScheme(const std::string& scheme, const std::string& host, const std::string& path,
                                           const std::map<std::string, std::string>& queryItem) {
  if (scheme.empty()) return std::nullopt;
  std::string url = scheme + "://" + host + path;
  if (!queryItem.empty()) {
    url += "?";
    for (const auto& [key, value] : queryItem) url += key + "=" + value + "&";
    url.pop_back();
  }
  return url;
}
