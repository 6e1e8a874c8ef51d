#pragma once
// MailOutbox: where the mail composer's mails land, one Internet message file (mail_message.hpp)
// a mail, named "mail-<milliseconds since 1970>-<n>.eml" so that names sort by time and never
// collide. Sent mails go to the outbox folder that the SMS outbox uses (the setting
// "SMSOutboxFolder", "outbox" under Documents by default), drafts to "drafts" under Documents.
// The sender is the setting "MailFromAddress". Each file is written whole or not at all.
//
// Any thread.
#include <filesystem>
#include <string_view>

#include "platform/foundation/error.hpp"
#include "platform/messaging/mail_message.hpp"

namespace platform {

inline constexpr std::string_view kMailFromAddressSetting = "MailFromAddress";

class MailOutbox {
 public:
  static std::filesystem::path defaultFolder();
  static std::filesystem::path draftsFolder();
  static std::string fromAddress();

  explicit MailOutbox(std::filesystem::path folder = defaultFolder()) : folder_(std::move(folder)) {}

  // The file written.
  Result<std::filesystem::path> write(const MailMessage& message, double unixSeconds) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace platform
