// The cipher, digest and compression utilities, checked against the openssl and gzip tools.
#include <gtest/gtest.h>
#include <zlib.h>

#include <mutex>
#include <vector>

#include "analytics/ana_encrypt_util.hpp"
#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_zip_util.hpp"
#include "tests/analytics/analytics_test_support.hpp"

namespace {

using anatest::runTool;

// Eight bytes, the length of a DES key. desTool hands it to openssl as the initialisation vector
// too, so the two sides agree only if the utility does the same.
constexpr std::string_view kKey = "p%Ye9~Wz";

// The same size gives the same bytes on every run. 131 * i alone would repeat after 256 bytes; the
// i / 7 term stretches that to 1792. Byte 7 is 917 + 1 = 918, kept as 150.
platform::Data bytesOfSize(size_t size) {
  platform::Data data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 131 + i / 7) & 0xFF);
  return data;
}

// -K and -iv take hex digits. DES lives in OpenSSL's legacy provider, and naming one provider
// stops the default one from loading by itself, so both are named. $IN stays unexpanded here, for
// the shell that runs the command.
std::string desTool(const char* direction) {
  const std::string keyHex = anatest::hex(kKey);
  return std::string("openssl enc ") + direction + " -des-cbc -provider legacy -provider default -K " + keyHex +
         " -iv " + keyHex + " -in \"$IN\"";
}

// Collects the lines that pass the log gate.
struct LogCapture {
  std::mutex mutex;
  std::vector<std::string> lines;
  LogCapture() {
    AnaLog::setSinkForTesting([this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
  }
  // The sink holds this object's address, so it is removed here, before the mutex and the lines
  // are destroyed.
  ~LogCapture() { AnaLog::setSinkForTesting(nullptr); }
  bool saw(std::string_view line) {
    std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST(CipherTest, DesAgreesWithTheOpensslToolBothWays) {
  struct Case {
    size_t size;
    size_t cipherSize;
  };
  // Padding fills up to the next multiple of 8 and adds a whole block when the size already is
  // one: 7 gives 8, 8 gives 16, and empty input still gives 8.
  for (const Case& c : std::vector<Case>{{0, 8}, {7, 8}, {8, 16}, {9, 16}, {1000, 1008}, {100 * 1024, 100 * 1024 + 8}}) {
    SCOPED_TRACE(c.size);
    const platform::Data plain = bytesOfSize(c.size);
    const auto ours = AnaEncryptUtil::enCryptDES(plain, kKey);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->size(), c.cipherSize);
    EXPECT_EQ(runTool(desTool("-e"), plain), ours);
    EXPECT_EQ(runTool(desTool("-d"), *ours), plain);
    const auto theirs = runTool(desTool("-e"), plain);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(AnaEncryptUtil::deCryptDES(*theirs, kKey), plain);
  }
}

TEST(CipherTest, BadCipherTextGivesNothingAndTheDecipherLineAtAnyLevel) {
  AnaLog::setLogLevel(0);
  const auto sealed = AnaEncryptUtil::enCryptDES(platform::dataFromString("some record"), kKey);
  ASSERT_TRUE(sealed);
  struct Case {
    const char* name;
    platform::Data data;
    std::string key;
  };
  // The sealed text is 16 bytes for the 11 of "some record", so the first case passes 15. Only the
  // padding can betray a wrong key in this mode; with key and text fixed, that case comes out the
  // same on each run.
  const std::vector<Case> cases = {
      {"length not a multiple of 8", platform::Data(sealed->begin(), sealed->end() - 1), std::string(kKey)},
      {"empty", {}, std::string(kKey)},
      {"wrong key", *sealed, "hQ3)vN+j"},
      {"key shorter than 8", *sealed, "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so that a line logged by an earlier one cannot satisfy the
    // check.
    LogCapture log;
    EXPECT_FALSE(AnaEncryptUtil::deCryptDES(c.data, c.key));
    EXPECT_TRUE(log.saw("error decrpt"));
  }
}

TEST(CipherTest, Md5AgreesWithTheOpensslToolInUpperCase) {
  for (std::string_view text : {std::string_view(""), std::string_view("abc"), std::string_view("地图 % ' \" 🙂")}) {
    // With -r the digest comes first on the line; cut keeps its 32 hex digits, and the two tr
    // calls drop the line end and raise the letters to upper case.
    const auto tool = runTool("openssl dgst -md5 -r \"$IN\" | cut -c1-32 | tr -d \"\\n\" | tr a-f A-F",
                              platform::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(tool);
    EXPECT_EQ(AnaEncryptUtil::MD5(text), std::string(platform::stringView(*tool)));
  }
  // The text ends at its first zero byte.
  EXPECT_EQ(AnaEncryptUtil::MD5(std::string("abc\0def", 7)), AnaEncryptUtil::MD5("abc"));
}

TEST(CompressionTest, GzipAgreesWithTheGzipToolBothWays) {
  const auto gzip = AnaZipUtil::getAnaZipUtil(2);
  ASSERT_TRUE(gzip);
  for (size_t size : {1, 100, 100 * 1024}) {
    SCOPED_TRACE(size);
    const platform::Data plain = bytesOfSize(size);
    const auto ours = gzip->zip(plain);
    ASSERT_TRUE(ours);
    // The unpacked bytes are compared, not the packed ones: two gzip writers may pack the same
    // input differently.
    EXPECT_EQ(runTool("gzip -dc \"$IN\"", *ours), plain);
    const auto theirs = runTool("gzip -c \"$IN\"", plain);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(gzip->unzip(*theirs), plain);
  }
}

TEST(CompressionTest, UnzipTakesZlibStreamsAndRefusesBrokenOnes) {
  const auto gzip = AnaZipUtil::getAnaZipUtil(2);
  const platform::Data plain = bytesOfSize(5000);
  // A zlib-wrapped stream, as zlib's own one-call compressor makes it.
  platform::Data zlibStream(compressBound(plain.size()));
  // In and out: compress reads the room in the buffer from it and writes back the length used, to
  // which the buffer is then cut.
  uLongf zlibSize = zlibStream.size();
  ASSERT_EQ(compress(zlibStream.data(), &zlibSize, plain.data(), plain.size()), Z_OK);
  zlibStream.resize(zlibSize);
  EXPECT_EQ(gzip->unzip(zlibStream), plain);
  const auto packed = gzip->zip(plain);
  ASSERT_TRUE(packed);
  EXPECT_FALSE(gzip->unzip(platform::Data(packed->begin(), packed->begin() + packed->size() / 2))) << "truncated";
  EXPECT_FALSE(gzip->unzip(platform::dataFromString("not a stream at all"))) << "garbage";
  // Empty input is no failure here: the result is present and empty, unlike the broken streams
  // above, which give nothing.
  EXPECT_EQ(gzip->zip({}), platform::Data());
  EXPECT_EQ(gzip->unzip({}), platform::Data());
}

TEST(UtilityFactoriesTest, OnlyDesAndGzipHaveClasses) {
  EXPECT_TRUE(AnaEncryptUtil::getEncrypt(1));
  EXPECT_EQ(AnaEncryptUtil::getEncrypt(1), AnaEncryptUtil::getEncrypt(1));
  EXPECT_FALSE(AnaEncryptUtil::getEncrypt(-1));
  EXPECT_FALSE(AnaEncryptUtil::getEncrypt(0));
  EXPECT_TRUE(AnaZipUtil::getAnaZipUtil(2));
  EXPECT_FALSE(AnaZipUtil::getAnaZipUtil(1));
  EXPECT_FALSE(AnaZipUtil::getAnaZipUtil(-1));
}

TEST(ErrorPopulatorTest, FillsTheDomainCodeAndTextOnlyWithAnOutParameter) {
  EXPECT_FALSE(AnaErrorPopulator::populateError(nullptr, 5, "x"));
  platform::Error error;
  EXPECT_TRUE(AnaErrorPopulator::populateError(&error, 8, "error requestKey is nil "));
  EXPECT_EQ(error.domain, "AnalyticsErrorDomain");
  EXPECT_EQ(error.code, 8);
  EXPECT_EQ(error.description, "error requestKey is nil ");
  EXPECT_EQ(error.userInfo["NSLocalizedDescription"].asString(), "error requestKey is nil ");
}

TEST(LogGateTest, LinesPassByTheirClassAndTheLevel) {
  struct Case {
    int level;
    std::string_view line;
    bool written;
  };
  // Each class is tried on both sides of its threshold: ERROR and unmarked lines pass from level
  // 1, WARN from 3, INFO from 4.
  const std::vector<Case> cases = {
      {0, "ERROR: x", false}, {1, "ERROR: x", true},  {2, "WARN: x", false}, {3, "WARN: x", true},
      {3, "INFO: x", false},  {4, "INFO: x", true},   {1, "plain", true},    {0, "plain", false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    AnaLog::setLogLevel(c.level);
    AnaLog::line(c.line);
    EXPECT_EQ(log.saw(c.line), c.written) << c.level << " " << c.line;
  }
  // The level outlives the test, so it goes back to 0 for the tests that follow.
  AnaLog::setLogLevel(0);
}

}  // namespace
