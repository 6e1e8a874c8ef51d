/*
 * Reads the speech server's address, client secret and cipher key from the shared settings on
 * every call, and splits the address text into host and port by hand.
 */
#include "voice/speech_settings.hpp"

#include "platform/foundation/settings.hpp"

SpeechServerAddress parseSpeechServerAddress(std::string_view address) {
  SpeechServerAddress parsed;
  constexpr std::string_view kScheme = "http://";
  if (!address.starts_with(kScheme)) return parsed;
  address.remove_prefix(kScheme.size());
  const std::string_view authority = address.substr(0, address.find('/'));
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) {
    parsed.host = std::string(authority);
    return parsed;
  }
  const std::string_view port = authority.substr(colon + 1);
  unsigned value = 0;
  for (const char c : port) {
    // The limit is checked at every digit, so the value cannot wrap: "70000" fails at its fifth
    // digit, and a character that is no digit fails at once.
    if (c < '0' || c > '9' || (value = value * 10 + static_cast<unsigned>(c - '0')) > 65535) return {};
  }
  // A colon with nothing behind it, or port 0, rejects the whole address.
  if (port.empty() || value == 0) return {};
  parsed.host = std::string(authority.substr(0, colon));
  parsed.port = static_cast<uint16_t>(value);
  return parsed;
}

SpeechServerAddress speechServerAddress() {
  return parseSpeechServerAddress(platform::Settings::shared().string(kSpeechServerSetting));
}

std::string speechClientSecret() { return platform::Settings::shared().string(kSpeechClientSecretSetting); }

DVXCipherKey speechCipherKey() {
  const auto& settings = platform::Settings::shared();
  DVXCipherKey key;
  key.keyText = settings.string(kSpeechCipherKeyTextSetting);
  // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
  key.padByte = static_cast<uint8_t>(settings.integer(kSpeechCipherPadByteSetting, 0) & 0xFF);
  return key;
}
