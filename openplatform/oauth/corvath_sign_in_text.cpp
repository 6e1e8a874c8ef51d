/*
 * Turns text into the escaped forms that the sign-in's URLs need, and takes query strings and
 * escaped text apart again. The functions share no state and can be called in any order. The two
 * parsers treat odd parts differently: parseURLParams keeps what it can, while
 * dictionaryByParseUrlFromSeparator drops the part.
 */
#include "openplatform/oauth/corvath_sign_in_text.hpp"

#include "platform/foundation/percent_escape.hpp"

std::string CorvathSignInText::formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // As unsigned char, bytes above 0x7F stay positive and both table indexes stay within 0 to 15;
  // byte 0xE9 gives "%E9".
  for (unsigned char c : text) {
    if (c == ' ') {
      out += '+';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string CorvathSignInText::replacingHtmlEscapes(std::string_view text) {
  std::string out(text);
  auto replaceAll = [&](std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = out.find(from, at)) != std::string::npos) {
      out.replace(at, from.size(), to);
      at += to.size();
    }
  };
  // Runs before "&#92;" is undone, so "&#92;n" ends as a backslash and n, not as a line break.
  replaceAll("\\n", "\n");
  replaceAll("&#92;", "\\");
  replaceAll("&#39;", "'");
  replaceAll("&quot;", "\"");
  replaceAll("&lt;", "<");
  replaceAll("&gt;", ">");
  return out;
}

platform::Value CorvathSignInText::parseURLParams(std::string_view query) {
  platform::Value params = platform::Value::dictionary();
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view part = query.substr(start, end - start);
    const size_t equals = part.find('=');
    if (equals != std::string_view::npos) {
      std::string_view rest = part.substr(equals + 1);
      // Cuts at a second "=", so "a=b=c" gives a the value "b".
      rest = rest.substr(0, rest.find('='));
      params.set(std::string(part.substr(0, equals)), platform::replacingPercentEscapes(rest).value_or(std::string(rest)));
    }
    start = end + 1;
  }
  return params;
}

platform::Value CorvathSignInText::dictionaryByParseUrlFromSeparator(std::string_view text, std::string_view separator) {
  platform::Value params = platform::Value::dictionary();
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return params;
  std::string_view rest = text.substr(at + separator.size());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('&', start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    const size_t equals = part.find('=');
    // Here "a=b=c" is dropped whole, as is a pair whose key or value cannot be unescaped.
    if (equals != std::string_view::npos && equals > 0 && part.find('=', equals + 1) == std::string_view::npos) {
      auto key = platform::replacingPercentEscapes(part.substr(0, equals));
      auto value = platform::replacingPercentEscapes(part.substr(equals + 1));
      if (key && value) params.set(*key, *value);
    }
    start = end + 1;
  }
  return params;
}

std::string CorvathSignInText::stringByEncodeUrl(std::string_view text) {
  // Unescaping first keeps escaped input from being escaped twice: "a%20b" becomes "a b", then
  // "a%20b" again.
  const std::string plain = platform::replacingPercentEscapes(text).value_or(std::string(text));
  return platform::addingPercentEscapes(plain, platform::TextEncoding::UTF8, {}, platform::kURLArgumentCharactersToEscape)
      .value_or(std::string());
}
