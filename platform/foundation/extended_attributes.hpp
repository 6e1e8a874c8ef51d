#pragma once
// Named extended attributes of files (the "user." namespace of Linux file systems), where the
// system marks files with flags such as "not to be backed up". Any thread.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/data.hpp"

namespace platform {

// False where the file system does not keep extended attributes, or the file is missing.
bool setExtendedAttribute(const std::filesystem::path& path, std::string_view name, ByteView value);
// The attribute's bytes; nothing when the file has no such attribute or it cannot be read.
std::optional<Data> extendedAttribute(const std::filesystem::path& path, std::string_view name);

}  // namespace platform
