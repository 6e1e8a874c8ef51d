#pragma once
// Plugs the nearby pages and the discover page into the application: the main screen's nearby
// entry and its discover tab, the search bar's "更多" entry and nearby history, a callout's nearby
// search, the discover page's badge marks, and the nearby categories' configuration channel.
// The launch calls it once, before the main screen is made (tests of the flows call it too).
//
// Main thread only.
void plugNearbyScreens();
// Takes everything plugNearbyScreens plugged in out again (tests).
void unplugNearbyScreens();
