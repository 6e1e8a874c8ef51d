/*
 * Builds and checks the strings of an HTTP exchange without keeping any state, so a result depends
 * on the arguments alone. requestHead takes its argument text ready-made, in the form
 * joinArguments gives, and the nested lists of a reply are flattened by assembleResult. Nothing
 * here escapes a value, so the two predicates at the end tell a caller which texts can go in as
 * they stand.
 */
#include "voice/dvx_http_texts.hpp"

#include <openssl/evp.h>

#include <algorithm>

std::string joinArguments(const DVXArguments& arguments) {
  std::string text;
  for (const auto& [key, value] : arguments) {
    // The "=" of the first pair makes the text non-empty even when its key and value are empty, so
    // the separator is never lost: a,1 and b,2 give "a=1&b=2".
    if (!text.empty()) text += '&';
    text += key;
    text += '=';
    text += value;
  }
  return text;
}

std::string md5Hex(platform::ByteView bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A failed digest gives an empty text instead of 32 digits.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: 0x3c gives "3" and then "c".
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

std::string genVerifyString(std::string_view source, std::string_view secret, std::string_view serverTime) {
  // No separator goes between the parts and their order counts: "ab", "c" and "1" are hashed as
  // "abc1".
  const std::string joined = std::string(source) + std::string(secret) + std::string(serverTime);
  return md5Hex(platform::ByteView(reinterpret_cast<const uint8_t*>(joined.data()), joined.size()));
}

std::string requestHead(std::string_view postUrl, std::string_view argumentText, std::string_view serverDomain,
                        size_t contentLength, std::string_view contentType) {
  std::string head = "POST ";
  head += postUrl;
  head += '?';
  head += argumentText;
  head += " HTTP/1.1\r\nHost: ";
  head += serverDomain;
  head += "\r\nContent-Length: ";
  head += std::to_string(contentLength);
  head += "\r\nContent-Type: ";
  head += contentType;
  head += "\r\n\r\n";
  return head;
}

namespace {

// A size as the server sent it (a number or its text), bounded by the list actually sent.
size_t boundedCount(const platform::Value& size, const platform::Value& list) {
  const int64_t claimed = size.asInt(0);
  // Tested before the cast, since a negative number would turn into a huge size_t and select the
  // whole list. A claim of 5 for a list of 3 gives 3.
  if (claimed <= 0) return 0;
  return std::min(static_cast<size_t>(claimed), list.size());
}

}  // namespace

std::string assembleResult(const platform::Value& res) {
  std::string result;
  const platform::Value& sentences = res["sentence"];
  const size_t sentenceCount = boundedCount(res["sentence_size"], sentences);
  for (size_t s = 0; s < sentenceCount; ++s) {
    const platform::Value& groups = sentences[s]["group"];
    const size_t groupCount = boundedCount(sentences[s]["group_size"], groups);
    for (size_t g = 0; g < groupCount; ++g) {
      const platform::Value& words = groups[g]["word"];
      const size_t wordCount = boundedCount(groups[g]["word_size"], words);
      for (size_t w = 0; w < wordCount; ++w) {
        result += words[w]["text"].asString();
        // Goes by position, not by content, so an empty word keeps its place. Groups (a, b) and
        // (c) give "a,bc".
        if (w + 1 < wordCount) result += ',';
      }
    }
  }
  return result;
}

// An empty value passes. Bytes from 0x80 up fail whether char is signed or not: they are either
// negative or above 0x7F.
bool isSafeServerToken(std::string_view value) {
  if (value.size() > 32) return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return c > 0x20 && c < 0x7F && c != '&' && c != '=' && c != '?' && c != '#';
  });
}

bool isSafeRequestText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Without the cast a signed char would make UTF-8 bytes negative and so reject them; as
    // unsigned values they pass.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x21 || byte == 0x7F;
  });
}
