// Any bytes handed to the image decoder: a refusal or an image, never a crash. A decoded image
// is also encoded again and drawn as nine parts.
#include <cstddef>
#include <cstdint>

#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = platform::Image::fromData(platform::ByteView(data, size));
  if (!image || image->pixelWidth() > 512 || image->pixelHeight() > 512) return 0;
  (void)image->pngData();
  (void)image->jpegData(0.5);
  auto context = platform::BitmapContext::createWithPixels(40, 30, platform::BitmapFormat::PremultipliedRGBA);
  double w = image->size().width, h = image->size().height;
  context->drawImage(*image->resizableImage({h / 3, w / 3, h / 3, w / 3}), platform::Rect(0, 0, 40, 30));
  return 0;
}
