#pragma once
// The crash reports the analytics SDK uploads (command 206): each report of an upload is kept
// as a file of its own in the crash folder ("crash-<ms>-<n>.report", its tagged record bytes as
// they came), written whole. The store is bounded: past kMaximumReports the oldest files go, so
// that the newest crashes are kept and a client can never fill the disk; a body that does not
// read as a list of reports is refused and stores nothing.
//
// Any thread: reports are numbered and written under a mutex.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"

class CrashReportStore {
 public:
  static constexpr size_t kMaximumReports = 200;
  static constexpr const char* kFilePrefix = "crash-";
  static constexpr const char* kFileSuffix = ".report";

  explicit CrashReportStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Stores every report of an upload body; the reason when the body is refused or cannot be kept.
  std::optional<std::string> store(platform::ByteView body, int64_t unixMilliseconds);
  // The reports kept, oldest first.
  std::vector<std::filesystem::path> reports() const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  uint64_t sequence_ = 0;
};
