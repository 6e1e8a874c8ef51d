#pragma once
// NavigationTrackFile: the GPS track of one navigation, a text file of one fix a line:
// "lon, lat, accuracy, course, speed, time\n" (each "%lf", time in seconds since 1970), as the
// location replay reads it back.
//
// The file is rewritten whole with writeFileAtomically, so after a kill or a full disk it holds
// the last complete write, never a torn line: on opening (empty, like a truncating open), on the
// first fix, then at most once per flush interval of clock time, and on flush() and destruction.
// Main thread only (the navigation manager's).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.hpp"

class NavigationTrackFile {
 public:
  static constexpr double kFlushIntervalSeconds = 5;

  // Nothing when the file cannot be made; then no track is kept.
  static std::unique_ptr<NavigationTrackFile> open(std::filesystem::path path);
  ~NavigationTrackFile();
  NavigationTrackFile(const NavigationTrackFile&) = delete;
  NavigationTrackFile& operator=(const NavigationTrackFile&) = delete;

  platform::Status addFix(double longitude, double latitude, double accuracy, double course, double speed,
                          double timeSince1970);
  // Writes now when anything is unwritten.
  platform::Status flush();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit NavigationTrackFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  std::string text_;
  size_t writtenSize_ = 0;
  std::optional<double> lastWriteTime_;  // monotonic clock time
};
