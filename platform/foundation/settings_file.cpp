/*
 * Reads, then parses, with a separate error code for each stage: 1 when the bytes cannot be read,
 * 2 when they are not JSON or hold another kind of value.
 */
#include "platform/foundation/settings_file.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

namespace platform {

Result<Value> readSettingsFile(const std::filesystem::path& path) {
  Result<Data> bytes = readFile(path);
  if (!bytes) return Error{"Settings", 1, bytes.error().description, Value()};  // it names the file
  Result<Value> parsed = parseJSON(*bytes);
  if (!parsed || !parsed->isDictionary()) {
    return Error{"Settings", 2,
                 path.string() + " is not a JSON object" + (parsed ? "" : ": " + parsed.error().description), Value()};
  }
  return std::move(*parsed);
}

}  // namespace platform
