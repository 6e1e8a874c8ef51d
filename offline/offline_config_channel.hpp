#pragma once
// How the offline manager asks for the offline city-data update information ("city_data_ver")
// and unwraps the answer: the usage statistics' configuration channel turns the connection item
// into its configuration-check request and leaves the item's payload (deflated) and version in
// the item. `OfflineDirectConfigChannel` is the channel of the local map service: a GET of
// "city_data_ver?ver=N" whose answer is the version on a line of its own, then the payload.
//
// Main thread only.
#include <memory>

#include "core/gv_connection_item.hpp"

class OfflineConfigChannel {
 public:
  virtual ~OfflineConfigChannel() = default;
  // Fills in the request of the item (URL, body) for the given held version.
  virtual void getConfigData(GVConnectionItem& item, int32_t heldVersion) = 0;
  // Leaves the payload as the item's response data and its version in iVersion; false when the
  // answer holds none.
  virtual bool parseConfigData(GVConnectionItem& item) = 0;
};

class OfflineDirectConfigChannel final : public OfflineConfigChannel {
 public:
  void getConfigData(GVConnectionItem& item, int32_t heldVersion) override;
  bool parseConfigData(GVConnectionItem& item) override;
};
