// The crash report's records: every tag written, a stored report read back and written again
// gives the same bytes, and the upload body's list.
#include <gtest/gtest.h>

#include "analytics/crash/ns_exp_upload.hpp"

namespace {

// Copies the encoded report into chars, the element type the streams work with, so one result can
// be read back through InStream or compared directly with what OutStream::release gives.
std::vector<char> bytesOf(const NSExpUpload& report) {
  const auto data = report.encodeData();
  return std::vector<char>(data->begin(), data->end());
}

// Reads tags 0 to 20 of a report, each one required, with the writer's types.
void readEveryTag(const std::vector<char>& bytes) {
  common::InStream in(bytes.data(), bytes.size());
  // Only supplies targets of the right types for the list and block tags; plain texts and numbers
  // go into the two locals below, each read overwriting the last.
  exceptionupload::ExceptionUpload full;
  std::string text;
  long long number = 0;
  in.read(text, 0, true);
  in.read(text, 1, true);
  in.read(text, 2, true);
  in.read(number, 3, true);
  in.read(full.attachmentList, 4, true);
  in.read(text, 5, true);
  in.read(text, 6, true);
  in.read(text, 7, true);
  in.read(full.mobileInfo, 8, true);
  in.read(full.runInfo, 9, true);
  in.read(full.contactInfo, 10, true);
  in.read(text, 11, true);
  // Checked at once, because the loop over tags 14 to 20 reuses the same string.
  EXPECT_EQ(text, "");
  in.read(full.appInfoList, 12, true);
  in.read(number, 13, true);
  for (uint8_t tag = 14; tag <= 20; ++tag) in.read(text, tag, true);
}

TEST(CrashRecordsTest, AReportWithNothingSetStillCarriesEveryTag) {
  NSExpUpload empty;
  const auto bytes = bytesOf(empty);
  EXPECT_NO_THROW(readEveryTag(bytes));
  NSExpUpload read;
  read.setEncodeData(platform::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // Texts come back empty, not missing; the three blocks exist with empty strings and zeros.
  EXPECT_EQ(read.exceptionType, "");
  EXPECT_EQ(read.memo, "");
  // Fatal on failure, since the lines below dereference all three blocks.
  ASSERT_TRUE(read.mobileInfo && read.runInfo && read.contactInfo);
  EXPECT_EQ(read.mobileInfo->symbol, "");
  EXPECT_EQ(read.runInfo->freeMem, 0);
  EXPECT_EQ(read.contactInfo->all, "");
}

TEST(CrashRecordsTest, AStoredReportReadBackWritesTheSameBytesKeepingTheLowBitsOfItsCount) {
  exceptionupload::ExceptionUpload record;
  record.exceptionType = "SIGSEGV";
  record.cashTime = 1765000000123;
  record.attachmentList.push_back({{}, 11, "crash.log", {'l', 'o', 'g'}});
  record.callStack = "0  app 0x1000 0x1000 + 0\n";
  record.mobileInfo.symbol = "guid";
  record.runInfo.cpu = 12.5f;
  record.contactInfo.vop = "10000";
  record.appInfoList.push_back({{}, "libc.so.6", "x86_64", "00ff", "0x7f00"});
  // This is 4294967301, one bit above 32 plus 5. The report's count keeps the low 32 bits, so it
  // reads back as 5.
  record.count = (1LL << 32) + 5;
  record.reserved = "dropped";
  record.appBaseAddr = "0x5500";
  common::OutStream out;
  record.writeTo(out);
  const auto original = out.release();

  NSExpUpload report;
  report.setEncodeData(platform::ByteView(reinterpret_cast<const uint8_t*>(original.data()), original.size()));
  EXPECT_EQ(report.count(), 5);
  // Count and reserved are the two fields the round trip changes, so the record is adjusted in
  // just these before it is written again. A difference in any other field makes the byte
  // comparison fail.
  record.count = 5;
  record.reserved.clear();
  common::OutStream expected;
  record.writeTo(expected);
  EXPECT_EQ(bytesOf(report), expected.release());
}

TEST(CrashRecordsTest, MalformedStoredBytesRaiseTheDecodeError) {
  // The input breaks off early, so the read runs out of bytes. EXPECT_THROW also fails on an
  // exception of an unrelated type, which holds setEncodeData to the one that callers can catch
  // for bad stored bytes.
  const std::vector<uint8_t> truncated{0x06, 0x07, 'S', 'I', 'G'};
  NSExpUpload report;
  EXPECT_THROW(report.setEncodeData(truncated), analyticsrul::VsxDecodeException);
}

TEST(CrashRecordsTest, ThePackageKeepsOnlyReportsInOrderAndWritesABareList) {
  auto first = std::make_shared<NSExpUpload>();
  first->exceptionType = "first";
  auto second = std::make_shared<NSExpUpload>();
  second->exceptionType = "second";
  NSExceptionUploadPackage package;
  package.addPkgElements({first, std::make_shared<AnalyticsPersistObject>(), second});
  // The plain AnalyticsPersistObject between the two reports is skipped without disturbing their
  // order. Fatal on failure because the next lines index the list.
  ASSERT_EQ(package.list.size(), 2u);
  EXPECT_EQ(package.list[0]->exceptionType, "first");
  EXPECT_EQ(package.list[1]->exceptionType, "second");
  package.addPkgElements({});
  // An empty batch leaves the earlier elements in place: adding appends and does not replace the
  // list.
  EXPECT_EQ(package.list.size(), 2u);

  common::OutStream out;
  ASSERT_TRUE(package.setDataToBuffer(out));
  const auto bytes = out.release();
  common::InStream in(bytes.data(), bytes.size());
  // The body is parsed straight from the start of the stream, so setDataToBuffer must not put a
  // wrapping record around the list.
  const auto reports = exceptionupload::readUploadBody(in);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].exceptionType, "second");

  // A package without reports must still write something that readUploadBody accepts, so that an
  // empty upload decodes to an empty list.
  NSExceptionUploadPackage empty;
  common::OutStream emptyOut;
  empty.setDataToBuffer(emptyOut);
  const auto emptyBytes = emptyOut.release();
  common::InStream emptyIn(emptyBytes.data(), emptyBytes.size());
  EXPECT_TRUE(exceptionupload::readUploadBody(emptyIn).empty());  // a list field of count 0
}

}  // namespace
