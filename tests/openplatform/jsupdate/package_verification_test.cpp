// The package check: the signed list of files and hashes, the files themselves, and nothing else
// in the folder.
#include <gtest/gtest.h>

#include <functional>

#include "openplatform/jsupdate/dqsdk_rsa_cryptor.hpp"
#include "openplatform/jsupdate/dqsdk_update_verify.hpp"
#include "platform/foundation/sandbox.hpp"
#include "tests/openplatform/jsupdate/script_package_fixture.hpp"

#include "tests/support/temporary_folder.hpp"

namespace {

using packagetest::TestKey;
namespace fs = std::filesystem;

// Each case gets a fresh sandbox and RSA key. The check reads the trusted key from a setting, so
// SetUp has to call trust() before a package is verified.
class PackageVerificationTest : public ::testing::Test {
 protected:
  // A sandbox of the test's own: the cases run side by side under ctest.
  void SetUp() override {
    // Only the path is set here; the folder comes into being when writeText creates the parents of
    // the first file.
    folder_ = sandbox_.root() / "verification" / "js";
    key_.trust();
  }
  // The override sits in the shared Settings object, so it would outlive the fixture and leave a
  // later test in this process trusting a key that is gone.
  void TearDown() override { platform::Settings::shared().clearOverridesForTesting(); }

  testsupport::TemporarySandbox sandbox_;
  fs::path folder_;
  TestKey key_;
};

TEST_F(PackageVerificationTest, SignedPackagePassesAndEachTamperingFails) {
  struct Case {
    const char* name;
    // The trusted key is handed in so that a case can sign its changed list again. Then the
    // signature holds and the refusal has to come from what the list says.
    std::function<void(const fs::path&, const TestKey& own)> tamper;
    bool valid;
  };
  // Never passed to trust(), so a package signed with it is complete and consistent but carries a
  // signature the check cannot accept.
  const TestKey other;
  const Case cases[] = {
      {"untouched", [](const fs::path&, const TestKey&) {}, true},
      {"no signature", [](const fs::path& f, const TestKey&) { fs::remove(f / "verify.signature"); }, false},
      {"no list", [](const fs::path& f, const TestKey&) { fs::remove(f / "verify.json"); }, false},
      {"signed by another key",
       [&](const fs::path& f, const TestKey&) { packagetest::writeJsFolder(f, other); }, false},
      {"a script altered", [](const fs::path& f, const TestKey&) { packagetest::writeText(f / "api.js", "evil();"); },
       false},
      {"a listed script missing", [](const fs::path& f, const TestKey&) { fs::remove(f / "share.js"); }, false},
      // Ignored: only the files the list names are ever loaded.
      {"a file the list does not name",
       [](const fs::path& f, const TestKey&) { packagetest::writeText(f / "extra.js", "evil();"); }, true},
      {"white space added to the list",
       [](const fs::path& f, const TestKey&) {
         // The JSON means the same, but the signature covers the exact bytes of the list, so one
         // extra line break is enough to break it.
         packagetest::writeText(f / "verify.json", packagetest::verifyJson(packagetest::sampleScripts()) + "\n");
       },
       false},
      {"hash in upper case",
       [](const fs::path& f, const TestKey& own) {
         std::string list = packagetest::verifyJson(packagetest::sampleScripts());
         for (char& c : list) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         packagetest::writeText(f / "verify.json", list);
         // ASSERT_TRUE returns only from this lambda, which must therefore return void; the loop
         // would still go on to its EXPECT_EQ.
         ASSERT_TRUE(platform::writeFileAtomically(f / "verify.signature", platform::ByteView(own.sign(list))).ok());
       },
       false},
      {"empty list, signed",
       [](const fs::path& f, const TestKey& own) {
         // Correctly signed, yet refused: a list naming no file does not count as a package.
         packagetest::writeText(f / "verify.json", "{}");
         ASSERT_TRUE(platform::writeFileAtomically(f / "verify.signature", platform::ByteView(own.sign("{}"))).ok());
       },
       false},
      {"a listed name leaving the folder, signed",
       [](const fs::path& f, const TestKey& own) {
         // The key follows verifyJson's spelling, where the last dot of a name becomes '_':
         // "../outside_js" stands for ../outside.js, one level above the folder.
         const std::string list = "{\"../outside_js\":\"0000000000000000000000000000000000000000\"}";
         packagetest::writeText(f / "verify.json", list);
         ASSERT_TRUE(platform::writeFileAtomically(f / "verify.signature", platform::ByteView(own.sign(list))).ok());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from nothing, since writeJsFolder only overwrites its own files and an extra.js from
    // an earlier case would stay behind.
    fs::remove_all(folder_);
    packagetest::writeJsFolder(folder_, key_);
    c.tamper(folder_, key_);
    EXPECT_EQ(DQSDKUpdateVerify::isNativeResourceFileValid(folder_), c.valid);
  }
  // A folder that does not exist gives false.
  EXPECT_FALSE(DQSDKUpdateVerify::isNativeResourceFileValid(folder_ / "missing"));
}

TEST_F(PackageVerificationTest, DesktopLeftoverGoesOnlyOnceTheSignatureHolds) {
  packagetest::writeJsFolder(folder_, key_);
  packagetest::writeText(folder_ / ".DS_STORE", "x");
  EXPECT_TRUE(DQSDKUpdateVerify::isNativeResourceFileValid(folder_));
  EXPECT_FALSE(fs::exists(folder_ / ".DS_STORE"));

  // The first check removed the leftover, so it is written again below. With the signature gone
  // the check fails and must leave the folder as it found it.
  fs::remove(folder_ / "verify.signature");
  packagetest::writeText(folder_ / ".DS_STORE", "x");
  EXPECT_FALSE(DQSDKUpdateVerify::isNativeResourceFileValid(folder_));
  EXPECT_TRUE(fs::exists(folder_ / ".DS_STORE"));
}

TEST(DQSDKRSACryptorTest, HashesAndBase64AndTheKeyInsideAPublicKeyInfo) {
  const std::string abc = "abc";
  // The SHA-1 of "abc" in lower-case hex, the same form verifyJson puts in the list.
  EXPECT_EQ(DQSDKRSACryptor::hashValueForFile(std::span(reinterpret_cast<const uint8_t*>(abc.data()), abc.size())),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_FALSE(DQSDKRSACryptor::hashValueForFile(std::nullopt));

  struct Base64Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Line breaks are skipped and missing padding is accepted: "aA" carries 12 bits, of which the
  // first 8 are 0x68, 'h'. Text with no data characters gives no value rather than an empty one.
  const Base64Case cases[] = {
      {"aGVsbG8=", "hello"}, {"aGVs\nbG8", "hello"}, {"aGVsbA==", "hell"}, {"aA", "h"}, {"= \n", std::nullopt}};
  for (const auto& c : cases) {
    const auto decoded = DQSDKRSACryptor::dataWithBase64EncodedString(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded) << c.text;
    } else {
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }

  // The PKCS#1 key inside the SubjectPublicKeyInfo starts with its own SEQUENCE.
  const TestKey key;
  const auto stripped = DQSDKRSACryptor::strippedPublicKey(key.publicKeyBase64());
  ASSERT_TRUE(stripped);
  EXPECT_EQ((*stripped)[0], 0x30);
  // Decodes to three zero bytes, which do not open with the SEQUENCE tag 0x30, so there is no key
  // to take out.
  EXPECT_FALSE(DQSDKRSACryptor::strippedPublicKey("AAAA"));

  // The body has a space and sits between line breaks; strippedKey drops both along with the
  // header and footer, leaving "ABCD".
  const std::string pem = "-----BEGIN PUBLIC KEY-----\nAB CD\n-----END PUBLIC KEY-----\n";
  EXPECT_TRUE(DQSDKRSACryptor::isX509PublicKey(pem));
  EXPECT_FALSE(DQSDKRSACryptor::isPKCS1PublicKey(pem));
  EXPECT_EQ(DQSDKRSACryptor::strippedKey(pem, DQSDKRSACryptor::X509PublicHeader(), DQSDKRSACryptor::X509PublicFooter()),
            "ABCD");
}

}  // namespace
