// The script package reader over arbitrary bytes: it may not crash, and what it accepts keeps the
// package's shape (config.json, plain script names, within the size cap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "openplatform/jsupdate/dqsdk_update_verify.hpp"
#include "openplatform/jsupdate/script_package_archive.hpp"
#include "platform/foundation/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto contents = script_package::read(std::span<const uint8_t>(data, size));
  if (!contents.ok()) return 0;
  if (contents.value().scripts.empty()) std::abort();
  uint64_t total = contents.value().config.size();
  for (const auto& [name, bytes] : contents.value().scripts) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos) {
      std::abort();
    }
    total += bytes.size();
    // The list of files is read the same way.
    (void)DQSDKUpdateVerify::formatFileNameInJson(name);
    if (name == "verify.json") (void)platform::parseJSON(platform::ByteView(bytes));
  }
  if (total > script_package::kMaxTotalBytes) std::abort();
  (void)platform::parseJSON(platform::ByteView(contents.value().config));
  return 0;
}
