#pragma once
// Keyed archives: the platform's object archive format (a binary property list holding
// "$archiver", "$version", "$top" and the flat "$objects" table that object references (UIDs)
// point into), written from and read into platform::Value.
//
// In the Value tree an archived object is a dictionary whose key "$class" names its class (and
// whose optional "$classes" array lists its class chain, most derived first); its other entries
// are its keyed fields. Integers, reals and booleans of an object's fields are stored inline, as
// encodeInt:forKey: does; texts, data, arrays, dictionaries and objects are stored in the object
// table and referenced. A dictionary without "$class" is a plain dictionary (its keys are texts),
// an array a plain array; numbers inside them are number objects.
//
// Reading checks every reference against the table, refuses cycles, limits the depth and the
// table's size, and decodes only the classes the caller allows besides the plain values: an
// object of another class decodes as the first allowed class of its archived chain, and is
// refused when there is none. Damaged input gives an error, never a crash. Any thread.
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

inline constexpr std::string_view kKeyedArchiveErrorDomain = "KeyedArchive";
// The root key of archivedDataWithRootObject:.
inline constexpr std::string_view kKeyedArchiveRootKey = "root";

// An object of `className` whose chain is the class and "NSObject".
Value archivedObject(std::string_view className, std::initializer_list<std::pair<std::string, Value>> fields = {});

// The archive of `root` under `rootKey`, in the binary property-list form.
Result<Data> archivedDataWithRootObject(const Value& root, std::string_view rootKey = kKeyedArchiveRootKey);

struct KeyedUnarchiveLimits {
  size_t maxObjects = 100000;
  size_t maxDepth = 32;
};

// The object under `rootKey`; classes other than the plain ones must be in `allowedClasses`.
Result<Value> unarchiveObjectWithData(ByteView data, const std::set<std::string, std::less<>>& allowedClasses,
                                      std::string_view rootKey = kKeyedArchiveRootKey,
                                      KeyedUnarchiveLimits limits = {});

}  // namespace platform
