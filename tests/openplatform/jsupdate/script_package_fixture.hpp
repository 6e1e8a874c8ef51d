#pragma once
// Script packages made by the tests: an RSA key pair of the test's own (the product is told to
// trust its public key through the setting, for the test only), a package folder with its
// verify.json and signature, and the zip of it made by the zip tool, plus python3 for entries the
// zip tool will not write (names escaping the folder, a zip bomb).
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "openplatform/jsupdate/dqsdk_rsa_cryptor.hpp"
#include "openplatform/jsupdate/dqsdk_update_verify.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"

namespace packagetest {

class TestKey {
 public:
  TestKey() : key_(EVP_RSA_gen(1024), &EVP_PKEY_free) {}

  // Base64 of the SubjectPublicKeyInfo, as the setting holds it.
  std::string publicKeyBase64() const {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key_.get(), &der);
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), der, length);
    OPENSSL_free(der);
    out.resize(written);
    return out;
  }

  platform::Data sign(const std::string& text) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key_.get());
    size_t length = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    EVP_DigestSign(context.get(), nullptr, &length, data, text.size());
    platform::Data signature(length);
    EVP_DigestSign(context.get(), signature.data(), &length, data, text.size());
    signature.resize(length);
    return signature;
  }

  void trust() const {
    platform::Settings::shared().setOverrideForTesting(DQSDKRSACryptor::kPublicKeySetting, publicKeyBase64());
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

inline const std::map<std::string, std::string>& sampleScripts() {
  static const std::map<std::string, std::string> scripts = {
      {"init.js", "var corvath = {version: 'test'};\n"},
      {"api.js", "corvath.api = function () { return 'api'; };\n"},
      {"share.js", "corvath.share = {};\n"},
  };
  return scripts;
}

inline std::string verifyJson(const std::map<std::string, std::string>& scripts) {
  std::string json = "{";
  for (const auto& [name, text] : scripts) {
    if (json.size() > 1) json += ",";
    std::string key = name;
    key[key.rfind('.')] = '_';
    json += "\"" + key + "\":\"" +
            *DQSDKRSACryptor::hashValueForFile(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())) +
            "\"";
  }
  return json + "}";
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(platform::writeFileAtomically(path, text).ok()) << path;
}

// A package's js folder: the scripts, verify.json and its signature by `key`.
inline void writeJsFolder(const std::filesystem::path& folder, const TestKey& key,
                          const std::map<std::string, std::string>& scripts = sampleScripts()) {
  for (const auto& [name, text] : scripts) writeText(folder / name, text);
  const std::string list = verifyJson(scripts);
  writeText(folder / "verify.json", list);
  const platform::Data signature = key.sign(list);
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(platform::writeFileAtomically(folder / "verify.signature", platform::ByteView(signature)).ok());
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

// Zips `folder` (holding config.json and js/) with the zip tool into `zip`.
inline void zipFolder(const std::filesystem::path& folder, const std::filesystem::path& zip) {
  std::filesystem::remove(zip);
  std::filesystem::create_directories(zip.parent_path());
  ASSERT_EQ(run("cd '" + folder.string() + "' && zip -q -X -r '" + zip.string() + "' . >/dev/null"), 0);
}

// Adds an entry of any name (and `repeat` copies of `text`) with python3's zip module.
inline void addEntry(const std::filesystem::path& zip, const std::string& name, const std::string& text,
                     size_t repeat = 1) {
  ASSERT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'a',zipfile.ZIP_DEFLATED); "
                "z.writestr(sys.argv[2], sys.argv[3]*int(sys.argv[4])); z.close()\" '" +
                zip.string() + "' '" + name + "' '" + text + "' " + std::to_string(repeat)),
            0);
}

}  // namespace packagetest
