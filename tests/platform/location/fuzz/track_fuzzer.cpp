// Any bytes as a GPX, NMEA or fix-lines track: reading never crashes, a refusal says why, and an accepted
// track holds only fixes a replay can use: valid positions, finite values, times that never go back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/location/track.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every reader sees every input, whatever it starts with.
  for (const auto& reading : {platform::readGPXTrack(text), platform::readNMEATrack(text), platform::readFixLinesTrack(text)}) {
    for (const auto& problem : reading.problems) check(problem.line >= 0 && !problem.message.empty());
  }
  auto track = platform::parseTrack(text);
  if (!track.ok()) {
    check(!track.error().description.empty());
    return 0;
  }
  double lastTime = -INFINITY;
  for (const auto& fix : *track) {
    check(platform::isValidCoordinate(fix.coordinate));
    check(std::isfinite(fix.timeSeconds) && fix.timeSeconds >= lastTime);
    check(std::isfinite(fix.courseDegrees) && fix.courseDegrees < 360);
    check(std::isfinite(fix.speedMetersPerSecond) && std::isfinite(fix.horizontalAccuracyMeters));
    lastTime = fix.timeSeconds;
  }
  return 0;
}
