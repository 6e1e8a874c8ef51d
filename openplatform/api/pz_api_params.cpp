/*
 * Converts a record's typed parameters into one script dictionary, testing each entry for the
 * kinds it can hold and keeping its name.
 */
#include "openplatform/api/pz_api_params.hpp"

#include "platform/graphics/image.hpp"

platform::Value PZAPIParamRecord::toValue() const {
  platform::Value value = platform::Value::dictionary();
  for (const auto& [name, entry] : params().entries()) {
    if (const auto* text = std::get_if<std::string>(&entry)) {
      value.set(name, *text);
    } else if (const auto* data = std::get_if<platform::Data>(&entry)) {
      value.set(name, *data);
    } else if (const auto* image = std::get_if<std::shared_ptr<const platform::Image>>(&entry)) {
      // A null picture, or one that gives no JPEG data, leaves its key out of the dictionary.
      if (*image) {
        if (auto jpeg = (*image)->jpegData(0.4)) value.set(name, std::move(*jpeg));
      }
    } else if (const auto* other = std::get_if<platform::Value>(&entry)) {
      value.set(name, *other);
    }
  }
  return value;
}
