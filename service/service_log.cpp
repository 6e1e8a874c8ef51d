/*
 * Builds text for log lines: a UTC timestamp, a copy with control bytes escaped, and a copy with
 * the values of listed query keys masked.
 */
#include "service/service_log.hpp"

#include <algorithm>

#include <cstdio>
#include <ctime>

std::string logTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // gmtime_r fills the caller's own struct; gmtime would share one buffer between threads.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string printableForLog(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // the cast lets UTF-8 text through unchanged. A newline becomes "%0A".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string withoutSecrets(std::string_view text) {
  static constexpr std::string_view kSecretKeys[] = {"access_token", "refresh_token", "secret", "code", "skey", "keystr", "password",
                                                     "encrytoken", "openkey"};
  std::string result;
  size_t position = 0;
  while (position < text.size()) {
    const size_t separator = text.find_first_of("?&", position);
    if (separator == std::string_view::npos) break;
    result.append(text.substr(position, separator + 1 - position));
    position = separator + 1;
    // The pair ends before the next "&" or space, and that "&" is the separator the next round
    // finds. "/a?x=1&skey=ab HTTP" becomes "/a?x=1&skey=*** HTTP". Keys must match whole and in
    // the same case.
    const size_t end = std::min(text.find_first_of("& ", position), text.size());
    const std::string_view pair = text.substr(position, end - position);
    const size_t equals = pair.find('=');
    const std::string_view key = pair.substr(0, equals);
    const bool secret = equals != std::string_view::npos &&
                        std::find(std::begin(kSecretKeys), std::end(kSecretKeys), key) != std::end(kSecretKeys);
    result.append(secret ? std::string(key) + "=***" : std::string(pair));
    position = end;
  }
  // Copies what follows the last pair, or the whole text when it has no "?" or "&".
  result.append(text.substr(std::min(position, text.size())));
  return result;
}
