#pragma once
// SMSOutbox: where sent text messages land, one file a message. The folder is the setting
// "SMSOutboxFolder": relative to the Documents folder of the user's sandbox ("outbox" by default)
// or absolute. A message file is UTF-8 text:
//   To: 10658000000, 13800138000
//   Date: 2026-12-15T10:51:00Z
//   <blank line>
//   <the body>
// named "sms-<milliseconds since 1970>-<n>.txt" so that names sort by time and never collide.
// Each file is written whole or not at all (a kill or a full disk leaves no torn message and no
// temporary behind).
//
// Any thread.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kSMSOutboxFolderSetting = "SMSOutboxFolder";

struct SMSMessage {
  std::vector<std::string> recipients;
  std::string body;
};

class SMSOutbox {
 public:
  static std::filesystem::path defaultFolder();

  explicit SMSOutbox(std::filesystem::path folder = defaultFolder()) : folder_(std::move(folder)) {}

  // The file written.
  Result<std::filesystem::path> write(const SMSMessage& message, double unixSeconds) const;
  // The messages in the folder, oldest first (files that are not messages are skipped).
  std::vector<SMSMessage> messages() const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace platform
