/*
 * Encodes a message's thumbnail as JPEG; a failed encoding keeps the earlier bytes.
 */
#include "share/sdk/dunami/hj_records.hpp"

#include "platform/graphics/image.hpp"

void HJMediaMessage::setThumbImage(const std::shared_ptr<const platform::Image>& image) {
  if (!image) return;
  if (auto jpeg = image->jpegData(0.6)) thumbData = std::move(*jpeg);
}
