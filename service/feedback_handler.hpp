#pragma once
// The feedback server: POST "stat" with one feedback record, the UTF-8 line the app composes
// ("VURNMap_Feedback|…", fields separated by "|"). Each accepted record is kept as a file of its
// own in the feedback folder, written whole (never torn by a kill) and never executed or
// interpreted. The store is bounded: a record larger than kMaximumRecordBytes is refused (413);
// a sender keeps at most kMaximumRecordsPerSender records (then 429), and the store at most
// kMaximumRecords (then 507), a bound no single sender reaches alone, so that a client that sends
// without end neither fills the disk nor shuts out the next user. The sender is the device
// identifier the record carries (its seventh field), or the client's address when it carries
// none; its hash ends the record's file name, so the counts survive a restart. An empty body,
// text that is not UTF-8 or a line that is no feedback record is refused (400). A refusal stores
// nothing.
//
// Any thread: records are numbered and written under a mutex.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "service/service_answer.hpp"

class FeedbackStore {
 public:
  static constexpr size_t kMaximumRecordBytes = 8 * 1024;
  static constexpr size_t kMaximumRecords = 1000;
  static constexpr size_t kMaximumRecordsPerSender = 20;
  // A record has its twelve fields, so at least eleven separators.
  static constexpr size_t kMinimumSeparators = 11;

  explicit FeedbackStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  static bool handlesPath(const std::string& path) { return path == "stat"; }
  // `clientAddress` names the sender of a record without a device identifier.
  ServiceAnswer answer(const std::vector<uint8_t>& body, const std::string& clientAddress, int64_t unixMilliseconds);

  const std::filesystem::path& folder() const { return folder_; }
  // The records kept, oldest first.
  std::vector<std::filesystem::path> records() const;

 private:
  struct Counts {
    size_t all = 0;
    size_t sender = 0;
  };
  // The records kept, in all and of the sender whose file-name tag is given.
  Counts countRecords(std::string_view senderTag) const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  uint64_t sequence_ = 0;
};
