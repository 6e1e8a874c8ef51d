#pragma once
// Process-wide facts about the network as the application sees it: the count of requests in
// flight, which drives the status bar's network activity indicator, and four flags the
// application delegate records on each network change. Plain functions so that any code may call
// them cheaply.
//
// Threads: begin/end from any thread (the count changes in one atomic step); the indicator is
// shown and hidden on the main thread. The flags are written on the main thread and read anywhere.
#include <functional>

void NetStateBeginActivity();
void NetStateEndActivity();

void NetStateSetCellular(bool cellular);
bool NetStateIsCellular();
// Downloads over cellular allowed by the user; recorded, read by nobody.
void NetStateSetCellularPermitted(bool permitted);
void NetStateSetStreetViewCellularPermitted(bool permitted);
bool NetStateIsStreetViewCellularPermitted();
void NetStateSetNotReachable(bool notReachable);
bool NetStateIsNotReachable();

// The requests in flight that asked for the indicator.
int NetStateActivityCount();
// Whether the indicator is shown (as last set on the main thread).
bool NetStateIsActivityIndicatorVisible();
// Who draws the status bar registers here; called on the main thread with the new visibility
// whenever it changes. An empty function unregisters.
void NetStateSetActivityIndicatorHandler(std::function<void(bool visible)> handler);
