/*
 * Builds a request address by walking a parameter dictionary once and appending each entry to a
 * copy of the given text.
 */
#include "openplatform/http/url_tools.hpp"

#include "platform/foundation/percent_escape.hpp"

std::string URLTools::GetURLWithParam(std::string_view url, const platform::Value& params) {
  std::string result(url);
  bool first = true;
  for (const auto& [key, value] : params.asDictionary()) {
    result += first ? "?" : "&";
    first = false;
    result += key;
    result += '=';
    // A value whose escaping fails counts as empty too, so its pair stays as "key=" and is not
    // dropped.
    if (value.isString() || value.isNumber()) {
      result += platform::addingPercentEscapes(value.asString(), platform::TextEncoding::UTF8, {},
                                               platform::kURLArgumentCharactersToEscapeKeepingAtAndApostrophe)
                    .value_or(std::string());
    }
  }
  return result;
}
