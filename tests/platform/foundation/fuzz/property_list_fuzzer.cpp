// Any bytes: reading never crashes, and what was read writes in both formats and reads the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/property_list.hpp"

namespace {

// XML dates keep whole seconds, binary ones microseconds, and reals may be NaN, which never equals
// itself: compare the structure with that tolerance.
bool sameEnough(const platform::Value& a, const platform::Value& b, double dateTolerance) {
  using Type = platform::Value::Type;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Real: return (std::isnan(a.asDouble()) && std::isnan(b.asDouble())) || a.asDouble() == b.asDouble();
    case Type::Date: return std::fabs(a.asDate()->secondsSince1970 - b.asDate()->secondsSince1970) < dateTolerance;
    case Type::Array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!sameEnough(a[i], b[i], dateTolerance)) return false;
      }
      return true;
    case Type::Dictionary:
      if (a.size() != b.size()) return false;
      for (const auto& [key, value] : a.asDictionary()) {
        if (!sameEnough(value, b[key], dateTolerance)) return false;
      }
      return true;
    default: return a == b;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = platform::propertyListFromData(platform::ByteView(data, size));
  if (!parsed) return 0;
  for (auto format : {platform::PropertyListFormat::XML, platform::PropertyListFormat::Binary}) {
    auto written = platform::dataFromPropertyList(*parsed, format);
    if (!written) continue;  // e.g. a date beyond the writable range
    auto reread = platform::propertyListFromData(*written);
    // Binary dates within the second before 2001 keep whole seconds only.
    double dateTolerance = format == platform::PropertyListFormat::XML ? 1.0 : 1.0001;
    if (!reread || !sameEnough(*reread, *parsed, dateTolerance)) std::abort();
  }
  return 0;
}
