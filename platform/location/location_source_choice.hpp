#pragma once
// Which source the location managers use, as the front ends and settings name it:
//
//   "gpsd"          the GPS daemon at the settings LocationGpsdHost and LocationGpsdPort
//   "31.86,117.27"  a fixed position, latitude then longitude in degrees
//   FILE            a GPX or NMEA track to replay, at the rate of the setting LocationReplayRate
//   "" or "auto"    the first that is available: gpsd when a daemon answers, then the track of the
//                   setting LocationTrackFile when it reads, then the fixed position of the
//                   setting LocationFixedPosition (by default the sample city's centre)
//
// The choice is the setting LocationSource unless a front end set one for the process.
// Any thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/error.hpp"
#include "platform/location/location_source.hpp"

namespace platform {

inline constexpr std::string_view kLocationSourceSetting = "LocationSource";
inline constexpr std::string_view kLocationGpsdHostSetting = "LocationGpsdHost";
inline constexpr std::string_view kLocationGpsdPortSetting = "LocationGpsdPort";
inline constexpr std::string_view kLocationTrackFileSetting = "LocationTrackFile";
inline constexpr std::string_view kLocationReplayRateSetting = "LocationReplayRate";
inline constexpr std::string_view kLocationFixedPositionSetting = "LocationFixedPosition";
// "denied" or "restricted" take location services away, as a user who said no would.
inline constexpr std::string_view kLocationAuthorizationSetting = "LocationAuthorization";

inline constexpr std::string_view kLocationSourceErrorDomain = "LocationSource";

struct LocationSourceChoice {
  enum class Kind { Automatic, Gpsd, Track, Fixed };
  Kind kind = Kind::Automatic;
  std::string trackPath;
  LocationCoordinate coordinate;

  bool operator==(const LocationSourceChoice&) const = default;
};

// "lat,lon" with both in range; an error otherwise.
Result<LocationCoordinate> parseCoordinatePair(std::string_view text);
// Reads the forms above. A text that is neither "gpsd", "auto" nor two numbers is a file name;
// two numbers out of range are an error, not a file.
Result<LocationSourceChoice> parseLocationSourceChoice(std::string_view text);

// The choice in force: the process's, else the setting's (an unreadable setting is logged and
// read as automatic).
LocationSourceChoice currentLocationSourceChoice();
// Sets the process's choice (nullopt: back to the setting). Location managers pick it up through
// LocationManager::setSourceOverride, which calls this.
void setLocationSourceChoiceForProcess(std::optional<LocationSourceChoice> choice);

// A new source for a choice. A track that cannot be read becomes a source that reports why when
// started; the automatic choice connects to gpsd and reads the track now to decide.
std::shared_ptr<LocationSource> makeLocationSource(const LocationSourceChoice& choice);

// The fixed position of the settings (the sample city's centre when unset or unreadable).
LocationCoordinate fixedPositionFromSettings();

}  // namespace platform
