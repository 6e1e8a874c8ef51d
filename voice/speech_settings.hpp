#pragma once
// The settings of the speech server: where it is, and the secrets the client shares with it.
// Defaults live in resources/settings.json; the local service writes the address of its own
// speech listener for scripts/run. Never log their values. Any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "voice/dvx_aes_block.hpp"

// "http://HOST:PORT/": the host goes into the Host header, the port is connected to (80 when
// the address names none).
inline constexpr std::string_view kSpeechServerSetting = "SpeechServer";
// 8 lower-case hexadecimal digits mixed into the verify string.
inline constexpr std::string_view kSpeechClientSecretSetting = "SpeechClientSecret";
// The 13-character key text and the pad byte (0 to 255) of the AES key.
inline constexpr std::string_view kSpeechCipherKeyTextSetting = "SpeechCipherKeyText";
inline constexpr std::string_view kSpeechCipherPadByteSetting = "SpeechCipherPadByte";

struct SpeechServerAddress {
  std::string host;
  uint16_t port = 80;
};

// The host and port of an address "http://HOST[:PORT][/...]"; an empty host when it is not one.
SpeechServerAddress parseSpeechServerAddress(std::string_view address);
SpeechServerAddress speechServerAddress();
std::string speechClientSecret();
DVXCipherKey speechCipherKey();
