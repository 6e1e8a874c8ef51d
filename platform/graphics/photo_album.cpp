/*
 * Saves images as PNG files in one folder and lists them in order of time. save encodes the image
 * first, then makes the folder, then claims a free name and writes. pictures keeps no list of its
 * own: it reads the folder anew and recognises files by the name pattern that save uses.
 */
#include "platform/graphics/photo_album.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"

namespace platform {

std::filesystem::path PhotoAlbum::defaultFolder() {
  const std::filesystem::path setting = Settings::shared().string(kPhotoAlbumFolderSetting, "album");
  return setting.is_absolute() ? setting : Sandbox::documentsDirectory() / setting;
}

Result<std::filesystem::path> PhotoAlbum::save(const Image& image, double unixSeconds) const {
  const auto png = image.pngData();
  // Checked before the folder is made, so an image that cannot be encoded leaves nothing on disk.
  if (!png || png->empty()) return Error{"PhotoAlbum", 1, "the picture has no pixels to save", Value()};
  if (auto made = createDirectory(folder_); !made) return made.error();
  // One writer at a time picks the next free name.
  static std::mutex mutex;
  // The mutex is static, hence shared by all albums in the process, as two of them may use the
  // same folder. It is held through the write, so a name found free stays free until used.
  std::lock_guard lock(mutex);
  // Rounded down to whole milliseconds: 12.3456 seconds becomes "12345".
  const auto stamp = std::to_string(static_cast<int64_t>(std::floor(unixSeconds * 1000)));
  for (int n = 0; n < 10'000; ++n) {
    const auto path = folder_ / ("img-" + stamp + "-" + std::to_string(n) + ".png");
    if (fileExists(path)) continue;
    if (auto written = writeFileAtomically(path, *png); !written) return written.error();
    return path;
  }
  return Error{"PhotoAlbum", 2, "no free name for the picture", Value()};
}

std::vector<std::filesystem::path> PhotoAlbum::pictures() const {
  std::vector<std::filesystem::path> files;
  std::error_code code;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, code)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("img-") && name.ends_with(".png")) files.push_back(entry.path());
  }
  // Names of one width sort by time; the counter breaks ties.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    const std::string x = a.filename().string(), y = b.filename().string();
    // Shorter names go first so that counters sort as numbers: "img-5-9.png" comes before
    // "img-5-10.png", which plain text order would reverse.
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  return files;
}

}  // namespace platform
