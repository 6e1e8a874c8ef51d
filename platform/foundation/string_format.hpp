#pragma once
// printf-style formatting of the product's format strings from a typed argument list, without
// ever handing a format to printf: a format that does not match its arguments gives odd text,
// never a crash.
//
//   stringWithFormat("%@ 距离%d米, %.1f公里", {name, 350, 0.35})
//
// Conversions: %@ (a value's text: a string as it is, a number as asString gives it, null as
// "(null)", an array or dictionary as compact JSON), %s (the same, for C strings), %d %i, %u,
// %x %X %o, %f %F %e %E %g %G, %c, %%. Flags "-+ 0#", a width and a precision work as in printf;
// length modifiers (hh h l ll q z j t L) are accepted and ignored, as every argument is already
// 64 bits, except that a negative number under %u %x %X %o wraps to 32 bits without ll/q/j (as on
// the 32-bit phone: -1 prints 4294967295). Positional arguments ("%2$@") are allowed. A missing
// argument reads as null (so %@ prints "(null)" and %d prints 0); extra arguments are ignored. A
// number conversion of a string argument reads the string as Value::asInt/asDouble do.
// Widths count UTF-16 units. An unknown conversion is copied as it stands. Any thread.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/value.hpp"

namespace platform {

std::string stringWithFormat(std::string_view format, std::span<const Value> arguments);
inline std::string stringWithFormat(std::string_view format, std::initializer_list<Value> arguments = {}) {
  return stringWithFormat(format, std::span<const Value>(arguments.begin(), arguments.size()));
}

}  // namespace platform
