/*
 * Stores the location, heading and error callbacks of a manager in plain vectors, in order of
 * arrival, so that a test can run the loop first and check afterwards. The three vectors filled by
 * a location update grow together, so one index describes one update. Nothing is locked, so
 * callbacks and checks must not overlap on different threads.
 */
#pragma once
// A location manager delegate that keeps everything it is told, with the thread it was told on.
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/location/location_manager.hpp"

namespace testsupport {

class RecordingLocationDelegate : public platform::LocationManagerDelegate {
 public:
  void locationManagerDidUpdateToLocation(platform::LocationManager&, const platform::Location& newLocation,
                                          const std::optional<platform::Location>& oldLocation) override {
    locations.push_back(newLocation);
    previous.push_back(oldLocation);
    threads.push_back(std::this_thread::get_id());
    // Runs after the vectors are filled, so the hook already finds this update in them.
    if (onLocation) onLocation(newLocation);
  }
  void locationManagerDidUpdateHeading(platform::LocationManager&, const platform::Heading& heading) override {
    headings.push_back(heading);
  }
  void locationManagerDidFailWithError(platform::LocationManager&, const platform::Error& error) override {
    errors.push_back(error);
    if (onError) onError(error);
  }

  std::vector<platform::Location> locations;
  std::vector<std::optional<platform::Location>> previous;
  std::vector<std::thread::id> threads;
  std::vector<platform::Heading> headings;
  std::vector<platform::Error> errors;
  std::function<void(const platform::Location&)> onLocation;
  std::function<void(const platform::Error&)> onError;
};

}  // namespace testsupport
