/*
 * Looks up resources and reads the Info dictionary, first in the real main bundle and then in a
 * small tree of files built anew for each fixture test. Each of those tests opens its own Bundle
 * on the finished tree, so lookups run against real files. Comparing whole paths shows which of
 * several candidates won, not just that something was found.
 */
#include "platform/foundation/bundle.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using platform::Bundle;

TEST(Bundle, MainBundleReadsTheShippedInfoDictionary) {
  const Bundle& bundle = Bundle::main();
  EXPECT_TRUE(platform::fileExists(bundle.resourcePath() / "Info.plist")) << bundle.resourcePath();
  const platform::Value& info = bundle.infoDictionary();
  for (const char* key : {"CFBundleVersion", "CFBundleShortVersionString", "CFBundleDisplayName", "CFBundleIdentifier"}) {
    EXPECT_FALSE(info[key].asString().empty()) << key;
  }
  EXPECT_EQ(bundle.bundleIdentifier(), info["CFBundleIdentifier"].asString());
  EXPECT_EQ(bundle.pathForResource("Info", "plist"), bundle.resourcePath() / "Info.plist");
}

class BundleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each name is also the file's contents, so Info.plist holds text that is no property list,
    // which the last test relies on. b/same.png is written before a/same.png, so an answer in
    // creation order would differ from the sorted one.
    for (const char* name : {"Info.plist", "top.png", "images/icon.png", "images/deeper/top.png", "b/same.png",
                             "a/same.png", "data/mapconfig.dat"}) {
      ASSERT_TRUE(platform::createDirectory((resources_ / name).parent_path()).ok());
      ASSERT_TRUE(platform::writeFileAtomically(resources_ / name, std::string_view(name)).ok());
    }
    // This file really exists one level above the resources. Without it the escape test would pass
    // merely because nothing was there to find.
    ASSERT_TRUE(platform::writeFileAtomically(folder_ / "outside.txt", std::string_view("no")).ok());
  }
  testsupport::TemporaryFolder folder_;
  // Uses folder_, so it must stay declared after it: members are initialised in declaration order.
  std::filesystem::path resources_ = folder_ / "resources";
};

TEST_F(BundleFixture, FindsResourcesByNameAndType) {
  Bundle bundle(resources_);
  EXPECT_EQ(bundle.pathForResource("top", "png"), resources_ / "top.png");           // the top level wins
  EXPECT_EQ(bundle.pathForResource("icon", "png"), resources_ / "images/icon.png");  // found below
  EXPECT_EQ(bundle.pathForResource("icon.png", ""), resources_ / "images/icon.png");
  EXPECT_EQ(bundle.pathForResource("icon", ".png"), resources_ / "images/icon.png");
  EXPECT_EQ(bundle.pathForResource("same", "png"), resources_ / "a/same.png");       // sorted, not directory order
  EXPECT_EQ(bundle.pathForResource("data/mapconfig", "dat"), resources_ / "data/mapconfig.dat");
  EXPECT_FALSE(bundle.pathForResource("missing", "png").has_value());
  EXPECT_FALSE(bundle.pathForResource("", "png").has_value());
  EXPECT_FALSE(bundle.pathForResource("deeper/missing", "png").has_value());
  // A folder kept inside a group is found by its own name and the file's.
  EXPECT_EQ(bundle.pathForResource("deeper/top", "png"), resources_ / "images/deeper/top.png");
}

TEST_F(BundleFixture, NamesCannotLeaveTheResourceFolder) {
  Bundle bundle(resources_);
  EXPECT_FALSE(bundle.pathForResource("../outside", "txt").has_value());
  // The first ".." only undoes "images"; the second climbs out to the file beside the resources.
  EXPECT_FALSE(bundle.pathForResource("images/../../outside", "txt").has_value());
  // Joining an absolute path with std::filesystem's "/" drops the left side, so a plain join would
  // reach this file.
  EXPECT_FALSE(bundle.pathForResource((folder_ / "outside").string(), "txt").has_value());
}

TEST_F(BundleFixture, AnUnreadableInfoDictionaryReadsAsEmpty) {
  Bundle bundle(resources_);  // its Info.plist holds plain text
  EXPECT_TRUE(bundle.infoDictionary().isDictionary());
  EXPECT_EQ(bundle.infoDictionary().size(), 0u);
  EXPECT_EQ(bundle.bundleIdentifier(), "");
}

}  // namespace
