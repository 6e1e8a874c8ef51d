/*
 * Passes byte counts to one process-wide meter held by weak pointer; counts are dropped when none
 * is set or its owner has released it.
 */
#include "core/data_traffic_meter.hpp"

#include <mutex>

namespace {

std::mutex meterMutex;
std::weak_ptr<DataTrafficMeter> pluggedMeter;

std::shared_ptr<DataTrafficMeter> currentMeter() {
  std::lock_guard lock(meterMutex);
  // The strong pointer keeps the meter alive during the call, which runs after the mutex is
  // released.
  return pluggedMeter.lock();
}

}  // namespace

void setDataTrafficMeter(const std::shared_ptr<DataTrafficMeter>& meter) {
  std::lock_guard lock(meterMutex);
  pluggedMeter = meter;
}

void bookUsedDataTraffic(int32_t bytes) {
  if (auto meter = currentMeter()) meter->addUsedDataTraffic(bytes);
}

void bookSavedDataTraffic(int32_t bytes) {
  if (auto meter = currentMeter()) meter->addSavedDataTraffic(bytes);
}
