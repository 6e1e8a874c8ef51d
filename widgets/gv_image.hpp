#pragma once
// Resizable images that also work on systems before cap insets existed: there the image is made
// stretchable from the left and top insets instead. Images are immutable: any thread.
#include <string_view>

#include "platform/graphics/geometry.hpp"
#include "platform/graphics/image.hpp"

class GVImage {
 public:
  // The named resource image, resizable with `capInsets` (system 5 and later), else stretchable
  // with the left inset as left cap and the top inset as top cap, cut to whole points.
  static platform::ImageRef imageNamed(std::string_view name, const platform::EdgeInsets& capInsets);
  // The same rule for an image at hand, with the system generation given.
  static platform::ImageRef resizedImage(const platform::ImageRef& image, const platform::EdgeInsets& capInsets,
                                         bool capInsetsAvailable);
};
