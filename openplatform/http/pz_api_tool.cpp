/*
 * Gathers stateless helpers around the SDK's calls: device and version facts, a call counter, a
 * random key, token scrambling and lookups in the application's Info.plist. The call counter is
 * the one piece of state kept here. encryAccessToken() and decodeAccessToken() are a pair and need
 * the same key.
 */
#include "openplatform/http/pz_api_tool.hpp"

#include <array>
#include <atomic>
#include <cstdlib>

#include "openplatform/http/url_tools.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/system_info.hpp"
#include "platform/foundation/text.hpp"
#include "platform/security/secure_random.hpp"

platform::Value PzApiTool::SDKInfo() {
  const std::string os = systemVersionText();
  return platform::Value::dictionary({
      {"sdkv", "2.0.1"},
      {"sdkp", "i"},
      {"status_os", os},
      {"status_machine", PZOSDKdeviceMachine()},
      {"status_version", platform::stringWithFormat("%d", {int64_t(std::atoi(os.c_str()))})},
  });
}

std::string PzApiTool::PZOSDKdeviceMachine() {
  std::string name = platform::machineHardwareName();
  return name.empty() ? std::string("i386") : name;
}

std::string PzApiTool::systemVersionText() {
  return platform::Settings::shared().string(platform::Settings::kSystemVersion, "7.0");
}

// Only the first two numbers count: "10.3.1" gives 10.3.
double PzApiTool::systemVersion() { return std::atof(systemVersionText().c_str()); }

std::string PzApiTool::seq() {
  static std::atomic<uint32_t> counter{0};
  // fetch_add returns the value before the addition, so the first call gives "1" and concurrent
  // calls get different numbers.
  return std::to_string(counter.fetch_add(1) + 1);
}

std::optional<std::string> PzApiTool::random16Str() {
  // One byte picks the length, one byte each digit.
  std::array<uint8_t, 17> bytes{};
  if (!platform::secureRandomBytes(bytes)) return std::nullopt;
  // The result is even and runs from 2 to 16: a byte of 11 gives 11 % 8 = 3, then 3 * 2 + 2 = 8
  // digits. At 16 digits the loop reads up to bytes[16], the last of the 17.
  const size_t length = size_t(bytes[0] % 8) * 2 + 2;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  // 256 is a multiple of 16, so each digit is equally likely.
  for (size_t i = 0; i < length; ++i) text += kDigits[bytes[i + 1] % 16];
  return text;
}

// XORs each UTF-16 unit with the key, which repeats when shorter, and writes the result in
// hexadecimal. "A" (0x41) with key "b" (0x62) gives "23".
std::optional<std::string> PzApiTool::encryAccessToken(const std::optional<std::string>& token, std::string_view key) {
  if (!token || key.empty()) return std::nullopt;
  const std::u16string units = platform::toUTF16(*token);
  const std::u16string keyUnits = platform::toUTF16(key);
  if (keyUnits.empty()) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    const unsigned v = unsigned(units[i] ^ keyUnits[i % keyUnits.size()]);
    // The leading zero keeps small values at two digits, because decodeAccessToken() cuts the text
    // into pairs.
    text += platform::stringWithFormat(v < 16 ? "0%x" : "%x", {int64_t(v)});
  }
  return text;
}

std::optional<std::string> PzApiTool::decodeAccessToken(const std::optional<std::string>& text, std::string_view key) {
  if (!text || key.empty() || text->size() % 2 != 0) return std::nullopt;
  const std::u16string keyUnits = platform::toUTF16(key);
  if (keyUnits.empty()) return std::nullopt;
  std::u16string result;
  for (size_t i = 0; i < text->size(); i += 2) {
    const int byte = NSString16toNSNumber(std::string_view(*text).substr(i, 2));
    // i / 2 is the number of the pair and so picks the key unit used when scrambling: "23" with
    // key "b" gives 0x23 ^ 0x62 = 0x41, "A".
    result += char16_t((byte ^ keyUnits[(i / 2) % keyUnits.size()]) & 0xFF);
  }
  return platform::fromUTF16(result);
}

int PzApiTool::NSString16toNSNumber(std::string_view text) {
  if (text.size() != 2) return 0;
  // Works on ASCII codes: '7' is 55 and 55 % 16 = 7; 'a' is 97 and (97 + 9) % 16 = 10. Upper case
  // works too, 'F' being 70 and 79 % 16 = 15.
  auto nibble = [](unsigned char c) { return c < 58 ? c % 16 : (c + 9) % 16; };
  return (nibble(text[0]) << 4) | nibble(text[1]);
}

platform::Value PzApiTool::getAppDefinePath() {
  const platform::Value& value = platform::Bundle::main().objectForInfoDictionaryKey("corvathSDKResource");
  return value.isDictionary() ? value : platform::Value();
}

bool PzApiTool::isRegistSchemeInfoPlistFile(const std::optional<std::string>& scheme) {
  if (!scheme) return false;
  const platform::Value& types = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
  if (!types.isArray()) return false;
  for (const auto& type : types.asArray()) {
    for (const auto& declared : type["CFBundleURLSchemes"].asArray()) {
      // The match is exact, including case, and the first one ends the search through all declared
      // URL types.
      if (declared.isString() && declared.asStringView() == *scheme) return true;
    }
  }
  return false;
}

std::optional<std::string> PzApiTool::jsIsRegistSchemeInfoPlistFile(const platform::Value& dictionary) {
  const platform::Value& scheme = dictionary["appSchema"];
  if (!scheme.isString()) return std::nullopt;
  return isRegistSchemeInfoPlistFile(scheme.asString()) ? "YES" : "NO";
}

std::string PzApiTool::GetURLWithParam(std::string_view url, const platform::Value& params) {
  return URLTools::GetURLWithParam(url, params);
}
