/*
 * Looks an image up by name and makes it resizable with caps worked out from its own size; the
 * three stretch methods differ only in the directions they pass to one helper.
 */
#include "core/image_resize.hpp"

#include "platform/graphics/image_library.hpp"

namespace {

std::shared_ptr<const platform::Image> stretch(std::string_view name, bool horizontally, bool vertically) {
  auto image = platform::imageNamedIfPresent(name);
  if (!image) return nullptr;
  const platform::Size size = image->size();
  // A width of 40 gives caps of (40 - 2) / 2 = 19 on both sides, while a direction not asked for
  // gets caps of 0.
  const double sideCap = horizontally ? (size.width - 2) / 2 : 0;
  const double endCap = vertically ? (size.height - 2) / 2 : 0;
  return image->resizableImage(platform::EdgeInsets{endCap, sideCap, endCap, sideCap});
}

}  // namespace

std::shared_ptr<const platform::Image> ImageResize::xStretchImageWithName(std::string_view name) {
  return stretch(name, true, false);
}

std::shared_ptr<const platform::Image> ImageResize::yStretchImageWithName(std::string_view name) {
  return stretch(name, false, true);
}

std::shared_ptr<const platform::Image> ImageResize::xyStretchImageWithName(std::string_view name) {
  return stretch(name, true, true);
}

std::shared_ptr<const platform::Image> ImageResize::createImageWithColor(const platform::Color& color) {
  return platform::Image::withColor(color);
}
