/*
 * Wraps the Linux xattr calls, which need a terminated name, so each function copies its
 * string_view first. Names are passed on unchanged, with no prefix added.
 */
#include "platform/foundation/extended_attributes.hpp"

#include <sys/xattr.h>

#include <cerrno>

#include <string>

namespace platform {

bool setExtendedAttribute(const std::filesystem::path& path, std::string_view name, ByteView value) {
  const std::string key(name);
  // Flags of 0 create the attribute or replace an existing one.
  return ::setxattr(path.c_str(), key.c_str(), value.data(), value.size(), 0) == 0;
}

std::optional<Data> extendedAttribute(const std::filesystem::path& path, std::string_view name) {
  const std::string key(name);
  // The size can change between the two calls; a value that grew is read again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A zero-sized buffer asks only for the value's length.
    const ssize_t size = ::getxattr(path.c_str(), key.c_str(), nullptr, 0);
    if (size < 0) return std::nullopt;
    Data value(static_cast<size_t>(size));
    const ssize_t read = ::getxattr(path.c_str(), key.c_str(), value.data(), value.size());
    if (read >= 0) {
      // The value may have shrunk since it was measured.
      value.resize(size_t(read));
      return value;
    }
    // ERANGE means the buffer is now too small.
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace platform
