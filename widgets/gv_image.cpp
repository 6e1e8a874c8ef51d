/*
 * Chooses between two ways of making an image resizable, by the running system's Foundation
 * version; imageNamed looks the image up and leaves the choice to resizedImage.
 */
#include "widgets/gv_image.hpp"

#include <cmath>

#include "core/system_version.hpp"
#include "platform/graphics/image_library.hpp"

namespace {
// The Foundation version of system 5.0, the first with cap insets.
constexpr double kFirstCapInsetsFoundationVersion = 881.00;
}  // namespace

platform::ImageRef GVImage::imageNamed(std::string_view name, const platform::EdgeInsets& capInsets) {
  return resizedImage(platform::imageNamed(name), capInsets,
                      NSFoundationVersionNumber() >= kFirstCapInsetsFoundationVersion);
}

platform::ImageRef GVImage::resizedImage(const platform::ImageRef& image, const platform::EdgeInsets& capInsets,
                                         bool capInsetsAvailable) {
  // A null image, such as a failed lookup, is handed back as null.
  if (!image) return image;
  if (capInsetsAvailable) return image->resizableImage(capInsets);
  // Left 12.8 and top 7.5 become caps 12 and 7; the right and bottom insets are not used.
  return image->stretchableImage(static_cast<int>(std::trunc(capInsets.left)),
                                 static_cast<int>(std::trunc(capInsets.top)));
}
