#pragma once
// Stretchable images from the names of the application's image resources, so that one small
// image backs a button or panel of any size, and one-point images of a colour. A name without
// a resource gives nothing. Any thread.
#include <memory>
#include <string_view>

#include "platform/graphics/color.hpp"
#include "platform/graphics/image.hpp"

struct ImageResize {
  // Caps of (width − 2) / 2 left and right: the middle two points stretch sideways.
  static std::shared_ptr<const platform::Image> xStretchImageWithName(std::string_view name);
  // Caps of (height − 2) / 2 top and bottom.
  static std::shared_ptr<const platform::Image> yStretchImageWithName(std::string_view name);
  static std::shared_ptr<const platform::Image> xyStretchImageWithName(std::string_view name);
  static std::shared_ptr<const platform::Image> createImageWithColor(const platform::Color& color);
};
