/*
 * Checks that share messages survive being archived and read again, and that bytes which are no
 * proper message are refused. Most tests build an object, wrap it in a KXApiMessage, archive it
 * and compare what comes back, including the fields that are meant to get lost. Others assemble
 * archives by hand with a wrong version, class or content, or load corpus files made outside this
 * code. Ad items and common content have forms of their own, a versioned value and a dictionary,
 * and are tested apart from the message archive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/keyed_archive.hpp"
#include "share/sdk/kx/kx_api_coding.hpp"

namespace {

// Archives and reads back in one step, so the result shares nothing with the object passed in. A
// failed read gives null, which callers check before using the object.
std::shared_ptr<KXApiMessage> roundTrip(std::shared_ptr<KXApiObject> object, uint32_t type = 5) {
  auto data = archiveKXApiMessage(*KXApiMessage::messageWithObject(std::move(object), type));
  EXPECT_TRUE(data.ok());
  auto message = unarchiveKXApiMessage(*data);
  // The streamed part runs only when the expectation fails, so error() is not asked of a good
  // result.
  EXPECT_TRUE(message.ok()) << message.error().description;
  return message.ok() ? *message : nullptr;
}

// A kind without an archived form of its own comes back as the plain KXApiObject, keeping the base
// fields. Pay, RKE and common content objects are such kinds.
TEST(KXApiCodingTest, EveryKindComesBackAsItsArchivedClassWithItsArchivedFields) {
  // Four signature bytes will do, because archiving carries the picture data without decoding it.
  const platform::Data png = {0x89, 'P', 'N', 'G'};
  struct Case {
    std::shared_ptr<KXApiObject> object;
    std::string expectedClass;
  };
  auto news = KXApiNewsObject::objectWithURL("http://127.0.0.1/place?id=1", "合肥", "desc", png);
  // These two addresses are set so that their absence after the round trip proves something.
  news->previewImageURL = "http://127.0.0.1/p.png";
  news->imageUrlArray = {"http://127.0.0.1/a.png"};
  auto result = std::make_shared<KXApiResultObject>();
  result->error = "-4";
  result->errorDescription = "cancelled";
  result->extendInfo = "not archived";
  auto image = std::make_shared<KXApiImageObject>();
  image->data = png;
  const std::vector<Case> cases = {
      {KXApiTextObject::objectWithText("hello"), "KXApiTextObject"},
      {image, "KXApiImageObject"},
      {KXApiExtendObject::objectWithData(png, png, "t", "d"), "KXApiExtendObject"},
      {KXApiAudioObject::objectWithURL("http://a/1", "t", "d", png), "KXApiAudioObject"},
      {KXApiVideoObject::objectWithURL("http://a/2", "t", "d", std::nullopt), "KXApiVideoObject"},
      {news, "KXApiNewsObject"},
      {KXApiURLObject::objectWithURL("http://a/3"), "KXApiURLObject"},
      {result, "KXApiResultObject"},
      {KXApiPayObject::objectWithOrderNo("order-1"), "KXApiObject"},
      {KXApiRKEObject::objectWithUin("10001"), "KXApiObject"},
      {KXApiCommonContentObject::objectWithLayoutType(1, std::nullopt, std::nullopt, std::nullopt), "KXApiObject"},
  };
  for (const auto& c : cases) {
    // Gives untitled objects a title, so that the comparison below is not between two empty
    // strings.
    c.object->title = c.object->title.empty() ? "title" : c.object->title;
    // Not zero, so that reading 0 back shows the flag was dropped.
    c.object->cflag = 7;
    // Type 7 differs from the helper's default of 5, so a type that was not carried over would be
    // noticed.
    auto message = roundTrip(c.object, 7);
    ASSERT_TRUE(message && message->object) << c.expectedClass;
    EXPECT_EQ(message->type, 7u);
    EXPECT_STREQ(message->object->className(), c.expectedClass.c_str());
    EXPECT_EQ(message->object->title, c.object->title);
    EXPECT_EQ(message->object->description, c.object->description);
    EXPECT_EQ(message->object->cflag, 0u) << "cflag is not archived";
  }

  auto back = std::dynamic_pointer_cast<KXApiNewsObject>(roundTrip(news)->object);
  ASSERT_TRUE(back);
  // The test never sets this value; it belongs to what the news factory makes.
  EXPECT_EQ(back->targetContentType, 3);
  EXPECT_EQ(back->url, "http://127.0.0.1/place?id=1");
  // The picture bytes are archived while the picture's address is not, as the next line shows.
  EXPECT_EQ(back->previewImageData, png);
  EXPECT_TRUE(back->previewImageURL.empty());
  EXPECT_TRUE(back->imageUrlArray.empty());

  auto text = std::dynamic_pointer_cast<KXApiTextObject>(roundTrip(KXApiTextObject::objectWithText("plain"))->object);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "plain");

  auto res = std::dynamic_pointer_cast<KXApiResultObject>(roundTrip(result, 6)->object);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->error, "-4");
  EXPECT_EQ(res->errorDescription, "cancelled");
  // It was set to "not archived" above, so an unset value means the archive left it out.
  EXPECT_FALSE(res->extendInfo);
}

TEST(KXApiCodingTest, VersionZeroAndDamagedArchives) {
  // Version 0 is no error: the message reads, but the type of 5 in the archive is ignored, and
  // both type and object stay at their defaults.
  auto empty = platform::archivedDataWithRootObject(
      platform::archivedObject("KXApiMessage", {{"ApiVersion", 0}, {"type", 5}}));
  auto message = unarchiveKXApiMessage(*empty);
  ASSERT_TRUE(message.ok());
  EXPECT_EQ((*message)->type, 0u);
  EXPECT_FALSE((*message)->object);

  auto good = archiveKXApiMessage(*KXApiMessage::messageWithObject(KXApiTextObject::objectWithText("x")));
  ASSERT_TRUE(good.ok());
  // The cuts run from no bytes at all to all but the last one, so even the smallest missing tail
  // must be noticed.
  for (size_t cut : {size_t(0), size_t(8), good->size() / 2, good->size() - 1}) {
    platform::Data damaged(good->begin(), good->begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(unarchiveKXApiMessage(damaged).ok()) << cut;
  }
  // The object bytes that are no archive are refused, not read as an empty message.
  auto badObject = platform::archivedDataWithRootObject(platform::archivedObject(
      "KXApiMessage", {{"ApiVersion", 1}, {"type", 5}, {"object", platform::Data{1, 2, 3}}}));
  EXPECT_FALSE(unarchiveKXApiMessage(*badObject).ok());
  // Another class at the root is refused.
  auto other = platform::archivedDataWithRootObject(platform::archivedObject("Other", {{"ApiVersion", 1}}));
  EXPECT_FALSE(unarchiveKXApiMessage(*other).ok());
}

TEST(KXApiCodingTest, AdItemsReadOnlyVersionOne) {
  KXApiAdItem item{"t", "d", platform::Data{1}, "http://127.0.0.1/ad"};
  EXPECT_EQ(kxApiAdItemFromArchived(archivedKXApiAdItem(item)), item);
  platform::Value v2 = archivedKXApiAdItem(item);
  // Only the version changes. All the fields are still there, so an empty item shows that the
  // version alone decided.
  v2.set("version", 2);
  // An unknown version gives a default item and no error, so a caller cannot tell it from an item
  // that was empty.
  EXPECT_EQ(kxApiAdItemFromArchived(v2), KXApiAdItem{});
}

TEST(KXApiCodingTest, CommonContentDictionaryForm) {
  // Pictures alone are enough for an object, and the absent layout type reads as 0. A layout type
  // alone, tried below, gives no object.
  platform::Value pictures = platform::Value::dictionary({{"pictureArray", platform::Value::array({platform::Data{1}})}});
  auto object = KXApiCommonContentObject::objectWithDictionary(pictures);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->layoutType, 0u);
  EXPECT_FALSE(KXApiCommonContentObject::objectWithDictionary(platform::Value::dictionary({{"layoutType", 2}})));
  auto full = KXApiCommonContentObject::objectWithLayoutType(2, platform::Value::array({"a"}), std::nullopt,
                                                             platform::Data{9});
  // The pictures were left out and must not be required on the way back, since the text array is
  // content enough.
  auto back = KXApiCommonContentObject::objectWithDictionary(full->toDictionary());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->layoutType, 2u);
  EXPECT_EQ(back->previewImageData, (platform::Data{9}));
  EXPECT_EQ(*back->textArray, platform::Value::array({"a"}));
}

}  // namespace

namespace {

// A missing file gives empty data and no error, which the reader then refuses, so a wrong path
// shows up at the first ok() assertion of the test below.
platform::Data corpusFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(VURN_SOURCE_DIR) / "tests/fixtures/share/kx_message_corpus" / name, std::ios::binary);
  return platform::Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The corpus archives were written by another tool (Python's plistlib): the messenger's side of
// the format reads as ours does.
TEST(KXApiCodingTest, ArchivesWrittenElsewhereRead) {
  auto news = unarchiveKXApiMessage(corpusFile("news_message"));
  ASSERT_TRUE(news.ok()) << news.error().description;
  // A plain pointer into the message, valid as long as news lives.
  auto* object = dynamic_cast<KXApiNewsObject*>((*news)->object.get());
  ASSERT_TRUE(object);
  EXPECT_EQ(object->title, "合肥");
  EXPECT_EQ(object->url, "http://127.0.0.1/a");
  EXPECT_EQ(object->targetContentType, 3);
  EXPECT_EQ(object->previewImageData, (platform::Data{0x89, 'P', 'N', 'G'}));
  auto text = unarchiveKXApiMessage(corpusFile("text_message"));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(dynamic_cast<KXApiTextObject*>((*text)->object.get())->text, "hello");
  auto unknown = unarchiveKXApiMessage(corpusFile("unknown_kind"));
  ASSERT_TRUE(unknown.ok());
  // An object of an unknown kind is dropped and the message still reads, whereas object bytes that
  // are no archive, in the last check, fail the whole message.
  EXPECT_FALSE((*unknown)->object);
  EXPECT_FALSE(unarchiveKXApiMessage(corpusFile("truncated")).ok());
  EXPECT_FALSE(unarchiveKXApiMessage(corpusFile("object_not_archive")).ok());
}
