/*
 * Collects the fixes of a track in text_ and writes that whole text out again at intervals. addFix
 * appends first and then decides whether flush is due, so a failed write loses no fix.
 */
#include "route/navigation/navigation_track_file.hpp"

#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/string_format.hpp"

std::unique_ptr<NavigationTrackFile> NavigationTrackFile::open(std::filesystem::path path) {
  if (!platform::writeFileAtomically(path, std::string_view()).ok()) return nullptr;
  return std::unique_ptr<NavigationTrackFile>(new NavigationTrackFile(std::move(path)));
}

NavigationTrackFile::~NavigationTrackFile() { (void)flush(); }

platform::Status NavigationTrackFile::addFix(double longitude, double latitude, double accuracy, double course,
                                             double speed, double timeSince1970) {
  text_ += platform::stringWithFormat("%lf, %lf, %lf, %lf, %lf, %lf\n",
                                      {longitude, latitude, accuracy, course, speed, timeSince1970});
  const double now = platform::Clock::current()->monotonicTime();
  // With a write at 100 s, fixes at 101 to 104 s are only collected and the one at 105 s writes
  // them all.
  if (lastWriteTime_ && now - *lastWriteTime_ < kFlushIntervalSeconds) return {};
  return flush();
}

platform::Status NavigationTrackFile::flush() {
  if (writtenSize_ == text_.size()) return {};
  platform::Status written = platform::writeFileAtomically(path_, text_);
  // Leaving writtenSize_ alone keeps the text counted as unwritten, so a later flush tries again.
  if (!written.ok()) return written;
  writtenSize_ = text_.size();
  lastWriteTime_ = platform::Clock::current()->monotonicTime();
  return {};
}
