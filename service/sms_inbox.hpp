#pragma once
// Where the local servers' text messages land: no SMS leaves this machine, so each message goes
// to the inbox file of its phone number, "<folder>/<number>.txt", which holds that phone's
// newest messages (the last line the newest), at most kMaximumMessages, each line
// "<time> <text>". A user of the window build reads a verification code there; the session tests
// read it the same way. Files are replaced atomically; a number that is not 1 to 20 digits with
// an optional leading '+' names no file and the message is refused. The folder keeps at most
// `maximumPhones` inbox files: a message to a new number when it is full removes the file that
// was written to longest ago (files from an earlier run ranked by their times), so a flood of
// numbers never keeps a real user's code out.
//
// Any thread: deliveries are serialised by a mutex.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SmsInbox {
 public:
  static constexpr size_t kMaximumMessages = 20;
  static constexpr size_t kMaximumPhones = 10000;  // inbox files in the folder

  explicit SmsInbox(std::filesystem::path folder, size_t maximumPhones = kMaximumPhones)
      : folder_(std::move(folder)), maximumPhones_(maximumPhones) {}

  // False when the number is not one or the file cannot be written.
  bool deliver(const std::string& phone, const std::string& text, double unixSeconds);
  // The phone's messages, oldest first (the texts without their times).
  std::vector<std::string> messages(const std::string& phone) const;
  std::optional<std::filesystem::path> inboxFile(const std::string& phone) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  // Reads the folder's inbox files into `lastWritten_` once.
  void index();
  // Removes the file written to longest ago.
  void dropOldest();

  std::filesystem::path folder_;
  size_t maximumPhones_;
  mutable std::mutex mutex_;
  bool indexed_ = false;
  uint64_t writes_ = 0;
  std::map<std::string, uint64_t> lastWritten_;  // inbox file name → the number of its latest write
};
