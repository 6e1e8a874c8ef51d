#pragma once
// The SDK's cipher: single DES in CBC mode with PKCS#7 padding, the key's first 8 UTF-8 bytes
// serving as key and initialisation vector, as the upload envelope's peers expect; and the MD5
// text digest. Stateless calls, any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"

// A cipher handed out by AnaEncryptUtil::getEncrypt. Both calls answer nothing on failure.
class AnaEncrypt {
 public:
  virtual ~AnaEncrypt() = default;
  virtual std::optional<platform::Data> encrypt(platform::ByteView data, std::string_view key) = 0;
  virtual std::optional<platform::Data> decrypt(platform::ByteView data, std::string_view key) = 0;
};

class AnaEncryptUtil {
 public:
  static constexpr int kEncAlgDES = 1;

  // The shared DES cipher for 1; any other number logs "ERROR: unsupported enc type" and gives
  // nothing.
  static std::shared_ptr<AnaEncrypt> getEncrypt(int encAlg);

  // Keys shorter than 8 bytes are refused (nothing). A failing cipher call writes "error encrypt"
  // or "error decrpt" at any log level.
  static std::optional<platform::Data> enCryptDES(platform::ByteView data, std::string_view key);
  static std::optional<platform::Data> deCryptDES(platform::ByteView data, std::string_view key);

  // 32 upper-case hexadecimal digits of the MD5 of the text's bytes up to its first zero byte.
  static std::string MD5(std::string_view text);
};

class DESAnaEncryptUtil final : public AnaEncrypt {
 public:
  std::optional<platform::Data> encrypt(platform::ByteView data, std::string_view key) override {
    return AnaEncryptUtil::enCryptDES(data, key);
  }
  std::optional<platform::Data> decrypt(platform::ByteView data, std::string_view key) override {
    return AnaEncryptUtil::deCryptDES(data, key);
  }
};

// Hands the data back unchanged; the factory never gives it out.
class SAXAnaEncryptUtil final : public AnaEncrypt {
 public:
  std::optional<platform::Data> encrypt(platform::ByteView data, std::string_view) override {
    return platform::Data(data.begin(), data.end());
  }
  std::optional<platform::Data> decrypt(platform::ByteView data, std::string_view) override {
    return platform::Data(data.begin(), data.end());
  }
};
