/*
 * Wraps the platform's JSON parser and writer so that a failure of either becomes an empty
 * optional, and strips nulls from value trees in place. objectFilterNullWithString chains the
 * parse and the stripping.
 */
#include "core/gv_json_serialization.hpp"

#include <algorithm>

#include "platform/foundation/json.hpp"

std::optional<platform::Value> GVJSONSerialization::objectWithString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  platform::Result<platform::Value> parsed = platform::parseJSON(text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

std::optional<std::string> GVJSONSerialization::stringWithObject(const platform::Value& object) {
  if (!isMutableContainer(object)) return std::nullopt;
  platform::Result<std::string> text = platform::writeJSON(object, platform::JSONStyle::Compact);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

std::optional<platform::Value> GVJSONSerialization::objectFilterNullWithString(std::string_view text) {
  std::optional<platform::Value> object = objectWithString(text);
  // Tested before the stripping, which acts only inside containers and would leave a top-level
  // null as it is.
  if (!object || object->isNull()) return std::nullopt;
  removeNullValuesRecursively(*object);
  return object;
}

bool isMutableContainer(const platform::Value& value) { return value.isDictionary() || value.isArray(); }

// Containers emptied by the removal stay: {"a":[null],"b":null} becomes {"a":[]}.
void removeNullValuesRecursively(platform::Value& value) {
  if (value.isDictionary()) {
    platform::Value::Dictionary& dictionary = value.mutableDictionary();
    // Keys are collected first, because removing entries during the loop would disturb the
    // iteration.
    std::vector<std::string> nullKeys;
    for (const auto& [key, element] : dictionary) {
      if (element.isNull()) {
        nullKeys.push_back(key);
      } else if (isMutableContainer(element)) {
        removeNullValuesRecursively(*dictionary.find(key));
      }
    }
    for (const std::string& key : nullKeys) dictionary.remove(key);
  } else if (value.isArray()) {
    platform::Value::Array& array = value.mutableArray();
    for (platform::Value& element : array) {
      if (isMutableContainer(element)) removeNullValuesRecursively(element);
    }
    // The order of the remaining elements is kept: [1,null,2] becomes [1,2].
    array.erase(std::remove_if(array.begin(), array.end(), [](const platform::Value& v) { return v.isNull(); }),
                array.end());
  }
}
