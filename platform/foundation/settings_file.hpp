#pragma once
// A settings file: a JSON object whose keys replace the defaults' (foundation/settings.hpp reads
// it as its second layer). A caller that names one can refuse it here rather than have it
// skipped with a log line. Any thread.
#include <filesystem>

#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

namespace platform {

// The file's object, or why it is none (unreadable, not JSON, not an object).
Result<Value> readSettingsFile(const std::filesystem::path& path);

}  // namespace platform
