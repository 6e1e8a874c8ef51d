/*
 * Shrinks and centre-crops an image by drawing it, larger than the canvas where needed, onto a
 * canvas no bigger than the box.
 */
#include "share/sdk/kx/kx_image_box.hpp"

#include <algorithm>

#include "platform/graphics/bitmap_context.hpp"

std::shared_ptr<const platform::Image> kxImageScaledIntoBox(const std::shared_ptr<const platform::Image>& image,
                                                            double maxWidth, double maxHeight) {
  if (!image || maxWidth < 0 || maxHeight < 0) return nullptr;
  const double width = image->pixelWidth();
  const double height = image->pixelHeight();
  if (width <= maxWidth && height <= maxHeight) return image;
  // The shorter side decides; the small offsets keep an empty side from dividing by zero.
  const double factor = width < height ? (maxWidth + 0.01) / (width + 0.01) : (maxHeight + 0.01) / (height + 0.01);
  const double scaledWidth = factor < 1 ? static_cast<int>(factor * width) : width;
  const double scaledHeight = factor < 1 ? static_cast<int>(factor * height) : height;
  const double canvasWidth = std::min(scaledWidth, maxWidth);
  const double canvasHeight = std::min(scaledHeight, maxHeight);
  if (canvasWidth < 1 || canvasHeight < 1) return nullptr;
  auto context = platform::BitmapContext::create(platform::Size{canvasWidth, canvasHeight}, 1.0);
  if (!context) return nullptr;
  const double drawnWidth = factor < 1 ? factor * width : width;
  const double drawnHeight = factor < 1 ? factor * height : height;
  // A drawing larger than the canvas gets a negative offset, about -70 for a drawn height of 280,
  // so both ends are cut equally.
  context->drawImage(*image, platform::Rect((canvasWidth - drawnWidth) / 2, (canvasHeight - drawnHeight) / 2, drawnWidth,
                                            drawnHeight));
  return context->makeImage();
}
