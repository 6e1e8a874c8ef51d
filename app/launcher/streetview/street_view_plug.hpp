#pragma once
// Plugs street view into the application: the street-view screen as the main screen's starter (a
// place record, a marker's place annotation or a recommended spot) and as the opener of shared
// street-view links; the recommendations as the main screen's street-view entry and the discover
// page's row; the recommendation configuration on the statistics' configuration channel, with
// the badge of new recommendations. The screens borrow the map's drawing context and give it
// back through the application delegate. Main thread only.
#include <memory>

class RIZarAppDelegate;

void plugStreetView(std::weak_ptr<RIZarAppDelegate> delegate);
// Takes every hook out again (tests that plugged street view into a delegate that goes).
void unplugStreetView();
