#pragma once
// A data traffic meter that adds up what core's downloaders book; plugged in for one test.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/data_traffic_meter.hpp"

namespace core_test {

class RecordingTrafficMeter final : public DataTrafficMeter {
 public:
  void addUsedDataTraffic(int32_t bytes) override { used += bytes; }
  void addSavedDataTraffic(int32_t bytes) override { saved += bytes; }
  std::atomic<int64_t> used{0};
  std::atomic<int64_t> saved{0};
};

// Plugs a fresh meter in for as long as it lives.
class PluggedTrafficMeter {
 public:
  PluggedTrafficMeter() { setDataTrafficMeter(meter_); }
  ~PluggedTrafficMeter() { setDataTrafficMeter(nullptr); }
  PluggedTrafficMeter(const PluggedTrafficMeter&) = delete;
  PluggedTrafficMeter& operator=(const PluggedTrafficMeter&) = delete;
  RecordingTrafficMeter* operator->() const { return meter_.get(); }

 private:
  std::shared_ptr<RecordingTrafficMeter> meter_ = std::make_shared<RecordingTrafficMeter>();
};

}  // namespace core_test
