#pragma once
// The error of a failed file operation: a POSIX error whose description names what failed, the
// path and the system's reason. Internal to the file functions; any thread.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/error.hpp"

namespace platform::detail {

inline Error fileError(int errorNumber, std::string_view what, const std::filesystem::path& path) {
  std::string description(what);
  description += " ";
  description += path.string();
  description += ": ";
  description += std::strerror(errorNumber);
  return posixError(errorNumber, std::move(description));
}

}  // namespace platform::detail
