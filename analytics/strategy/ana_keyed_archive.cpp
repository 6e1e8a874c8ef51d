/*
 * Converts a Value to binary property list bytes and back, turning each failure result into
 * nullopt.
 */
#include "analytics/strategy/ana_keyed_archive.hpp"

#include "platform/foundation/property_list.hpp"

namespace anaarchive {

std::optional<platform::Data> encode(const platform::Value& keys) {
  auto data = platform::dataFromPropertyList(keys, platform::PropertyListFormat::Binary);
  if (!data.ok()) return std::nullopt;
  return std::move(data).value();
}

std::optional<platform::Value> decode(platform::ByteView data) {
  if (data.empty()) return std::nullopt;
  auto value = platform::propertyListFromData(data);
  // A valid property list may also hold an array or plain text; callers look up keys, so only a
  // dictionary passes.
  if (!value.ok() || !value.value().isDictionary()) return std::nullopt;
  return std::move(value).value();
}

}  // namespace anaarchive
