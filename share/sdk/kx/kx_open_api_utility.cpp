/*
 * Opens URLs through the system's scheme registry, converts between bytes, text and Base64, and
 * builds the online-status query and reads its reply. The Base64 decoder first drops foreign
 * characters, then works in groups of four; the text variant adds a UTF-8 check on top. Query and
 * reply are tied together by position alone, so both calls need the same account list in the same
 * order.
 */
#include "share/sdk/kx/kx_open_api_utility.hpp"

#include "platform/foundation/settings.hpp"
#include "platform/foundation/text.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "share/sdk/kx/kx_api_log.hpp"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Checks the shape of the sequences: the first byte decides how many bytes of the form 10xxxxxx
// must follow it.
bool validUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The high bits give the count: 110 means one more byte, 1110 two, 11110 three; 99 marks a
    // byte that cannot start a sequence, such as a stray 10xxxxxx.
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
    // A sequence cut off by the end of the text fails here, before the loop below could read past
    // it.
    if (extra == 99 || i + extra >= text.size() + (extra ? 0 : 1)) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}
}  // namespace

bool KXOpenApiUtility::canOpenURL(const std::optional<std::string>& url) {
  return url && platform::URLSchemeRegistry::shared().canOpenURL(*url);
}

int KXOpenApiUtility::openURL(const std::optional<std::string>& url) {
  if (!url) return -1;
  if (!canOpenURL(url)) {
    KXApiLog(__FILE__, __LINE__, "unable to open url:%s", url->c_str());
    return -1;
  }
  return platform::URLSchemeRegistry::shared().openURL(*url) ? 0 : -1;
}

std::string KXOpenApiUtility::base64EncodedStringWithData(platform::ByteView bytes) {
  std::string out;
  // Rounds up to whole groups of three bytes, four characters each: 4 bytes need 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t b0 = bytes[i];
    // Missing bytes count as zero while the group is built; their characters are then replaced by
    // "=". The single byte 0x4D becomes "TQ==".
    const uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> KXOpenApiUtility::base64EncodedStringWithUTF8String(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return base64EncodedStringWithData(platform::dataFromString(*text));
}

std::optional<platform::Data> KXOpenApiUtility::dataWithBase64EncodedString(std::string_view text) {
  std::string kept;
  for (char c : text) {
    // "=" is kept because it counts towards the groups of four; line breaks and spaces are gone
    // before the length is checked.
    if (alphabetIndex(c) >= 0 || c == '=') kept += c;
  }
  if (kept.empty() || kept.size() % 4 != 0) return std::nullopt;
  platform::Data out;
  for (size_t i = 0; i < kept.size(); i += 4) {
    uint32_t group = 0;
    size_t padding = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = kept[i + k];
      if (c == '=') {
        // Padding only at the very end of the text.
        if (i + 4 != kept.size() || k < 2) return std::nullopt;
        ++padding;
        // The shift keeps the earlier bits in their place: "TQ==" gives the group 0x4D0000, whose
        // top byte is the one byte written.
        group <<= 6;
        continue;
      }
      // Rejects a character behind padding, as in "TQ=A".
      if (padding) return std::nullopt;
      group = (group << 6) | static_cast<uint32_t>(alphabetIndex(c));
    }
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<uint8_t>(group));
  }
  return out;
}

std::optional<std::string> KXOpenApiUtility::UTF8StringWithBase64String(std::string_view text) {
  auto bytes = dataWithBase64EncodedString(text);
  if (!bytes) return std::nullopt;
  std::string decoded(platform::stringView(*bytes));
  // Bytes that decode correctly but are no UTF-8 text give nothing, just as broken Base64 does.
  if (!validUTF8(decoded)) return std::nullopt;
  return decoded;
}

std::string KXOpenApiUtility::urlStringWithKXUinsArray(const std::vector<std::string>& uins) {
  std::string host = platform::Settings::shared().string("kx.presenceHost", "http://webpresence.kx.corvath.com");
  std::string url = host + "/getonline?Type=1&";
  // Each account is followed by ":", the last one too: "10001" and "10002" end the URL with
  // "10001:10002:".
  for (const auto& uin : uins) url += uin + ":";
  return url;
}

std::map<std::string, std::string> KXOpenApiUtility::dictionaryWithReturnString(const std::string& reply,
                                                                               const std::vector<std::string>& uins) {
  std::map<std::string, std::string> statuses;
  if (reply.find(';') == std::string::npos) return statuses;
  std::vector<std::string> pieces;
  size_t start = 0;
  // Collects just the pieces closed by ";", so "a;b" yields "a" alone.
  for (size_t at; (at = reply.find(';', start)) != std::string::npos; start = at + 1) {
    pieces.push_back(reply.substr(start, at - start));
  }
  // The last piece (after the last ";") carries no status.
  for (size_t i = 0; i < pieces.size() && i < uins.size(); ++i) {
    // A short piece is skipped without shifting the others, because the index still advances for
    // piece and account together.
    if (pieces[i].size() < 11) continue;
    // The first ten characters are passed over and the rest must be exactly "0" or "1":
    // "abcdefghij1" gives "YES". With another rest the account is left out of the result.
    const std::string status = pieces[i].substr(10);
    if (status == "0") statuses[uins[i]] = "NO";
    else if (status == "1") statuses[uins[i]] = "YES";
  }
  return statuses;
}
