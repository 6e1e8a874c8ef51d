#include "openplatform/apprequest/corvath_url_decoder.hpp"

std::optional<CorvathUrlDecoder> CorvathUrlDecoder::decoderWithUrl(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  CorvathUrlDecoder decoder;
  decoder.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // The fragment goes first, so a "?" or "&" inside it can't be taken for part of the query.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view query;
  if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  std::string_view path = rest;
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    const size_t slash = rest.find('/');
    // Without a slash the count is npos, so the whole rest becomes the host.
    decoder.host = std::string(rest.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (path.size() >= 2) decoder.path = std::string(path.substr(1));
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(start, end - start);
    if (size_t equals = piece.find('='); equals != std::string_view::npos) {
      decoder.queryItem[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
    }
    start = end + 1;
  }
  return decoder;
}
