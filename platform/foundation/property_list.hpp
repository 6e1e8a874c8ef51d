#pragma once
// Property lists in XML and binary form, read into and written from platform::Value.
//
// Kinds: dictionaries, arrays, strings, integers, reals, booleans, data and dates. A keyed
// archive's object reference (UID) reads as the dictionary {"CF$UID": n}, and such a one-entry
// dictionary writes back as a UID, so archives survive a round trip. Null and text holding a NUL
// character have no property-list form: writing a value that holds one is an error. Text read is
// always valid UTF-8 (unpaired UTF-16 surrogates become U+FFFD). Dates keep microseconds in the
// binary form and whole seconds in XML. Any thread.
#include <filesystem>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

enum class PropertyListFormat { XML, Binary };

inline constexpr std::string_view kPropertyListErrorDomain = "PropertyList";

// Reads either format, detected from the bytes; reports the format found when asked.
Result<Value> propertyListFromData(ByteView bytes, PropertyListFormat* formatFound = nullptr);
Result<Data> dataFromPropertyList(const Value& value, PropertyListFormat format);

Result<Value> readPropertyListFile(const std::filesystem::path& path, PropertyListFormat* formatFound = nullptr);
// Written atomically (see file_io.hpp).
Status writePropertyListFile(const std::filesystem::path& path, const Value& value, PropertyListFormat format);

}  // namespace platform
