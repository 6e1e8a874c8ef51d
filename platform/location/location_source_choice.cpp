#include "platform/location/location_source_choice.hpp"

#include <mutex>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/location/fixed_location_source.hpp"
#include "platform/location/gpsd_location_source.hpp"
#include "platform/location/track_number.hpp"
#include "platform/location/track_replay_source.hpp"

namespace platform {
namespace {

// The sample city's centre, for when the settings do not say.
constexpr LocationCoordinate kSampleCityCentre{31.86, 117.27};

Error choiceError(std::string description) {
  return Error{std::string(kLocationSourceErrorDomain), 1, std::move(description), Value()};
}

std::string_view choiceTrimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reports a source's failure to start, on the loop, as a source would.
class FailedLocationSource final : public LocationSource {
 public:
  FailedLocationSource(Error error, std::string description)
      : error_(std::move(error)), description_(std::move(description)) {}
  ~FailedLocationSource() override { stop(); }

  void start(RunLoop loop, LocationSourceSink sink) override {
    stop();
    loop_ = loop;
    loop.performAfterDelay(this, 0, [error = error_, failure = std::move(sink.failure)] {
      if (failure) failure(error);
    });
  }
  void stop() override {
    if (loop_) loop_->cancelPerforms(this);
    loop_.reset();
  }
  std::string description() const override { return description_; }

 private:
  Error error_;
  std::string description_;
  std::optional<RunLoop> loop_;
};

struct ProcessChoice {
  std::mutex mutex;
  std::optional<LocationSourceChoice> choice;
};

ProcessChoice& processChoice() {
  static NeverDestroyed<ProcessChoice> instance;
  return *instance;
}

Result<std::shared_ptr<LocationSource>> replaySource(const std::string& path) {
  auto track = readTrackFile(path);
  if (!track.ok()) return track.error();
  const double rate = Settings::shared().real(kLocationReplayRateSetting, 1);
  return std::shared_ptr<LocationSource>(std::make_shared<TrackReplaySource>(std::move(*track), path, rate));
}

std::shared_ptr<GpsdLocationSource> gpsdSource() {
  const std::string host = Settings::shared().string(kLocationGpsdHostSetting, "127.0.0.1");
  int64_t port = Settings::shared().integer(kLocationGpsdPortSetting, GpsdLocationSource::kDefaultPort);
  if (port <= 0 || port > 65535) port = GpsdLocationSource::kDefaultPort;
  return std::make_shared<GpsdLocationSource>(host.empty() ? "127.0.0.1" : host, static_cast<int>(port));
}

}  // namespace

Result<LocationCoordinate> parseCoordinatePair(std::string_view text) {
  text = choiceTrimmed(text);
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return choiceError("\"" + std::string(text) + "\" is not latitude,longitude");
  auto latitude = parseStrictDecimal(choiceTrimmed(text.substr(0, comma)));
  auto longitude = parseStrictDecimal(choiceTrimmed(text.substr(comma + 1)));
  if (!latitude || !longitude) return choiceError("\"" + std::string(text) + "\" is not latitude,longitude");
  const LocationCoordinate coordinate{*latitude, *longitude};
  if (!isValidCoordinate(coordinate)) {
    return choiceError("\"" + std::string(text) + "\" is outside latitude -90…90, longitude -180…180");
  }
  return coordinate;
}

Result<LocationSourceChoice> parseLocationSourceChoice(std::string_view text) {
  text = choiceTrimmed(text);
  LocationSourceChoice choice;
  if (text.empty() || text == "auto") return choice;
  if (text == "gpsd") {
    choice.kind = LocationSourceChoice::Kind::Gpsd;
    return choice;
  }
  // Two numbers are a position, even when out of range: no one means a file named "91,10".
  const size_t comma = text.find(',');
  if (comma != std::string_view::npos && parseStrictDecimal(choiceTrimmed(text.substr(0, comma))) &&
      parseStrictDecimal(choiceTrimmed(text.substr(comma + 1)))) {
    auto coordinate = parseCoordinatePair(text);
    if (!coordinate.ok()) return coordinate.error();
    choice.kind = LocationSourceChoice::Kind::Fixed;
    choice.coordinate = *coordinate;
    return choice;
  }
  choice.kind = LocationSourceChoice::Kind::Track;
  choice.trackPath = std::string(text);
  return choice;
}

LocationSourceChoice currentLocationSourceChoice() {
  {
    auto& process = processChoice();
    std::lock_guard lock(process.mutex);
    if (process.choice) return *process.choice;
  }
  auto choice = parseLocationSourceChoice(Settings::shared().string(kLocationSourceSetting));
  if (!choice.ok()) {
    log(LogLevel::Warning, "location", "setting LocationSource: " + choice.error().description + "; choosing automatically");
    return {};
  }
  return *choice;
}

void setLocationSourceChoiceForProcess(std::optional<LocationSourceChoice> choice) {
  auto& process = processChoice();
  std::lock_guard lock(process.mutex);
  process.choice = std::move(choice);
}

LocationCoordinate fixedPositionFromSettings() {
  const std::string text = Settings::shared().string(kLocationFixedPositionSetting);
  if (text.empty()) return kSampleCityCentre;
  auto coordinate = parseCoordinatePair(text);
  if (!coordinate.ok()) {
    log(LogLevel::Warning, "location", "setting LocationFixedPosition: " + coordinate.error().description);
    return kSampleCityCentre;
  }
  return *coordinate;
}

std::shared_ptr<LocationSource> makeLocationSource(const LocationSourceChoice& choice) {
  using Kind = LocationSourceChoice::Kind;
  switch (choice.kind) {
    case Kind::Gpsd: return gpsdSource();
    case Kind::Track: {
      auto replay = replaySource(choice.trackPath);
      if (replay.ok()) return *replay;
      return std::make_shared<FailedLocationSource>(locationUnknownError(replay.error().description),
                                                    "track " + choice.trackPath);
    }
    case Kind::Fixed: return std::make_shared<FixedLocationSource>(choice.coordinate);
    case Kind::Automatic: break;
  }
  if (auto gpsd = gpsdSource(); gpsd->connect().ok()) return gpsd;
  if (const std::string path = Settings::shared().string(kLocationTrackFileSetting); !path.empty()) {
    auto replay = replaySource(path);
    if (replay.ok()) return *replay;
    log(LogLevel::Warning, "location", replay.error().description);
  }
  return std::make_shared<FixedLocationSource>(fixedPositionFromSettings());
}

}  // namespace platform
