#pragma once
// Records fixes to a GPX 1.1 track that the replay source (and any GPX reader) can read back.
// Each fix becomes a <trkpt> with its position, time (UTC, milliseconds), and <ele> when the
// altitude is known; what GPX 1.1 has no element for goes under <extensions> in our namespace:
// <vurn:accuracy> (horizontal, metres), <vurn:course>, <vurn:speed>, and with a heading
// <vurn:heading>, <vurn:trueHeading>, <vurn:headingAccuracy>. Numbers are written in their
// shortest exact decimal form, so a replay gives back the very values recorded.
//
// The file is rewritten whole with writeFileAtomically: after a crash or a full disk it holds the
// last complete write, never a torn one. Writes happen on the first fix, then at most once per
// flush interval of clock time, and on flush() and destruction.
//
// Thread-safety: one thread at a time.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.hpp"
#include "platform/location/location.hpp"

namespace platform {

inline constexpr std::string_view kGPXRecorderNamespace = "urn:vurnmap:location:1";

class GPXTrackRecorder {
 public:
  static constexpr double kDefaultFlushIntervalSeconds = 5;

  explicit GPXTrackRecorder(std::filesystem::path path, std::string trackName = {},
                            double flushIntervalSeconds = kDefaultFlushIntervalSeconds);
  ~GPXTrackRecorder();
  GPXTrackRecorder(const GPXTrackRecorder&) = delete;
  GPXTrackRecorder& operator=(const GPXTrackRecorder&) = delete;

  // Adds a fix; refuses (and records nothing of) one without a valid position or accuracy. The
  // status is that of the write this call made, if it made one.
  Status addLocation(const Location& location, const std::optional<Heading>& heading = std::nullopt);
  // Writes now when anything is unwritten.
  Status flush();

  size_t pointCount() const { return points_.size(); }
  const std::filesystem::path& path() const { return path_; }
  // The document as it stands.
  std::string document() const;

 private:
  std::filesystem::path path_;
  std::string trackName_;
  double flushIntervalSeconds_;
  std::vector<std::string> points_;  // one <trkpt> each
  size_t writtenCount_ = 0;
  std::optional<double> lastWriteTime_;  // monotonic clock time
};

}  // namespace platform
