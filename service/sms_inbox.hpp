#pragma once
// Where the local servers' text messages land: no SMS leaves this machine, so each message goes
// to the inbox file of its phone number, "<folder>/<number>.txt", which holds that phone's
// newest messages (the last line the newest), at most kMaximumMessages, each line
// "<time> <text>". A user of the window build reads a verification code there; the session tests
// read it the same way. Files are replaced atomically; a number that is not 1 to 20 digits with
// an optional leading '+' names no file and the message is refused.
//
// Any thread: deliveries are serialised by a mutex.
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SmsInbox {
 public:
  static constexpr size_t kMaximumMessages = 20;
  static constexpr size_t kMaximumPhones = 10000;  // inbox files in the folder

  explicit SmsInbox(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // False when the number is not one or the file cannot be written.
  bool deliver(const std::string& phone, const std::string& text, double unixSeconds);
  // The phone's messages, oldest first (the texts without their times).
  std::vector<std::string> messages(const std::string& phone) const;
  std::optional<std::filesystem::path> inboxFile(const std::string& phone) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
};
