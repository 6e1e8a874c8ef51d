// The photo album: a picture lands whole as one PNG that reads back, pictures saved in the same
// millisecond do not collide, and a picture that cannot be saved leaves nothing behind.
#include <gtest/gtest.h>

#include "platform/foundation/file_io.hpp"
#include "platform/graphics/image.hpp"
#include "platform/graphics/photo_album.hpp"
#include "tests/platform/graphics/temp_dir.hpp"

using namespace platform;

namespace {

TEST(PhotoAlbumTest, PicturesLandWholeAndNeverCollide) {
  TempDir folder;
  const PhotoAlbum album(folder.path() / "album");
  const auto red = Image::withColor(Color{1, 0, 0, 1}, Size{4, 3});
  ASSERT_TRUE(red);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(album.save(*red, 1'700'000'000.123));  // one millisecond
  const auto pictures = album.pictures();
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0].filename(), "img-1700000000123-0.png");
  EXPECT_EQ(pictures[2].filename(), "img-1700000000123-2.png");
  const auto back = Image::fromFile(pictures[1]);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size().width, red->size().width);
  // Nothing else in the folder: no temporaries.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path() / "album")) ++files;
  EXPECT_EQ(files, 3u);
}

TEST(PhotoAlbumTest, APictureThatCannotBeSavedLeavesNothing) {
  TempDir folder;
  // A file where the album's folder should be.
  ASSERT_TRUE(writeFileAtomically(folder.path() / "album", std::string("not a folder")));
  const auto red = Image::withColor(Color{1, 0, 0, 1}, Size{4, 3});
  const auto saved = PhotoAlbum(folder.path() / "album" / "inner").save(*red, 1'700'000'000);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(saved.error().description.empty());
  const auto bytes = readFile(folder.path() / "album");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(stringView(*bytes)), "not a folder");
}

}  // namespace
