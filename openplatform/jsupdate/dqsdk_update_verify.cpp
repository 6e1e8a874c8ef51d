/*
 * Decides whether a script package folder may be used, by a chain of trust: a signature vouches
 * for the bytes of verify.json, and the hashes in verify.json vouch for the files. The order
 * matters, because the hashes mean nothing until the signature has passed. The first failed check
 * ends the work with false.
 */
#include "openplatform/jsupdate/dqsdk_update_verify.hpp"

#include <system_error>

#include "openplatform/jsupdate/dqsdk_rsa_cryptor.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/log.hpp"

namespace {

constexpr const char* kLogTag = "DQSDKUpdateVerify";

bool refuse(const char* reason) {
  platform::logf(platform::LogLevel::Warning, kLogTag, "script package refused: %s", reason);
  return false;
}

// A listed name must be a plain file of the folder itself.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// Only the last underscore changes, so "a_b_js" gives "a_b.js"; a key without one is returned as
// it is.
std::string DQSDKUpdateVerify::formatFileNameInJson(std::string_view key) {
  std::string name(key);
  const size_t underscore = name.rfind('_');
  if (underscore != std::string::npos) name[underscore] = '.';
  return name;
}

// The comparison is exact, so a hash listed in upper case never matches the lower-case one
// computed here. An unreadable or absent file counts as a mismatch.
bool DQSDKUpdateVerify::verifyFile(const std::filesystem::path& file, std::string_view expectedHash) {
  auto bytes = platform::readFile(file);
  if (!bytes.ok()) return false;
  const auto hash = DQSDKRSACryptor::hashValueForFile(std::span<const uint8_t>(bytes.value()));
  return hash && *hash == expectedHash;
}

bool DQSDKUpdateVerify::isNativeResourceFileValid(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return refuse("no package folder");
  auto list = platform::readFile(folder / "verify.json");
  auto signature = platform::readFile(folder / "verify.signature");
  if (!list.ok() || !signature.ok()) return refuse("verification files missing");
  // The signature covers the raw bytes, and the same buffer is parsed below; reading the file
  // again could parse bytes that were never checked.
  if (!DQSDKRSACryptor::verify(list.value(), "public_key", signature.value())) return refuse("bad signature");

  const std::filesystem::path desktopLeftover = folder / ".DS_STORE";
  if (platform::fileExists(desktopLeftover)) (void)platform::removeItem(desktopLeftover);

  auto parsed = platform::parseJSON(platform::ByteView(list.value()));
  // An empty list is refused, since the loop below would check nothing and the folder would pass.
  if (!parsed.ok() || !parsed.value().isDictionary() || parsed.value().size() == 0) {
    return refuse("verify.json is no list of files");
  }
  // Files the list does not name are left alone: only listed files are ever loaded.
  for (const auto& [key, value] : parsed.value().asDictionary()) {
    const std::string name = formatFileNameInJson(key);
    // The converted name is checked, not the key: "._" holds no forbidden name but converts to
    // "..".
    if (!isPlainName(name) || !value.isString()) return refuse("verify.json names no plain file");
    if (!verifyFile(folder / name, value.asStringView())) return refuse("a file does not match its hash");
  }
  return true;
}
