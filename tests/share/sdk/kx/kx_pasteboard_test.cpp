// The named pasteboards: one object per name and kind, array read-modify-write, clearing both
// copies, and items that are no archive (or lie on a name the SDK did not create) read as absent.
#include <gtest/gtest.h>

#include "platform/foundation/keyed_archive.hpp"
#include "share/sdk/kx/kx_api_coding.hpp"
#include "share/sdk/kx/kx_pasteboard.hpp"
#include "tests/share/sdk/kx/kx_test_support.hpp"

using kxtest::KXTest;
using platform::Value;

// The first request fixes the kind of a name. Asking for the same name as an array board then
// gives nothing instead of a second object over the same data, and an empty name gives no board.
TEST_F(KXTest, TheManagerHandsOutOneObjectPerNameAndKind) {
  auto& manager = KXPasteboardMgr::instance();
  auto object = manager.getObjectPasteboardByName("kx.test.one");
  ASSERT_TRUE(object);
  EXPECT_EQ(manager.getObjectPasteboardByName("kx.test.one"), object);
  EXPECT_FALSE(manager.getArrayPasteboardByName("kx.test.one"));
  EXPECT_FALSE(manager.getObjectPasteboardByName(""));
  EXPECT_NE(manager.getArrayPasteboardByName("kx.test.One"), nullptr);  // names compare with case
}

TEST_F(KXTest, ArrayPasteboardAddsRemovesAndReplacesInOrder) {
  auto board = KXPasteboardMgr::instance().getArrayPasteboardByName("kx.test.array");
  const KXClassSet classes = {"KXApiAdItem", "NSURL"};
  // Before the first add the read gives no value, which is not the same as an empty list.
  EXPECT_FALSE(board->objectArray(classes));
  ASSERT_TRUE(board->addObject(archivedKXApiAdItem({"one", "", std::nullopt, ""})));
  ASSERT_TRUE(board->addObject(archivedKXApiAdItem({"two", "", std::nullopt, ""})));
  // Reads the board again at each call, so it shows what is stored now. value_or turns an absent
  // array into an empty list, which is why absence is checked on objectArray directly.
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& v : board->objectArray(classes).value_or(std::vector<Value>{})) out.push_back(v["title"].asString());
    return out;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"one", "two"}));
  // With two items the valid indexes are 0 and 1, so 2 is the first one out of range. The call
  // reports it and leaves the array as it was.
  EXPECT_FALSE(board->removeObjectAtIndex(2));
  EXPECT_EQ(titles(), (std::vector<std::string>{"one", "two"}));
  board->replaceObjectAtIndex(0, archivedKXApiAdItem({"uno", "", std::nullopt, ""}));
  // A replace past the end neither appends nor fills a gap: "x" does not turn up in the final
  // list.
  board->replaceObjectAtIndex(5, archivedKXApiAdItem({"x", "", std::nullopt, ""}));
  EXPECT_TRUE(board->removeObjectAtIndex(1));
  EXPECT_EQ(titles(), (std::vector<std::string>{"uno"}));

  // Damaged bytes in place of the array: read as absent, and an add starts a new array.
  auto raw = platform::Pasteboard::pasteboardWithName("kx.test.array", true);
  // These are the opening letters of a binary property list with nothing behind them, so the item
  // exists but cannot be unarchived. It is written through a second handle, and the board object
  // has to notice the change.
  ASSERT_TRUE(raw->setDataForPasteboardType(platform::Data{'b', 'p', 'l', 'i', 's', 't'}, "kx.test.array").ok());
  EXPECT_FALSE(board->objectArray(classes));
  EXPECT_FALSE(board->removeObjectAtIndex(0));
  ASSERT_TRUE(board->addObject(archivedKXApiAdItem({"fresh", "", std::nullopt, ""})));
  EXPECT_EQ(titles(), (std::vector<std::string>{"fresh"}));
}

// The steps build on each other. The payload goes to the named pasteboard first and to the general
// one once the scheme for it is known; the clear then has to leave both empty for the refusals
// below to mean anything.
TEST_F(KXTest, LargeDataAndMessageLiveOnTheSDKsOwnPasteboards) {
  auto& store = KXApiDatastore::instance();
  const Value large = Value::dictionary({{"previewimagedata", platform::Data{1, 2}}});
  ASSERT_EQ(store.setApiLargeData(large), 0);  // no messenger reading the general pasteboard: the named one
  EXPECT_EQ(store.getApiLargeData(), large);
  EXPECT_FALSE(store.getApiLargeDataByGeneralPastboard());
  handleScheme("mkxopensdkapiV2");
  ASSERT_EQ(store.setApiLargeData(large), 0);
  EXPECT_EQ(store.getApiLargeDataByGeneralPastboard(), large);
  // Where a payload lies depends on the schemes known when it was written, so the clear cannot
  // stop at one place.
  store.clearApiLargeData();
  EXPECT_FALSE(store.getApiLargeData());
  EXPECT_FALSE(store.getApiLargeDataByGeneralPastboard());

  // A payload on a pasteboard the SDK did not create, or under another type, is never read.
  auto stranger = platform::Pasteboard::pasteboardWithName("com.corvath.mkx.api.apiLargeData2", true);
  // The bytes are the same valid archive that read back above, so the place alone can be the
  // reason for the refusal.
  ASSERT_TRUE(stranger->setDataForPasteboardType(*platform::archivedDataWithRootObject(large),
                                                 "com.corvath.mkx.api.apiLargeData").ok());
  auto own = platform::Pasteboard::pasteboardWithName(kKXApiLargeDataPasteboard, true);
  ASSERT_TRUE(own->setDataForPasteboardType(*platform::archivedDataWithRootObject(large), "other.type").ok());
  EXPECT_FALSE(store.getApiLargeData());
  // Nor is an archive that names a class the large data never holds.
  ASSERT_TRUE(own->setDataForPasteboardType(*platform::archivedDataWithRootObject(platform::archivedObject("Evil")),
                                            kKXApiLargeDataPasteboard).ok());
  EXPECT_FALSE(store.getApiLargeData());

  auto message = KXApiMessage::messageWithObject(KXApiNewsObject::objectWithURL("http://a/b", "t", "d", platform::Data{7}));
  ASSERT_EQ(store.setApiMessage(message.get()), 0);
  auto back = store.getApiMessage();
  ASSERT_TRUE(back && back->object);
  // The concrete class survives the archive; the object does not come back as a plain base object.
  EXPECT_STREQ(back->object->className(), "KXApiNewsObject");
  store.clearApiMessage();
  EXPECT_FALSE(store.getApiMessage());

  ASSERT_EQ(store.setAdItemArray(std::vector<KXApiAdItem>{{"ad", "d", platform::Data{1}, "http://a/ad"}}), 0);
  auto ads = store.getAdItemArray();
  ASSERT_TRUE(ads);
  EXPECT_EQ(*ads, (std::vector<KXApiAdItem>{{"ad", "d", platform::Data{1}, "http://a/ad"}}));
}

// Works on archived values alone and touches no pasteboard, so it needs no fixture.
TEST(KXPluginMetadataTest, VersionZeroReadsOnlyTheVersion) {
  KXPluginMetadata record;
  record.scheme = "kx1";
  record.bundleIdentifier = "org.a";
  record.iconFiles = {{"icon.png", platform::Data(3, 0)}};
  auto back = KXPluginMetadata::fromArchived(record.archived());
  EXPECT_EQ(back.scheme, "kx1");
  EXPECT_EQ(back.iconFiles.size(), 1u);
  // The altered copy still holds the scheme and the icon. Only its version is changed, so the
  // empty fields below come from the reader passing over them, not from missing data.
  Value zero = record.archived();
  zero.set("ApiVersion", 0);
  auto empty = KXPluginMetadata::fromArchived(zero);
  EXPECT_EQ(empty.ApiVersion, 0);
  EXPECT_TRUE(empty.scheme.empty());
  EXPECT_TRUE(empty.iconFiles.empty());
}
