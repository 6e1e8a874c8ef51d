/*
 * Writes text messages as small header-and-body files and reads them back in order. write() checks
 * the recipients, makes the folder, builds the text and takes the first free name for the given
 * time. messages() reverses this: it picks files by name, sorts them by the numbers in the name
 * and splits the text at the same marks. The two must therefore change together, in the name
 * pattern, the "To: " line, the ", " separator and the blank line before the body.
 */
#include "platform/messaging/sms_outbox.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <mutex>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"

namespace platform {

namespace {

std::string isoTime(double unixSeconds) {
  // Rounds down, also before 1970: -0.5 becomes -1, which prints as 1969-12-31T23:59:59Z, where a
  // plain cast would give 0.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(unixSeconds));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::filesystem::path SMSOutbox::defaultFolder() {
  const std::filesystem::path setting = Settings::shared().string(kSMSOutboxFolderSetting, "outbox");
  return setting.is_absolute() ? setting : Sandbox::documentsDirectory() / setting;
}

Result<std::filesystem::path> SMSOutbox::write(const SMSMessage& message, double unixSeconds) const {
  // The check runs before anything touches the disk, so a refused message does not create the
  // folder. A comma is refused because messages() splits the line at commas and would read one
  // recipient as two.
  for (const std::string& recipient : message.recipients) {
    // A recipient is one header line: a line break would forge another.
    if (recipient.empty() || hasLineBreak(recipient) || recipient.find(',') != std::string::npos) {
      return Error{"SMSOutbox", 1, "a recipient is not one number", Value()};
    }
  }
  if (message.recipients.empty()) return Error{"SMSOutbox", 1, "a message needs a recipient", Value()};
  if (auto made = createDirectory(folder_); !made) return made.error();
  std::string text = "To: ";
  for (size_t i = 0; i < message.recipients.size(); ++i) text += (i ? ", " : "") + message.recipients[i];
  text += "\nDate: " + isoTime(unixSeconds) + "\n\n" + message.body;
  // One writer at a time picks the next free name.
  static std::mutex mutex;
  // The mutex is shared by all outbox objects in the process. Looking for a free name and writing
  // the file must be one step, or two threads could choose the same path.
  std::lock_guard lock(mutex);
  // At 1.5 seconds the stamp is 1500, so the first file is "sms-1500-0.txt" and another in the
  // same millisecond gets "sms-1500-1.txt".
  const auto stamp = std::to_string(static_cast<int64_t>(std::floor(unixSeconds * 1000)));
  for (int n = 0; n < 10'000; ++n) {
    const auto path = folder_ / ("sms-" + stamp + "-" + std::to_string(n) + ".txt");
    if (fileExists(path)) continue;
    if (auto written = writeFileAtomically(path, text); !written) return written.error();
    return path;
  }
  return Error{"SMSOutbox", 2, "no free name for the message", Value()};
}

std::vector<SMSMessage> SMSOutbox::messages() const {
  std::vector<std::filesystem::path> files;
  std::error_code code;
  // With the error code given, a folder that cannot be opened yields no entries instead of an
  // exception, so the result is empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder_, code)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("sms-") && name.ends_with(".txt")) files.push_back(entry.path());
  }
  // Oldest first: by the time in the name, then by the counter.
  const auto key = [](const std::filesystem::path& path) {
    const std::string name = path.stem().string();
    const size_t dash = name.rfind('-');
    const auto read = [](std::string_view digits) {
      int64_t value = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), value);  // 0 for anything else
      return value;
    };
    if (dash == std::string::npos || dash < 4) return std::pair<int64_t, int64_t>(0, 0);
    return std::pair(read(std::string_view(name).substr(4, dash - 4)), read(std::string_view(name).substr(dash + 1)));
  };
  std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  std::vector<SMSMessage> out;
  for (const auto& file : files) {
    const auto bytes = readFile(file);
    if (!bytes) continue;
    const std::string_view text = stringView(*bytes);
    // The first blank line ends the header; later ones belong to the body and are kept.
    const size_t split = text.find("\n\n");
    if (!text.starts_with("To: ") || split == std::string_view::npos) continue;
    SMSMessage message;
    const std::string_view to = text.substr(4, text.find('\n') - 4);
    size_t start = 0;
    while (start <= to.size()) {
      const size_t comma = to.find(", ", start);
      message.recipients.emplace_back(to.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 2;
    }
    message.body = std::string(text.substr(split + 2));
    out.push_back(std::move(message));
  }
  return out;
}

}  // namespace platform
