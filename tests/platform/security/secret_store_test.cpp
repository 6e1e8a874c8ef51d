/*
 * Checks keychain items over a persistent store and an in-memory one, and beside them the random
 * source and the MD5 digest. The restart test runs this same binary again as child processes,
 * handing each a phase through an environment variable, and ChildPhase is the body they run. The
 * phases share one item in the system store, so their order matters: write fills it, read compares
 * it, reset clears it, empty finds nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/security/digest.hpp"
#include "platform/security/keychain_item.hpp"
#include "platform/security/secret_store.hpp"
#include "platform/security/secure_random.hpp"

namespace {

using platform::Data;
using platform::KeychainItem;
using platform::SecretStore;
using platform::Value;

const char* const kPhaseVariable = "VURN_KEYCHAIN_TEST_PHASE";
const Data kKsid = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const Data kSealingKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

// The path carries this process's number because /proc/self, opened from the shell that system()
// starts, would name the shell. The result is 0 only when the child ran and its test did not fail;
// its output is discarded.
int runSelf(const std::string& phase) {
  const std::string command = std::string(kPhaseVariable) + "=" + phase + " /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=KeychainRestartTest.ChildPhase >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST(SecretServiceTest, AnswersOnThePrivateSessionBus) {
  auto service = SecretStore::secretServiceIfAvailable();
  ASSERT_TRUE(service) << "the test runs inside a session with gnome-keyring";
  EXPECT_TRUE(service->isPersistent());
  EXPECT_TRUE(SecretStore::system()->isPersistent());
}

TEST(SecretServiceTest, WithoutASessionBusItemsStayInMemory) {
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(SecretStore::secretServiceIfAvailable());
  // Restored at once, since the environment belongs to the whole process and the restart test's
  // children inherit it.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  auto memory = SecretStore::memoryOnly();
  EXPECT_FALSE(memory->isPersistent());
  KeychainItem item("MemoryItem", "", memory);
  ASSERT_TRUE(item.setObjectForKey(platform::kSecValueData, Value(kKsid)).ok());
  // A second item with the same name and store must see the value, which shows that it lives in
  // the store and not in the first item.
  KeychainItem reopened("MemoryItem", "", memory);
  EXPECT_EQ(reopened.objectForKey(platform::kSecValueData).value().asData(), kKsid);
}

// Writes in one process, reads in the next: the values live in the Secret Service, nowhere else.
TEST(KeychainRestartTest, ValuesSurviveARestartOfTheProcess) {
  ASSERT_EQ(runSelf("write"), 0);
  ASSERT_EQ(runSelf("read"), 0);
  ASSERT_EQ(runSelf("reset"), 0);
  ASSERT_EQ(runSelf("empty"), 0);
}

TEST(KeychainRestartTest, ChildPhase) {
  const char* phase = std::getenv(kPhaseVariable);
  if (!phase) GTEST_SKIP() << "run by ValuesSurviveARestartOfTheProcess";
  KeychainItem item("Ksid", "", SecretStore::system());
  const std::string which = phase;
  if (which == "write") {
    ASSERT_TRUE(item.setObjectForKey(platform::kSecValueData, Value(kKsid)).ok());
    ASSERT_TRUE(item.setObjectForKey(platform::kSecAttrAccount, Value(kSealingKey)).ok());
  } else if (which == "read") {
    EXPECT_EQ(item.objectForKey(platform::kSecValueData).value().asData(), kKsid);
    EXPECT_EQ(item.objectForKey(platform::kSecAttrAccount).value().asData(), kSealingKey);
  } else if (which == "reset") {
    ASSERT_TRUE(item.resetKeychainItem().ok());
  } else {
    EXPECT_TRUE(item.objectForKey(platform::kSecValueData).value().isNull());
  }
}

TEST(SecureRandomTest, FillsAndReportsFailure) {
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_TRUE(platform::secureRandomBytes(a));
  ASSERT_TRUE(platform::secureRandomBytes(b));
  EXPECT_NE(a, b);
  platform::setSecureRandomFailsForTesting(true);
  EXPECT_FALSE(platform::secureRandomBytes(a));
  // The switch outlasts this test, so it is turned off again.
  platform::setSecureRandomFailsForTesting(false);
}

TEST(DigestTest, Md5OfTheEmptyString) {
  const auto digest = platform::md5Digest({});
  EXPECT_EQ(digest[0], 0xd4);
  EXPECT_EQ(digest[15], 0x7e);
}

}  // namespace
