#pragma once
// RSA and hash helpers of the script package verification: SHA-1 of bytes, base64 decoding, the
// PKCS#1 key inside an X.509 SubjectPublicKeyInfo, and the PKCS#1 v1.5 / SHA-1 signature check
// against the platform's public key.
//
// The trusted key: the setting "OpenPlatformPackagePublicKey" (base64 of a SubjectPublicKeyInfo)
// when it is set, else the certificate "public_key.der" of the SDK's resource bundle
// (CorvathSdkBundle). No private key is ever read here.
//
// Any thread; stateless.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"

class DQSDKRSACryptor {
 public:
  static constexpr std::string_view kPublicKeySetting = "OpenPlatformPackagePublicKey";

  // True when `signature` is a PKCS#1 v1.5 SHA-1 signature of `data` by the trusted key. False
  // when any of the three is missing, the key cannot be loaded or the check fails.
  static bool verify(std::span<const uint8_t> data, std::string_view keyText, std::span<const uint8_t> signature);
  // The same against an explicit DER public key (a certificate or a SubjectPublicKeyInfo).
  static bool verifyWithKey(std::span<const uint8_t> data, std::span<const uint8_t> derKey,
                            std::span<const uint8_t> signature);

  // Lower-case hexadecimal SHA-1, 40 characters; nothing for no data.
  static std::optional<std::string> hashValueForFile(std::optional<std::span<const uint8_t>> data);
  static platform::Data getHashBytes(std::span<const uint8_t> data);

  // The DER of the trusted public key (see above); nothing when neither source gives one.
  static std::optional<platform::Data> trustedPublicKey();

  // Standard base64 over the text's ASCII; characters outside the alphabet are skipped; nothing
  // when no byte results.
  static std::optional<platform::Data> dataWithBase64EncodedString(std::string_view text);
  // The PKCS#1 RSA key bytes inside a base64 X.509 SubjectPublicKeyInfo; nothing when the
  // structure is not the RSA one.
  static std::optional<platform::Data> strippedPublicKey(std::string_view base64Key);
  static std::string strippedKey(std::string_view text, std::string_view header, std::string_view footer);
  static bool isX509PublicKey(std::string_view text);
  static bool isPKCS1PublicKey(std::string_view text);
  static std::string_view X509PublicHeader() { return "-----BEGIN PUBLIC KEY-----"; }
  static std::string_view X509PublicFooter() { return "-----END PUBLIC KEY-----"; }
  static std::string_view PKCS1PublicHeader() { return "-----BEGIN RSA PUBLIC KEY-----"; }
  static std::string_view PKCS1PublicFooter() { return "-----END RSA PUBLIC KEY-----"; }
};
