/*
 * Checks the wrapper that keeps one named keychain item, running it on an in-memory store that can
 * be told to fail. A value set through the wrapper goes to the store and is also held by the
 * wrapper itself, so the tests tell the two apart by opening a second wrapper on the same store.
 * They also cover taking over an older property list file, and what callers see when the store
 * cannot be read or written.
 */
#include "loginsdk/safe_single_item_wrapper.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/property_list.hpp"
#include "tests/loginsdk/login_test_support.hpp"

namespace {

using loginsdk::SafeSingleItemWrapper;
using platform::Value;

const platform::Data kKsid = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(KeychainStoreTest, WritingTheSameValueTwiceAnswersYesThenNo) {
  testsupport::TemporarySandbox sandbox;
  auto store = std::make_shared<logintest::TestSecretStore>();
  SafeSingleItemWrapper item("Ksid", "", store);
  // The answer tells whether the value changed: true for the first write, false for the same value
  // again, and false for a null value, which leaves the stored one in place.
  EXPECT_TRUE(item.setSafeObject(Value(kKsid), platform::kSecValueData));
  EXPECT_FALSE(item.setSafeObject(Value(kKsid), platform::kSecValueData));
  EXPECT_FALSE(item.setSafeObject(Value(), platform::kSecValueData));
  SafeSingleItemWrapper reopened("Ksid", "", store);
  EXPECT_EQ(reopened.safeObjectForKey(platform::kSecValueData).asData(), kKsid);
}

TEST(KeychainStoreTest, AnOldFileMovesIntoTheItemAndIsDeleted) {
  testsupport::TemporarySandbox sandbox;
  const auto file = SafeSingleItemWrapper::dataSafeFilePathWithName("Ksid");
  ASSERT_TRUE(platform::createDirectory(file.parent_path()).ok());
  const Value old = Value::dictionary({{"kSecValueData", Value(kKsid)}, {"kSecAttrAccount", Value(platform::Data(16, 9))}});
  // The file must exist before the wrapper is built, because the move happens during construction:
  // the next check already finds the file gone.
  ASSERT_TRUE(platform::writePropertyListFile(file, old, platform::PropertyListFormat::XML).ok());
  auto store = std::make_shared<logintest::TestSecretStore>();
  SafeSingleItemWrapper item("Ksid", "", store);
  EXPECT_FALSE(platform::fileExists(file));
  EXPECT_EQ(item.safeObjectForKey(platform::kSecAttrAccount).asData(), platform::Data(16, 9));
  // Both entries of the old file end up in one stored item, not in one item each.
  EXPECT_EQ(store->items.size(), 1u);
}

TEST(KeychainStoreTest, AFailedWriteKeepsTheValueForThisRunOnly) {
  testsupport::TemporarySandbox sandbox;
  auto store = std::make_shared<logintest::TestSecretStore>();
  store->failWrites = true;
  {
    SafeSingleItemWrapper item("Ksid", "", store);
    // True although the store refuses the write: the answer speaks of the value in use, not of
    // whether it was kept.
    EXPECT_TRUE(item.setSafeObject(Value(kKsid), platform::kSecValueData));
    EXPECT_EQ(item.safeObjectForKey(platform::kSecValueData).asData(), kKsid);
  }
  // A new wrapper on the same store stands for the next start of the app; it finds nothing, since
  // the value lived only in the first wrapper.
  SafeSingleItemWrapper nextRun("Ksid", "", store);
  EXPECT_TRUE(nextRun.safeObjectForKey(platform::kSecValueData).isNull());
  // Walks the whole sandbox so that a fallback copy under any name would be found. Directories are
  // allowed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.root())) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path() << ": nothing goes to a file";
  }
}

TEST(KeychainStoreTest, AnUnreadableStoreAnswersNoValue) {
  testsupport::TemporarySandbox sandbox;
  auto store = std::make_shared<logintest::TestSecretStore>();
  store->failReads = true;
  SafeSingleItemWrapper item("Ksid", "", store);
  EXPECT_TRUE(item.safeObjectForKey(platform::kSecAttrAccount).isNull());
}

TEST(KeychainStoreTest, ResetForgetsEverything) {
  testsupport::TemporarySandbox sandbox;
  auto store = std::make_shared<logintest::TestSecretStore>();
  SafeSingleItemWrapper item("Ksid", "", store);
  item.setSafeObject(Value(kKsid), platform::kSecValueData);
  item.resetSafeKeychainItem();
  // Both places must be emptied: this reads through the wrapper that held the value, and the next
  // check looks into the store.
  EXPECT_TRUE(item.safeObjectForKey(platform::kSecValueData).isNull());
  EXPECT_TRUE(store->items.empty());
}

}  // namespace
