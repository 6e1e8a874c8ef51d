/*
 * Checks that property lists survive writing and reading in XML and binary form, and that damaged
 * or hostile-shaped input comes back as an error. One sample value feeds the round trips, both
 * within the library and through the plistutil tool. Malformed binary lists are put together byte
 * by byte by binaryPropertyList, because the writer would not produce them. Object 0 is the top of
 * such a list, and references are indexes into the vector passed in.
 */
#include "platform/foundation/property_list.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/text.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::PropertyListFormat;
using platform::Value;

// The keys are deliberately out of alphabetical order, so sorting them would show. The values
// cover cases that are easily lost: 2.0 must stay a real, 1 << 40 needs more than 32 bits, and a
// dictionary with a CF$UID key must stay an ordinary dictionary.
Value sample() {
  Value nested = Value::dictionary({{"city", "北京"}, {"level", 12}});
  return Value::dictionary({
      {"zeta", "last key first"},
      {"count", 42},
      {"negative", -5},
      {"big", int64_t{1} << 40},
      {"ratio", 1.5},
      {"whole", 2.0},
      {"on", true},
      {"off", false},
      {"bytes", Value(platform::Data{0, 1, 2, 0xFF})},
      {"when", Value(platform::Date(1394154304.0))},
      {"list", Value::array({1, "two", nested, Value::array({})})},
      {"emoji", "地图😀"},
      {"$objects", Value::array({"$null", Value::dictionary({{"CF$UID", 3}})})},
  });
}

// A binary property list of the given objects (two-byte references, object 0 at the top).
platform::Data binaryPropertyList(const std::vector<platform::Data>& objects) {
  platform::Data binary = platform::dataFromString("bplist00");
  std::vector<uint64_t> offsets;
  for (const auto& object : objects) {
    // Offsets count from the start of the file, header included, so the first object is at 8.
    offsets.push_back(binary.size());
    binary.insert(binary.end(), object.begin(), object.end());
  }
  auto appendBigEndian = [&binary](uint64_t value, int bytes) {
    // The highest byte goes first: 0x012C in two bytes is pushed as 0x01 (shift 8), then 0x2C
    // (shift 0).
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) binary.push_back(static_cast<uint8_t>(value >> shift));
  };
  // Taken before the table is appended, since the trailer must point at the table's first byte.
  uint64_t offsetTable = binary.size();
  for (uint64_t offset : offsets) appendBigEndian(offset, 4);
  // The 32-byte trailer starts here: six zero bytes, then 4 for the width of an offset and 2 for
  // the width of a reference. These must match the four bytes written per offset above and the
  // two-byte references in the callers' objects. Three eight-byte numbers follow: object count,
  // top object and table position.
  binary.insert(binary.end(), {0, 0, 0, 0, 0, 0, 4, 2});
  appendBigEndian(objects.size(), 8);
  appendBigEndian(0, 8);
  appendBigEndian(offsetTable, 8);
  return binary;
}

// Converts a file with the external tool and returns the output's bytes. A failed command and an
// unreadable output both give an empty string, so callers test for emptiness before they use the
// result.
std::string runPlistutil(const std::filesystem::path& input, const std::filesystem::path& output, const char* format) {
  std::string command = "plistutil -i '" + input.string() + "' -o '" + output.string() + "' -f " + format;
  if (std::system(command.c_str()) != 0) return {};
  auto bytes = platform::readFile(output);
  return bytes.ok() ? std::string(platform::stringView(*bytes)) : std::string();
}

TEST(PropertyList, RoundTripsBothFormatsInKeyOrder) {
  for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
    auto bytes = platform::dataFromPropertyList(sample(), format);
    ASSERT_TRUE(bytes.ok());
    PropertyListFormat found{};
    auto back = platform::propertyListFromData(*bytes, &found);
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(found, format);
    EXPECT_EQ(*back, sample());
    // Compares the key sequences themselves, so a change of order fails here whether or not value
    // equality looks at order.
    EXPECT_EQ(back->asDictionary().keys(), sample().asDictionary().keys());
    EXPECT_TRUE((*back)["whole"].isReal());
    EXPECT_TRUE((*back)["count"].isInteger());
  }
}

TEST(PropertyList, FilesAreReadableByPlistutil) {
  testsupport::TemporaryFolder folder;
  // Our binary file, shown as XML by the tool.
  ASSERT_TRUE(platform::writePropertyListFile(folder / "ours.bin", sample(), PropertyListFormat::Binary).ok());
  std::string xml = runPlistutil(folder / "ours.bin", folder / "tool.xml", "xml");
  ASSERT_FALSE(xml.empty()) << "plistutil could not read the binary file";
  // The less obvious texts come from sample(): 1 << 40 is 1099511627776, the bytes 00 01 02 FF are
  // AAEC/w== in base64, and 1394154304 seconds after 1970 is 2014-03-07T01:05:04Z.
  for (const char* expected : {"<key>zeta</key>", "<integer>-5</integer>", "<integer>1099511627776</integer>",
                               "<real>1.5</real>", "<true/>", "<false/>", "AAEC/w==",
                               "<date>2014-03-07T01:05:04Z</date>", "<string>地图😀</string>",
                               "<key>CF$UID</key>", "<integer>3</integer>"}) {
    EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
  }
  EXPECT_LT(xml.find("<key>zeta</key>"), xml.find("<key>count</key>"));

  // Our XML file, converted to binary by the tool, reads back the same.
  ASSERT_TRUE(platform::writePropertyListFile(folder / "ours.xml", sample(), PropertyListFormat::XML).ok());
  ASSERT_FALSE(runPlistutil(folder / "ours.xml", folder / "tool.bin", "bin").empty());
  PropertyListFormat found{};
  auto back = platform::readPropertyListFile(folder / "tool.bin", &found);
  ASSERT_TRUE(back.ok()) << back.error().description;
  EXPECT_EQ(found, PropertyListFormat::Binary);
  EXPECT_EQ(*back, sample());
}

TEST(PropertyList, BrokenInputAndUnrepresentableValuesAreErrors) {
  // The last entry is eight header bytes plus a one-entry dictionary marker and two references,
  // with no offset table or trailer behind them.
  const std::string broken[] = {
      "",
      "not a plist",
      "bplist00garbage",
      "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>",
      "<plist><array><integer>1</integer>",
      std::string("bplist00\xd1\x01\x02", 11),
  };
  for (const std::string& text : broken) {
    auto parsed = platform::propertyListFromData(platform::dataFromString(text));
    EXPECT_FALSE(parsed.ok()) << text;
    if (!parsed.ok()) {
      EXPECT_EQ(parsed.error().domain, platform::kPropertyListErrorDomain);
    }
  }
  // A null value has no property list form, neither at the top nor inside an array.
  EXPECT_FALSE(platform::dataFromPropertyList(Value(), PropertyListFormat::XML).ok());
  EXPECT_FALSE(platform::dataFromPropertyList(Value::array({1, Value()}), PropertyListFormat::Binary).ok());
  EXPECT_FALSE(platform::readPropertyListFile("/nonexistent/file.plist").ok());
  // Text holding a NUL character: refused both ways rather than cut short.
  EXPECT_FALSE(platform::dataFromPropertyList(Value(std::string("a\0b", 3)), PropertyListFormat::XML).ok());
  EXPECT_FALSE(platform::dataFromPropertyList(Value::dictionary({{std::string("k\0", 2), 1}}), PropertyListFormat::Binary).ok());
  // D1 is a dictionary of one entry, with object 1 as key and object 2 as value. The key, 52, is a
  // two-byte ASCII string whose second byte is NUL.
  EXPECT_FALSE(platform::propertyListFromData(binaryPropertyList({{0xD1, 0, 1, 0, 2}, {0x52, 'k', 0}, {0x10, 1}})).ok());
  // 61 is a UTF-16 string of one unit, here 0x0000.
  EXPECT_FALSE(platform::propertyListFromData(binaryPropertyList({{0x61, 0, 0}})).ok());
}

TEST(PropertyList, DeepNestingIsRefusedNotFollowed) {
  std::string xml = "<plist version=\"1.0\">";
  for (int i = 0; i < 2000; ++i) xml += "<array>";
  for (int i = 0; i < 2000; ++i) xml += "</array>";
  xml += "</plist>";
  auto parsed = platform::propertyListFromData(platform::dataFromString(xml));
  EXPECT_FALSE(parsed.ok());

  // A binary list of 60000 arrays, each holding the next: refused at once, not after a slow walk.
  constexpr uint16_t kCount = 60000;
  std::vector<platform::Data> chain;
  // A1 is an array of one element, and the two bytes after it refer to object i + 1, high byte
  // first. For i = 299 that is 01 2C. The loop makes 59999 such arrays and the empty array A0 ends
  // the chain; indexes up to 59999 still fit two-byte references.
  for (uint16_t i = 0; i + 1 < kCount; ++i) chain.push_back({0xA1, static_cast<uint8_t>((i + 1) >> 8), static_cast<uint8_t>(i + 1)});
  chain.push_back({0xA0});
  auto deep = platform::propertyListFromData(binaryPropertyList(chain));
  ASSERT_FALSE(deep.ok());
  // The message must speak of depth; otherwise a mistake in the hand-made bytes could be refused
  // for another reason and the test would still pass.
  EXPECT_NE(deep.error().description.find("deep"), std::string::npos);
}

TEST(PropertyList, BinaryReferencesAreChecked) {
  // Two arrays holding each other.
  EXPECT_FALSE(platform::propertyListFromData(binaryPropertyList({{0xA1, 0, 1}, {0xA1, 0, 0}})).ok());
  // A reference past the last object.
  EXPECT_FALSE(platform::propertyListFromData(binaryPropertyList({{0xA1, 0, 7}})).ok());
  // A count larger than the data.
  EXPECT_FALSE(platform::propertyListFromData(binaryPropertyList({{0xAF, 0x10, 0xFF}})).ok());
  // An array may list one object more often than there are objects.
  auto repeated = platform::propertyListFromData(binaryPropertyList({{0xA5, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0x51, 'x'}}));
  // Five references to one string in a list of two objects: an array's count may not be checked
  // against the number of objects.
  ASSERT_TRUE(repeated.ok()) << repeated.error().description;
  EXPECT_EQ(*repeated, Value::array({"x", "x", "x", "x", "x"}));
  // Shared objects are fine: [[s, s], [s, s], "x"] with one "x".
  auto shared = platform::propertyListFromData(
      binaryPropertyList({{0xA2, 0, 1, 0, 1}, {0xA2, 0, 2, 0, 2}, {0x51, 'x'}}));
  // Meeting an object a second time is no cycle; only an object that contains itself, directly or
  // through others, is one.
  ASSERT_TRUE(shared.ok()) << shared.error().description;
  EXPECT_EQ(*shared, Value::array({Value::array({"x", "x"}), Value::array({"x", "x"})}));
}

TEST(PropertyList, DatesBeforeAndAfterTheReferenceDateKeepTheirFractions) {
  // 2001-01-01 is the lists' own zero; fractions on both sides of it survive the binary form.
  for (double since1970 : {978307200.0 + 12.25, 978307200.0 - 6344.678696, 978307200.0 - 1.5, 0.5, 1394154304.999999}) {
    Value date = Value::array({Value(platform::Date(since1970))});
    auto bytes = platform::dataFromPropertyList(date, PropertyListFormat::Binary);
    ASSERT_TRUE(bytes.ok());
    auto back = platform::propertyListFromData(*bytes);
    ASSERT_TRUE(back.ok());
    // Doubles near 1.4e9 lie about 2.4e-7 apart, and moving between the 1970 and 2001 zeros can
    // round, so an exact comparison would be too strict.
    EXPECT_NEAR((*back)[0].asDate()->secondsSince1970, since1970, 2e-6) << std::to_string(since1970);
  }
}

// 63 is a UTF-16 string of three units: 0061, D800, 0062. The test leaves open what replaces the
// middle one, and asks only for valid UTF-8 with both neighbours kept.
TEST(PropertyList, UnpairedSurrogatesReadAsValidText) {
  // A UTF-16 text of "a", a lone high surrogate and "b".
  auto text = platform::propertyListFromData(binaryPropertyList({{0x63, 0, 'a', 0xD8, 0x00, 0, 'b'}}));
  ASSERT_TRUE(text.ok()) << text.error().description;
  EXPECT_TRUE(platform::isValidUTF8(text->asStringView()));
  EXPECT_TRUE(text->asStringView().starts_with("a"));
  EXPECT_TRUE(text->asStringView().ends_with("b"));
}

}  // namespace
