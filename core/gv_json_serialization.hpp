#pragma once
// The one place where the application turns JSON text into values and back. Parsed objects keep
// the server's key order and the integer/real distinction; nesting deeper than the platform's
// JSON limit is refused. Stateless; any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

class GVJSONSerialization {
 public:
  // The parsed value (a JSON null gives a null value); nothing for empty or invalid text.
  static std::optional<platform::Value> objectWithString(std::string_view text);
  // Compact JSON text of a dictionary or an array; nothing for any other value or one that has no
  // JSON form.
  static std::optional<std::string> stringWithObject(const platform::Value& object);
  // Parses like objectWithString, then removes every null from dictionaries and arrays at every
  // level; a top-level null gives nothing.
  static std::optional<platform::Value> objectFilterNullWithString(std::string_view text);
};

// Removes null values from dictionaries and null elements from arrays, at every level.
void removeNullValuesRecursively(platform::Value& value);
// True for a dictionary or an array.
bool isMutableContainer(const platform::Value& value);
