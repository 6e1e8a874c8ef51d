#pragma once
// The stored form of the SDK's strategy objects: a keyed archive, here a binary property list
// whose top level is a dictionary of the object's keys. Reading answers nothing for bytes that
// are no such dictionary, so a damaged record is refused whole. Any thread.
#include <optional>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

namespace anaarchive {

std::optional<platform::Data> encode(const platform::Value& keys);
std::optional<platform::Value> decode(platform::ByteView data);

}  // namespace anaarchive
