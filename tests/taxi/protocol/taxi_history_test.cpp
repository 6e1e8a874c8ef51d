// "taxihistory.dat": its bytes, the entries dropped on reading, and the file on disk.
#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "taxi/protocol/taxi_history_file.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/taxi/protocol/taxi_test_support.hpp"

namespace {

using taxitest::bytesOf;

// Sets the three fields these tests vary and leaves the rest at their defaults. The longitude is a
// double here but is stored in the file as a float.
std::shared_ptr<GVTaxiHistoryItem> item(std::string phone, double longitude = 0, int64_t createTime = 0) {
  auto entry = std::make_shared<GVTaxiHistoryItem>();
  entry->strPhoneNum = std::move(phone);
  entry->taxiLocation.longitude = longitude;
  entry->lCreateTime = createTime;
  return entry;
}

TEST(TaxiHistory, FileBytes) {
  struct Case {
    const char* what;
    GVTaxiHistoryItemList items;
    const char* bytes;
  };
  // The expected bytes pin the format, so that files already on a device stay readable. The two
  // create times show that the width follows the value: 100 fits in one byte, while 5000000000 is
  // beyond 32 bits and takes eight.
  const Case cases[] = {
      {"no entries", {}, "0C 16 00 29 0C"},
      {"an empty entry",
       {item("")},
       "0C 16 00 29 00 01 0A 06 00 16 00 24 00 00 00 00 34 00 00 00 00 46 00 56 00 66 00 76 00 86 00 9C A6 00 B6 00 0B"},
      {"coordinates as floats, a create time beyond 32 bits",
       {item("1", 116.397128, 5000000000LL)},
       "0C 16 00 29 00 01 0A 06 00 16 00 24 42 E8 CB 54 34 00 00 00 00 46 00 56 00 66 00 76 01 31 86 00 "
       "93 00 00 00 01 2A 05 F2 00 A6 00 B6 00 0B"},
      {"a small create time", {item("1", 0, 100)},
       "0C 16 00 29 00 01 0A 06 00 16 00 24 00 00 00 00 34 00 00 00 00 46 00 56 00 66 00 76 01 31 86 00 "
       "90 64 A6 00 B6 00 0B"},
  };
  for (const Case& c : cases) {
    const auto bytes = TaxiProtocolEngine::writeTaxiHistoryToData(c.items);
    ASSERT_TRUE(bytes) << c.what;
    EXPECT_EQ(*bytes, bytesOf(c.bytes)) << c.what;
  }
  // No list at all gives no bytes, unlike the empty list above, which gives a complete file with a
  // count of zero.
  EXPECT_FALSE(TaxiProtocolEngine::writeTaxiHistoryToData(std::nullopt));
}

TEST(TaxiHistory, ReadingDropsEntriesWithoutAPhoneAndKeepsFloatPrecision) {
  auto first = item("13800000000", 116.397128, 1386000000000LL);
  first->strRouteStart = "西单";
  first->strDriverName = "李师傅";
  // The entry without a phone stands in the middle, so the read also shows that the others keep
  // their order and close the gap.
  const auto bytes = TaxiProtocolEngine::writeTaxiHistoryToData(GVTaxiHistoryItemList{first, item(""), item("2")});
  const GVTaxiHistoryItemList read = TaxiProtocolEngine::getTaxiHistoryFromData(*bytes);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->strPhoneNum, "13800000000");
  // 116.397128 is rounded to the nearest float when written. Widening a float back to double is
  // exact, so the comparison can be exact too.
  EXPECT_EQ(read[0]->taxiLocation.longitude, 116.39712524414062);
  EXPECT_EQ(read[0]->lCreateTime, 1386000000000LL);
  EXPECT_EQ(read[0]->strRouteStart, "西单");
  EXPECT_EQ(read[0]->strDriverName, "李师傅");
  EXPECT_EQ(read[0]->strRouteEnd, "");
  EXPECT_EQ(read[1]->strPhoneNum, "2");
}

TEST(TaxiHistory, DamagedOrForeignBytesReadWhatTheyCan) {
  EXPECT_TRUE(TaxiProtocolEngine::getTaxiHistoryFromData({}).empty());
  EXPECT_TRUE(TaxiProtocolEngine::getTaxiHistoryFromData(bytesOf("FF 00 12")).empty());
  // A count of 2 entries with only one behind it: the one is kept, the missing one is damage.
  const auto one = *TaxiProtocolEngine::writeTaxiHistoryToData(GVTaxiHistoryItemList{item("7")});
  platform::Data counted = bytesOf("0C 16 00 29 00 02");
  // Skips the first six bytes of the good file, which end with its own count of 1, and puts its
  // single entry behind the head that claims two.
  counted.insert(counted.end(), one.begin() + 6, one.end());
  const auto read = TaxiProtocolEngine::getTaxiHistoryFromData(counted);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->strPhoneNum, "7");
  // A count that the bytes left cannot hold is refused before any entry is read.
  counted[4] = 0x01;
  counted.insert(counted.begin() + 5, 0x03);
  counted[6] = 0xE8;
  EXPECT_TRUE(TaxiProtocolEngine::getTaxiHistoryFromData(counted).empty());
  // An entry with an unknown tag 12 still reads.
  platform::Data extended = one;
  // Inserted before the last byte, which closes the entry, so the new field lies inside it. 0xC6
  // holds tag 12 in its upper half and the string type 6 in its lower; the length 1 and the text
  // follow.
  extended.insert(extended.end() - 1, {static_cast<uint8_t>(0xC6), 0x01, 'x'});
  ASSERT_EQ(TaxiProtocolEngine::getTaxiHistoryFromData(extended).size(), 1u);
}

TEST(TaxiHistory, TheFileRoundTripsAndAFailedWriteKeepsTheOldOne) {
  testsupport::TemporaryFolder folder;
  const auto path = folder.path() / "user" / "taxihistory.dat";
  // The folder "user" does not exist yet, so the write has to create it. Both entries are written,
  // and the one without a phone is dropped on reading, hence a size of 1.
  ASSERT_TRUE(writeTaxiHistoryFile(path, {item("1"), item("")}).ok());
  EXPECT_EQ(readTaxiHistoryFile(path).size(), 1u);

  // The hook answers false and so makes the atomic write fail. It applies to the whole process and
  // must be taken out again before any other write.
  platform::setAtomicWriteHookForTesting([](platform::AtomicWriteStep, const std::filesystem::path&) { return false; });
  EXPECT_FALSE(writeTaxiHistoryFile(path, {item("1"), item("2"), item("3")}).ok());
  platform::setAtomicWriteHookForTesting(nullptr);
  // Still the one entry of the first write; had the failed write replaced the file, there would be
  // three.
  EXPECT_EQ(readTaxiHistoryFile(path).size(), 1u);
  EXPECT_TRUE(readTaxiHistoryFile(folder.path() / "missing.dat").empty());
}

}  // namespace
