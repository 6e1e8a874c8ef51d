#include "core/net_state.hpp"

#include <atomic>

#include "platform/net/network_activity_indicator.hpp"

namespace {

std::atomic<bool> cellular{false};
std::atomic<bool> cellularPermitted{false};
std::atomic<bool> streetViewCellularPermitted{false};
std::atomic<bool> notReachable{false};

// Requests count on the platform's one indicator, together with the downloads that count there
// themselves, so the indicator shows while any of them runs.
platform::NetworkActivityIndicator& activityIndicator() { return platform::NetworkActivityIndicator::shared(); }

}  // namespace

void NetStateBeginActivity() { activityIndicator().beginActivity(); }

void NetStateEndActivity() { activityIndicator().endActivity(); }

void NetStateSetCellular(bool value) { cellular = value; }
bool NetStateIsCellular() { return cellular; }
void NetStateSetCellularPermitted(bool value) { cellularPermitted = value; }
void NetStateSetStreetViewCellularPermitted(bool value) { streetViewCellularPermitted = value; }
bool NetStateIsStreetViewCellularPermitted() { return streetViewCellularPermitted; }
void NetStateSetNotReachable(bool value) { notReachable = value; }
bool NetStateIsNotReachable() { return notReachable; }

int NetStateActivityCount() { return activityIndicator().activityCount(); }

bool NetStateIsActivityIndicatorVisible() { return activityIndicator().isVisible(); }
