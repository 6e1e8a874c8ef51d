/*
 * Covers two small file services: mapping a file's bytes into memory and keeping named attributes
 * beside a file's contents. Both tests write real files first, then check what comes back for
 * present, empty and missing items. Failures come back as values that test false or as nullopt.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/extended_attributes.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/mapped_file.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

TEST(MappedFile, MapsRegularFilesOnly) {
  testsupport::TemporaryFolder folder;
  ASSERT_TRUE(platform::writeFileAtomically(folder / "city.zip", std::string_view("PK\x05\x06 tail")).ok());
  // mmap refuses a length of zero, so an empty file needs its own handling. It must still open, or
  // callers could not tell it from a missing one.
  ASSERT_TRUE(platform::writeFileAtomically(folder / "empty", std::string_view()).ok());

  auto mapped = platform::MappedFile::open((folder / "city.zip").string());
  ASSERT_TRUE(mapped);
  EXPECT_EQ(platform::stringView(mapped->bytes()), std::string_view("PK\x05\x06 tail"));
  auto empty = platform::MappedFile::open((folder / "empty").string());
  ASSERT_TRUE(empty) << "an empty file maps to no bytes";
  EXPECT_TRUE(empty->bytes().empty());
  EXPECT_FALSE(platform::MappedFile::open((folder / "missing").string()));
  EXPECT_FALSE(platform::MappedFile::open(folder.path().string())) << "a folder is not mapped";
}

TEST(ExtendedAttributes, RoundTripAndReportWhatIsMissing) {
  testsupport::TemporaryFolder folder;
  const auto file = folder / "data";
  ASSERT_TRUE(platform::writeFileAtomically(file, std::string_view("x")).ok());
  const uint8_t flag[] = {1};
  // The first set doubles as a probe: some file systems keep no user attributes, and the test is
  // then skipped instead of failing.
  if (!platform::setExtendedAttribute(file, "user.vurn.test", flag)) {
    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
  }
  EXPECT_EQ(platform::extendedAttribute(file, "user.vurn.test"), platform::Data{1});
  // Going from 1 byte to 300 checks that a set replaces the old value and that a read is not cut
  // at a small buffer such as 256 bytes.
  const std::string longer(300, 'v');
  ASSERT_TRUE(platform::setExtendedAttribute(file, "user.vurn.test", platform::dataFromString(longer)));
  EXPECT_EQ(platform::extendedAttribute(file, "user.vurn.test"), platform::dataFromString(longer));
  EXPECT_EQ(platform::extendedAttribute(file, "user.vurn.other"), std::nullopt);
  // A missing file reads the same as a missing attribute, so the result alone does not tell them
  // apart.
  EXPECT_EQ(platform::extendedAttribute(folder / "missing", "user.vurn.test"), std::nullopt);
  EXPECT_FALSE(platform::setExtendedAttribute(folder / "missing", "user.vurn.test", flag));
}

}  // namespace
