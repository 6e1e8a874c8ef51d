#pragma once
// Where core's downloaders (the connection pool, the image manager) book the bytes they receive.
// Core owns this seam; the offline-map manager, which keeps the cellular traffic counters, plugs
// itself in when it is created. Traffic only counts on a cellular network, and that flag is set
// through the offline manager, so nothing countable is booked before a meter is plugged in.
//
// Any thread: the meter is swapped and read under a lock, and is called outside it.
#include <cstdint>
#include <memory>

class DataTrafficMeter {
 public:
  virtual ~DataTrafficMeter() = default;
  virtual void addUsedDataTraffic(int32_t bytes) = 0;
  virtual void addSavedDataTraffic(int32_t bytes) = 0;
};

// The meter is not retained: once it goes away, bookings go nowhere. nullptr unplugs it.
void setDataTrafficMeter(const std::shared_ptr<DataTrafficMeter>& meter);

// Books with the plugged-in meter, if any.
void bookUsedDataTraffic(int32_t bytes);
void bookSavedDataTraffic(int32_t bytes);
