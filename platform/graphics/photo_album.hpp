#pragma once
// PhotoAlbum: the user's saved pictures, as the phone's photo album takes a picture from an app.
// The folder is the setting "PhotoAlbumFolder": relative to the Documents folder of the user's
// sandbox ("album" by default) or absolute. A picture is one PNG file named
// "img-<milliseconds since 1970>-<n>.png", so that names sort by time and never collide, written
// whole or not at all (a kill or a full disk leaves no torn picture and no temporary behind).
//
// Any thread.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/graphics/image.hpp"

namespace platform {

inline constexpr std::string_view kPhotoAlbumFolderSetting = "PhotoAlbumFolder";

class PhotoAlbum {
 public:
  static std::filesystem::path defaultFolder();

  explicit PhotoAlbum(std::filesystem::path folder = defaultFolder()) : folder_(std::move(folder)) {}

  // The file written; an error when the picture has no pixels or the folder cannot take it.
  Result<std::filesystem::path> save(const Image& image, double unixSeconds) const;
  // The pictures in the folder, oldest first.
  std::vector<std::filesystem::path> pictures() const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace platform
