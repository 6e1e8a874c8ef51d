#pragma once
// The map view's seam to car navigation, which lives above the map: every fix the view shows goes
// through the filter the navigation plugs in, which may replace the position and course by the
// ones matched to the route (the marker then sits on the road). While navigation simulates its
// own fixes, the device's fixes are dropped. Main thread only.
#include "platform/location/location.hpp"

class GVNavigationLocationFilter {
 public:
  virtual ~GVNavigationLocationFilter() = default;
  // One fix, with its position in the map's datum; answers whether navigation runs.
  virtual bool writeLocation(const platform::Location& location, double* longitude, double* latitude,
                             double* course) = 0;
  // True while the navigation feeds the view simulated fixes instead of the device's.
  virtual bool isSimulating() const = 0;
};
