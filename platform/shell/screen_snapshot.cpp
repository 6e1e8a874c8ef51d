/*
 * Renders the screen and writes it as a PNG; an empty screen and a failed encoding return errors 1
 * and 2 before the disk is touched.
 */
#include "platform/shell/screen_snapshot.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/ui/renderer.hpp"

namespace platform {

ImageRef captureScreen(double scale) { return Renderer::renderScreen(scale); }

Status writeScreenSnapshot(const std::filesystem::path& path, double scale) {
  ImageRef image = captureScreen(scale);
  if (!image) return Error{"ScreenSnapshot", 1, "the screen is empty", Value()};
  auto png = image->pngData();
  if (!png) return Error{"ScreenSnapshot", 2, "the screen cannot be encoded", Value()};
  // A failure to make the folder is dropped; the write's status is what the caller gets.
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  return writeFileAtomically(path, *png);
}

}  // namespace platform
