/*
 * Checks a byte archive whose fields are written one after another and read back in the same
 * order. Fields carry no type tag, so a reader has to ask for the types in the order they were
 * written. Integers are big-endian, strings and dates have one length byte before their text, and
 * data has a four-byte length. length() gives the bytes still unread, which shows how far a read
 * moved, even one that failed.
 */
#include "core/ns_data_archive.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/date_format.hpp"

namespace {

platform::Data bytes(std::initializer_list<uint8_t> list) { return platform::Data(list); }

}  // namespace

TEST(NSDataArchive, FieldEncodings) {
  struct Case {
    const char* what;
    void (*write)(NSDataArchive&);
    platform::Data expected;
  };
  // String lengths count UTF-8 bytes, not characters: three Chinese characters of 3 bytes each
  // give the length byte 9. A nil string and a nil date both become a single 0 byte, so the bytes
  // alone do not tell them apart.
  const Case cases[] = {
      {"uchar", [](NSDataArchive& a) { a.writeUChar(0xAB); }, bytes({0xAB})},
      {"uint 1", [](NSDataArchive& a) { a.writeUInt(1); }, bytes({0, 0, 0, 1})},
      {"uint magic", [](NSDataArchive& a) { a.writeUInt(0x43484953); }, bytes({'C', 'H', 'I', 'S'})},
      {"string", [](NSDataArchive& a) { a.writeString("ab"); }, bytes({2, 'a', 'b'})},
      {"nil string", [](NSDataArchive& a) { a.writeString({}); }, bytes({0})},
      {"chinese string", [](NSDataArchive& a) { a.writeString("北京市"); },
       bytes({9, 0xE5, 0x8C, 0x97, 0xE4, 0xBA, 0xAC, 0xE5, 0xB8, 0x82})},
      {"nil date", [](NSDataArchive& a) { a.writeDate(std::nullopt); }, bytes({0})},
      {"data", [](NSDataArchive& a) { a.writeData(bytes({7, 8})); }, bytes({0, 0, 0, 2, 7, 8})},
      {"empty data", [](NSDataArchive& a) { a.writeData({}); }, bytes({0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    NSDataArchive archive;
    c.write(archive);
    EXPECT_EQ(archive.data(), c.expected) << c.what;
  }
}

TEST(NSDataArchive, WritesReadBackInOrder) {
  NSDataArchive writer;
  // 255 is the largest length that fits in the single length byte.
  const std::string longest(255, 'x');
  writer.writeUInt(0x43484953);
  writer.writeUChar(3);
  writer.writeString(longest);
  writer.writeString("北京市");
  writer.writeString({});
  writer.writeData(bytes({1, 2, 3}));
  writer.writeDate(std::nullopt);

  auto reader = NSDataArchive::archiveWithData(writer.data());
  EXPECT_EQ(reader->length(), writer.data().size());
  EXPECT_EQ(reader->readUInt(), 0x43484953u);
  EXPECT_EQ(reader->readUChar(), 3);
  EXPECT_EQ(reader->readString(), longest);
  EXPECT_EQ(reader->readString(), "北京市");
  // A nil string comes back as an empty string, not as nullopt, while the nil date below does come
  // back as nullopt.
  EXPECT_EQ(reader->readString(), "");
  EXPECT_EQ(reader->readData(), bytes({1, 2, 3}));
  EXPECT_EQ(reader->readDate(), std::nullopt);
  EXPECT_EQ(reader->length(), 0u);
}

TEST(NSDataArchive, LongStringsAreCutOnACharacterBoundary) {
  struct Case {
    std::string text;
    size_t storedBytes;
  };
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "路";  // 3 bytes each, 300 in all
  // storedBytes is the longest prefix of at most 255 bytes that ends on a whole character. With
  // "a" in front, 84 characters end at byte 253 and one more would need 256, so the cut falls at
  // 253.
  const Case cases[] = {
      {std::string(256, 'a'), 255},
      {std::string(1000, 'a'), 255},
      {chinese, 255},                        // 85 whole characters
      {"a" + chinese, 253},                  // 1 + 84 × 3
      {"ab" + chinese, 254},                 // 2 + 84 × 3
      {std::string(254, 'a') + "é", 254},    // the 2-byte character does not fit
      {std::string(253, 'a') + "é", 255},
  };
  for (const Case& c : cases) {
    NSDataArchive writer;
    writer.writeString(c.text);
    // The extra 1 is the length byte. This has to be an ASSERT, because the next line indexes into
    // the data.
    ASSERT_EQ(writer.data().size(), 1 + c.storedBytes);
    EXPECT_EQ(writer.data()[0], c.storedBytes);
    NSDataArchive reader(writer.data());
    const auto read = reader.readString();
    ASSERT_TRUE(read) << "cut text must stay valid UTF-8";
    EXPECT_EQ(*read, c.text.substr(0, c.storedBytes));
  }
}

TEST(NSDataArchive, ReadsStopAtTheEnd) {
  // readData with a declared 10 bytes and 4 left: nothing, and the position stays after the length.
  NSDataArchive shortData(bytes({0, 0, 0, 10, 1, 2, 3, 4}));
  EXPECT_EQ(shortData.readData(), std::nullopt);
  EXPECT_EQ(shortData.length(), 4u);
  // The 4 bytes that were too few for the data are still there and can be read as another field.
  EXPECT_EQ(shortData.readUInt(), 0x01020304u);

  struct Case {
    const char* what;
    platform::Data data;
    void (*read)(NSDataArchive&);
  };
  // Unlike the short data body above, these failed reads use up whatever is left. Integers then
  // give 0, which a caller cannot tell from a stored 0; strings, dates and data give nullopt.
  const Case cases[] = {
      {"uchar at the end", {}, [](NSDataArchive& a) { EXPECT_EQ(a.readUChar(), 0); }},
      {"uint with 3 bytes", bytes({1, 2, 3}), [](NSDataArchive& a) { EXPECT_EQ(a.readUInt(), 0u); }},
      {"string longer than the rest", bytes({9, 'a', 'b'}),
       [](NSDataArchive& a) { EXPECT_EQ(a.readString(), std::nullopt); }},
      {"string at the end", {}, [](NSDataArchive& a) { EXPECT_EQ(a.readString(), std::nullopt); }},
      {"date longer than the rest", bytes({19, '2', '0'}),
       [](NSDataArchive& a) { EXPECT_EQ(a.readDate(), std::nullopt); }},
      {"data length cut", bytes({0, 0}), [](NSDataArchive& a) { EXPECT_EQ(a.readData(), std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NSDataArchive archive(c.data);
    c.read(archive);
    EXPECT_EQ(archive.length(), 0u);
    EXPECT_EQ(archive.readUChar(), 0);  // and the next read is still safe
  }
}

TEST(NSDataArchive, InvalidUTF8GivesNothingButAdvances) {
  // 0xFF and 0xFE never occur in valid UTF-8. The declared 2 bytes are skipped all the same, so
  // the next read starts at the length byte of "k".
  NSDataArchive archive(bytes({2, 0xFF, 0xFE, 1, 'k'}));
  EXPECT_EQ(archive.readString(), std::nullopt);
  EXPECT_EQ(archive.readString(), "k");
}

TEST(NSDataArchive, SetDataRestartsReading) {
  NSDataArchive archive(bytes({1, 2}));
  EXPECT_EQ(archive.readUChar(), 1);
  archive.setData(bytes({9}));
  EXPECT_EQ(archive.length(), 1u);
  // length() would be 1 with the old data too, since one of its two bytes was read; the value 9
  // proves that the new data is in use.
  EXPECT_EQ(*archive.bytes(), 9);
}

// Dates are text in the device's time zone, read back to the same second.
class NSDataArchiveDates : public ::testing::Test {
 protected:
  // The stored text names no zone, so the test fixes one; otherwise the expected text would depend
  // on the machine.
  void SetUp() override { platform::setTimeZoneOverrideForTesting("Asia/Shanghai"); }
  void TearDown() override { platform::setTimeZoneOverrideForTesting(std::nullopt); }
};

TEST_F(NSDataArchiveDates, TextAndRoundTrip) {
  // 2013-05-01 08:30:00 in Beijing is 00:30:00 UTC.
  const platform::Date date(1367368200.0);
  NSDataArchive writer;
  writer.writeDate(date);
  const std::string expected = "2013-05-01 08:30:00";
  ASSERT_EQ(writer.data().size(), 1 + expected.size());
  // Skips the length byte, which is 19 for this format.
  EXPECT_EQ(std::string(writer.data().begin() + 1, writer.data().end()), expected);

  // Appended behind the first date in the same archive, so the two reads below also show that a
  // date read stops exactly at its end.
  writer.writeDate(platform::Date(1367368200.75));  // fractions of a second are not kept
  NSDataArchive reader(writer.data());
  EXPECT_EQ(reader.readDate(), date);
  EXPECT_EQ(reader.readDate(), date);
}

TEST_F(NSDataArchiveDates, TextThatIsNotADate) {
  for (const char* text : {"", "2013-05-01", "2013-05-01T08:30:00", "2013-13-01 08:30:00", "2013-05-01 08:30:00x",
                           "yesterday", "2013-05-01 25:00:00"}) {
    NSDataArchive writer;
    // Dates share the string layout, so writeString can store text that writeDate would not
    // produce. The cases cover missing parts, a wrong separator, month 13, hour 25 and a trailing
    // character.
    writer.writeString(text);
    NSDataArchive reader(writer.data());
    EXPECT_EQ(reader.readDate(), std::nullopt) << text;
  }
}
