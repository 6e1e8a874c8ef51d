/*
 * Checks RSA signatures over SHA-1 digests with OpenSSL and prepares the key material for it.
 * verify() obtains the key from the setting or the bundled certificate and passes its DER bytes to
 * verifyWithKey(). The rest turns key texts into bytes: markers and white space are removed,
 * Base64 is decoded, and the DER wrapping around an RSA key is taken off. No state is kept between
 * calls.
 */
#include "openplatform/jsupdate/dqsdk_rsa_cryptor.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>

#include "openplatform/jsupdate/corvath_sdk_bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

// A certificate's key, or the key of a bare SubjectPublicKeyInfo.
KeyPointer loadPublicKey(std::span<const uint8_t> der) {
  const unsigned char* cursor = der.data();
  if (X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()))) {
    // X509_get_pubkey() returns a reference of its own, so the key outlives the certificate freed
    // next.
    KeyPointer key(X509_get_pubkey(certificate));
    X509_free(certificate);
    return key;
  }
  // The first parse may have moved the cursor, so the second starts again at the first byte.
  cursor = der.data();
  return KeyPointer(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding "=" and line breaks land here too; the decoder skips them.
  return -1;
}

// Skips a DER length at `index`: one byte below 0x81, else the 0x81 and 0x82 long forms.
bool skipLength(const platform::Data& bytes, size_t& index) {
  if (index >= bytes.size()) return false;
  const uint8_t first = bytes[index];
  if (first < 0x81) {
    index += 1;
  } else if (first == 0x81) {
    index += 2;
  } else if (first == 0x82) {
    index += 3;
  } else {
    return false;
  }
  // The index may now equal the size, so callers check it before reading the next byte. The
  // length's value is not compared with the bytes that follow.
  return index <= bytes.size();
}

}  // namespace

bool DQSDKRSACryptor::verify(std::span<const uint8_t> data, std::string_view keyText,
                             std::span<const uint8_t> signature) {
  if (data.empty() || keyText.empty() || signature.empty()) return false;
  // The key is looked up at each call, not cached.
  const auto key = trustedPublicKey();
  if (!key) return false;
  return verifyWithKey(data, *key, signature);
}

bool DQSDKRSACryptor::verifyWithKey(std::span<const uint8_t> data, std::span<const uint8_t> derKey,
                                    std::span<const uint8_t> signature) {
  if (data.empty() || derKey.empty() || signature.empty()) return false;
  KeyPointer key = loadPublicKey(derKey);
  // The RSA check comes before the digest set-up, which would otherwise accept other key types.
  if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context) return false;
  // PKCS#1 v1.5 padding is RSA's default for signatures.
  if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) return false;
  // Only 1 means a match; 0 is a mismatch and other values are errors, so a plain truth test would
  // accept errors.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

// Absent data gives nothing, while empty data gives the hash of zero bytes. The text has 40
// lowercase digits, high half of each byte first: 0xA5 becomes "a5".
std::optional<std::string> DQSDKRSACryptor::hashValueForFile(std::optional<std::span<const uint8_t>> data) {
  if (!data) return std::nullopt;
  const platform::Data hash = getHashBytes(*data);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : hash) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

platform::Data DQSDKRSACryptor::getHashBytes(std::span<const uint8_t> data) {
  platform::Data hash(SHA_DIGEST_LENGTH);
  SHA1(data.data(), data.size(), hash.data());
  return hash;
}

std::optional<platform::Data> DQSDKRSACryptor::trustedPublicKey() {
  const std::string configured = platform::Settings::shared().string(kPublicKeySetting);
  // A configured key wins outright: if it decodes to nothing, there is no fallback to the bundled
  // certificate.
  if (!configured.empty()) return dataWithBase64EncodedString(configured);
  const auto certificate = CorvathSdkBundle::pathForResource("public_key", "der");
  if (!certificate) return std::nullopt;
  auto bytes = platform::readFile(*certificate);
  if (!bytes.ok() || bytes.value().empty()) return std::nullopt;
  return std::move(bytes.value());
}

std::optional<platform::Data> DQSDKRSACryptor::dataWithBase64EncodedString(std::string_view text) {
  platform::Data out;
  uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    const int value = base64Value(c);
    if (value < 0) continue;
    // Four characters of 6 bits fill three bytes: "TWFu" gives 0x4D 0x61 0x6E.
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two left-over characters hold 12 bits, of which the low 4 are dropped: "TQ==" gives 0x4D.
  // Three hold 18 and lose 2: "TWE=" gives 0x4D 0x61. A single one is too short for a byte and is
  // ignored.
  if (count == 2) {
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<platform::Data> DQSDKRSACryptor::strippedPublicKey(std::string_view base64Key) {
  std::string compact;
  for (char c : base64Key) {
    if (c != '\n' && c != '\r' && c != ' ') compact += c;
  }
  const auto bytes = dataWithBase64EncodedString(compact);
  // 0x30 is the DER tag of a sequence, the outer wrapping of a SubjectPublicKeyInfo.
  if (!bytes || bytes->empty() || (*bytes)[0] != 0x30) return std::nullopt;
  size_t index = 1;
  if (!skipLength(*bytes, index)) return std::nullopt;
  // The RSA algorithm identifier takes 15 bytes, then comes the bit string.
  if (index + 15 >= bytes->size() || (*bytes)[index] != 0x30 || (*bytes)[index + 15] != 0x03) return std::nullopt;
  // Steps over the identifier and the bit string's tag. With an outer length of 82 01 22 the
  // identifier starts at 4, the tag stands at 19 and its length at 20.
  index += 16;
  if (!skipLength(*bytes, index)) return std::nullopt;
  // A bit string's first content byte counts its unused bits, 0 for a key; the RSA key itself
  // starts after it.
  if (index >= bytes->size() || (*bytes)[index] != 0x00) return std::nullopt;
  ++index;
  return platform::Data(bytes->begin() + static_cast<std::ptrdiff_t>(index), bytes->end());
}

std::string DQSDKRSACryptor::strippedKey(std::string_view text, std::string_view header, std::string_view footer) {
  std::string out(text);
  for (std::string_view part : {header, footer}) {
    // An empty part would be found at 0 forever, with nothing to erase.
    if (part.empty()) continue;
    // Markers go before the white space does, since one containing spaces would no longer match
    // afterwards.
    for (size_t at = out.find(part); at != std::string::npos; at = out.find(part)) out.erase(at, part.size());
  }
  std::string compact;
  for (char c : out) {
    if (c != '\n' && c != '\r' && c != ' ') compact += c;
  }
  return compact;
}

bool DQSDKRSACryptor::isX509PublicKey(std::string_view text) {
  // Both markers must occur, in whatever order; the text between them is not examined.
  return text.find(X509PublicHeader()) != std::string_view::npos &&
         text.find(X509PublicFooter()) != std::string_view::npos;
}

bool DQSDKRSACryptor::isPKCS1PublicKey(std::string_view text) {
  return text.find(PKCS1PublicHeader()) != std::string_view::npos &&
         text.find(PKCS1PublicFooter()) != std::string_view::npos;
}
