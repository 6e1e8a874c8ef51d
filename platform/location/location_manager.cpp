#include "platform/location/location_manager.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"

namespace platform {
namespace {

// Every manager alive, so a change of source reaches them all.
struct Registry {
  std::mutex mutex;
  std::vector<std::weak_ptr<LocationManager>> managers;
};

Registry& registry() {
  static NeverDestroyed<Registry> instance;
  return *instance;
}

double turnDegrees(double from, double to) {
  const double d = std::fmod(std::abs(to - from), 360.0);
  return d > 180 ? 360 - d : d;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::create() {
  auto manager = std::make_shared<LocationManager>(Passkey{});
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.managers, [](const auto& m) { return m.expired(); });
  r.managers.push_back(manager);
  return manager;
}

LocationManager::~LocationManager() {
  if (source_) source_->stop();
}

LocationAuthorizationStatus LocationManager::authorizationStatus() {
  const std::string setting = Settings::shared().string(kLocationAuthorizationSetting);
  if (setting == "denied") return LocationAuthorizationStatusDenied;
  if (setting == "restricted") return LocationAuthorizationStatusRestricted;
  return LocationAuthorizationStatusAuthorized;
}

bool LocationManager::locationServicesEnabled() { return authorizationStatus() == LocationAuthorizationStatusAuthorized; }

std::string LocationManager::sourceDescription() const { return source_ ? source_->description() : std::string(); }

void LocationManager::startUpdatingLocation() {
  if (!locationServicesEnabled()) return tellDenied();
  updatingLocation_ = true;
  startSourceIfNeeded();
}

void LocationManager::stopUpdatingLocation() {
  updatingLocation_ = false;
  lastDeliveredLocation_.reset();
  stopSourceIfIdle();
}

void LocationManager::startUpdatingHeading() {
  if (!locationServicesEnabled()) return tellDenied();
  updatingHeading_ = true;
  startSourceIfNeeded();
}

void LocationManager::stopUpdatingHeading() {
  updatingHeading_ = false;
  lastDeliveredHeading_.reset();
  stopSourceIfIdle();
}

void LocationManager::tellDenied() {
  std::weak_ptr<LocationManager> weak = weak_from_this();
  RunLoop::current().perform([weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) {
      delegate->locationManagerDidFailWithError(
          *self, Error{std::string(kLocationErrorDomain), LocationErrorDenied,
                       "location services are not allowed for this application", Value()});
    }
  });
}

void LocationManager::startSourceIfNeeded() {
  if (source_) return;
  {
    std::lock_guard lock(loopMutex_);
    loop_ = RunLoop::current();
  }
  source_ = makeLocationSource(currentLocationSourceChoice());
  log(LogLevel::Info, "location", "fixes from " + source_->description());
  std::weak_ptr<LocationManager> weak = weak_from_this();
  LocationSourceSink sink;
  sink.update = [weak](const Location& location, const std::optional<Heading>& heading) {
    if (auto self = weak.lock()) self->sourceUpdated(location, heading);
  };
  sink.failure = [weak](const Error& error) {
    if (auto self = weak.lock()) self->sourceFailed(error);
  };
  source_->start(*loop_, std::move(sink));
}

void LocationManager::stopSourceIfIdle() {
  if (updatingLocation_ || updatingHeading_) return;
  retireSource();
}

// Stops the source and lets go of it on a later pass: this may run inside one of its callbacks.
void LocationManager::retireSource() {
  if (!source_) return;
  source_->stop();
  std::optional<RunLoop> loop;
  {
    std::lock_guard lock(loopMutex_);
    loop = loop_;
  }
  if (loop) loop->perform([retired = std::move(source_)] {});
  source_.reset();
}

void LocationManager::restartSource() {
  if (!source_) return;
  retireSource();
  startSourceIfNeeded();
}

void LocationManager::setSourceOverride(std::optional<LocationSourceChoice> choice) {
  setLocationSourceChoiceForProcess(std::move(choice));
  std::vector<std::shared_ptr<LocationManager>> managers;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& weak : r.managers) {
      if (auto manager = weak.lock()) managers.push_back(std::move(manager));
    }
  }
  for (const auto& manager : managers) {
    std::optional<RunLoop> loop;
    {
      std::lock_guard lock(manager->loopMutex_);
      loop = manager->loop_;
    }
    if (!loop) continue;
    loop->perform([weak = std::weak_ptr<LocationManager>(manager)] {
      if (auto self = weak.lock()) self->restartSource();
    });
  }
}

void LocationManager::sourceUpdated(const Location& location, const std::optional<Heading>& heading) {
  location_ = location;
  if (heading) heading_ = heading;
  if (updatingLocation_) {
    const bool farEnough = !lastDeliveredLocation_ || distanceFilter_ <= 0 ||
                           location.distanceFromLocation(*lastDeliveredLocation_) >= distanceFilter_;
    if (farEnough) {
      const std::optional<Location> previous = lastDeliveredLocation_;
      lastDeliveredLocation_ = location;
      if (auto delegate = this->delegate()) delegate->locationManagerDidUpdateToLocation(*this, location, previous);
    }
  }
  // The delegate may have stopped heading updates in the meantime.
  if (updatingHeading_ && heading) {
    const bool turnedEnough = !lastDeliveredHeading_ || headingFilter_ <= 0 ||
                              turnDegrees(lastDeliveredHeading_->magneticHeading, heading->magneticHeading) >= headingFilter_;
    if (turnedEnough) {
      lastDeliveredHeading_ = heading;
      if (auto delegate = this->delegate()) delegate->locationManagerDidUpdateHeading(*this, *heading);
    }
  }
}

void LocationManager::sourceFailed(const Error& error) {
  if (!updatingLocation_ && !updatingHeading_) return;
  if (auto delegate = this->delegate()) delegate->locationManagerDidFailWithError(*this, error);
}

}  // namespace platform
