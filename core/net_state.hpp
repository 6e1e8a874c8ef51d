#pragma once
// Process-wide facts about the network as the application sees it: the count of requests in
// flight, which drives the status bar's network activity indicator, and four flags the
// application delegate records on each network change. Plain functions so that any code may call
// them cheaply.
//
// The count is the platform's network-activity indicator (platform/net), which tile downloads
// and the traffic loop count on too; it announces each change of visibility on the main thread.
//
// Threads: begin/end from any thread (the count changes in one atomic step). The flags are
// written on the main thread and read anywhere.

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
// Whether the indicator shows: some activity is counted.
bool NetStateIsActivityIndicatorVisible();
