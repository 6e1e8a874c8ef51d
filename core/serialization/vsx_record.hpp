#pragma once
// What makes a type a record of one copy of the format, and how whole-record conversions
// treat errors.
#include <concepts>

namespace vsx {

// A record derives from its copy's empty VsxStructBase and has readFrom/writeTo.
template <class T, class Copy>
concept VsxRecordOf = std::derived_from<T, typename Copy::StructBase>;

// Whether structToBytes / bytesToStruct swallow the copy's VsxException (the caller then looks
// at the result: an empty vector, fields left as they were) or let it reach the caller.
enum class VsxErrorPolicy { Catch, Raise };

}  // namespace vsx
