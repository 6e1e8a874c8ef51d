#pragma once
// Whether a script package folder (the zip's "js" folder) is the platform's own and unchanged:
// "verify.json" (file key → lower-case hex SHA-1) must carry the platform's signature in
// "verify.signature", every listed file must match its hash, and the folder may hold nothing that
// the list does not name (beside the two verification files): a package is taken whole or not
// at all. Never throws; every failure is a false and a logged reason.
//
// Any thread (the main thread at the bridge's set-up, the updater's queue during an update).
#include <filesystem>
#include <string>
#include <string_view>

class DQSDKUpdateVerify {
 public:
  static bool isNativeResourceFileValid(const std::filesystem::path& folder);
  static bool verifyFile(const std::filesystem::path& file, std::string_view expectedHash);
  // A verify.json key names its file with the last "." written as "_" ("init_js" → "init.js").
  static std::string formatFileNameInJson(std::string_view key);
};
