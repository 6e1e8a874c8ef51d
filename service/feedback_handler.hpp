#pragma once
// The feedback server: POST "stat" with one feedback record, the UTF-8 line the app composes
// ("VURNMap_Feedback|…", fields separated by "|"). Each accepted record is kept as a file of its
// own in the feedback folder, written whole (never torn by a kill) and never executed or
// interpreted. The store is bounded: a record larger than kMaximumRecordBytes is refused (413),
// and once kMaximumRecords are kept every further one is refused (507), so that a client that
// sends without end cannot fill the disk; an empty body, text that is not UTF-8 or a line that is
// no feedback record is refused (400). A refusal stores nothing.
//
// Any thread: records are numbered and written under a mutex.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "service/service_answer.hpp"

class FeedbackStore {
 public:
  static constexpr size_t kMaximumRecordBytes = 8 * 1024;
  static constexpr size_t kMaximumRecords = 1000;
  // A record has its twelve fields, so at least eleven separators.
  static constexpr size_t kMinimumSeparators = 11;

  explicit FeedbackStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  static bool handlesPath(const std::string& path) { return path == "stat"; }
  ServiceAnswer answer(const std::vector<uint8_t>& body, int64_t unixMilliseconds);

  const std::filesystem::path& folder() const { return folder_; }
  // The records kept, oldest first.
  std::vector<std::filesystem::path> records() const;

 private:
  size_t countRecords() const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  uint64_t sequence_ = 0;
};
