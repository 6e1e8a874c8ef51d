#pragma once
// Pictures of the whole screen (every visible window over black, as the renderer composes
// them), as images and as PNG files written atomically. Main thread only.
#include <filesystem>

#include "platform/foundation/error.hpp"
#include "platform/graphics/image.hpp"

namespace platform {

ImageRef captureScreen(double scale = 0);
Status writeScreenSnapshot(const std::filesystem::path& path, double scale = 0);

}  // namespace platform
