/*
 * Checks how TrafficImageInfo turns picture addresses into cache files and how it saves and loads
 * them. The file name is the last part of the address, so addresses on different hosts can lead to
 * one file. The tests follow that rule through sharing, repeated saving and addresses that give no
 * usable name.
 */
#include "route/navigation/traffic_image_info.hpp"

#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "platform/graphics/color.hpp"
#include "tests/route/navigation/navigation_test_support.hpp"

namespace {

using platform::Value;

// The uid goes in as a number and is read back as the text "42".
std::shared_ptr<TrafficImageInfo> junction(std::string pattern, std::string arrow) {
  return TrafficImageInfo::initWithDictionary(
      Value::dictionary({{"pattern", std::move(pattern)}, {"arrow", std::move(arrow)}, {"uid", 42}, {"pointx", 5}}));
}

TEST(TrafficImageInfo, JunctionsWhosePicturesShareANameShareOneFile) {
  navtest::useProgramSandbox();
  const auto first = junction("http://a/x/shared-pattern", "http://a/arrow-one");
  const auto second = junction("http://b/y/shared-pattern", "http://b/arrow-two");
  EXPECT_EQ(first->uid(), "42");
  EXPECT_EQ(first->pointX(), 5);
  EXPECT_EQ(first->patternImageUrl(), second->patternImageUrl());
  EXPECT_NE(first->arrowImageUrl(), second->arrowImageUrl());
  // This has to be false before the save below, or finding the file through the second junction
  // would prove nothing.
  EXPECT_FALSE(second->isPatternImageExist());

  const auto red = platform::Image::withColor(platform::Color::rgba(1, 0, 0, 1), {4, 4});
  ASSERT_TRUE(first->savePatternImage(*red));
  EXPECT_TRUE(second->isPatternImageExist());
  const auto loaded = second->loadPatternImage();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixelWidth(), 4);
  EXPECT_EQ(second->loadArrowImage(), nullptr);  // no file: no enlargement
}

TEST(TrafficImageInfo, SavingOverAnExistingFileKeepsIt) {
  navtest::useProgramSandbox();
  const auto info = junction("http://a/keep-me", "http://a/keep-arrow");
  const auto red = platform::Image::withColor(platform::Color::rgba(1, 0, 0, 1), {4, 4});
  const auto blue = platform::Image::withColor(platform::Color::rgba(0, 0, 1, 1), {8, 8});
  ASSERT_TRUE(info->saveArrowImage(*red));
  const auto before = platform::readFile(info->arrowImageUrl());
  ASSERT_TRUE(before.ok());
  // The second save reports success without writing: the file must still hold the bytes of the red
  // picture, not those of the larger blue one.
  EXPECT_TRUE(info->saveArrowImage(*blue));
  EXPECT_EQ(*platform::readFile(info->arrowImageUrl()), *before);
}

// The name is what follows the last slash, or the whole text when there is no slash. An empty
// part, ".." and a name with a line break give an empty name.
TEST(TrafficImageInfo, AddressesThatNameNoPlainFileHaveNoCache) {
  navtest::useProgramSandbox();
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://host/pictures/a1.png", "a1.png"},
      {"plain", "plain"},
      {"http://host/dir/", ""},
      {"http://host/..", ""},
      {"", ""},
      {"http://host/bad\nname", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrafficImageInfo::cacheFileName(c.url), c.name) << c.url;
  const auto info = junction("http://host/..", "");
  EXPECT_EQ(info->patternImageUrl(), "");
  EXPECT_FALSE(info->isArrowImageExist());
  const auto red = platform::Image::withColor(platform::Color::rgba(1, 0, 0, 1), {4, 4});
  // Without a file name there is no path to write to, so saving reports failure.
  EXPECT_FALSE(info->savePatternImage(*red));
}

}  // namespace
