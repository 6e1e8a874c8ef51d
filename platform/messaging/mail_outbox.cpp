/*
 * Stores each mail as an .eml file of its own in a folder, the outbox or the drafts. write() picks
 * a free name, has internetMessage build the text and writes it atomically, so a refused mail
 * leaves no file.
 */
#include "platform/messaging/mail_outbox.hpp"

#include <cmath>
#include <mutex>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/messaging/sms_outbox.hpp"

namespace platform {

std::filesystem::path MailOutbox::defaultFolder() { return SMSOutbox::defaultFolder(); }

std::filesystem::path MailOutbox::draftsFolder() { return Sandbox::documentsDirectory() / "drafts"; }

std::string MailOutbox::fromAddress() { return Settings::shared().string(kMailFromAddressSetting, "me@vurnmap.localhost"); }

Result<std::filesystem::path> MailOutbox::write(const MailMessage& message, double unixSeconds) const {
  if (auto made = createDirectory(folder_); !made) return made.error();
  // Shared by all outboxes of the process, so no other write() can take a name between fileExists
  // and the writing.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const auto stamp = std::to_string(static_cast<int64_t>(std::floor(unixSeconds * 1000)));
  for (int n = 0; n < 10'000; ++n) {
    // Two mails within one millisecond get the endings -0 and -1. The number also goes into the
    // message id, which keeps their ids apart.
    const std::string name = "mail-" + stamp + "-" + std::to_string(n);
    const auto path = folder_ / (name + ".eml");
    if (fileExists(path)) continue;
    auto text = internetMessage(message, unixSeconds, stamp + "." + std::to_string(n) + "@vurnmap.localhost");
    if (!text) return text.error();
    if (auto written = writeFileAtomically(path, *text); !written) return written.error();
    return path;
  }
  return Error{"MailOutbox", 2, "no free name for the mail", Value()};
}

}  // namespace platform
