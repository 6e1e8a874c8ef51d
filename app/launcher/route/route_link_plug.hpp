#pragma once
// Plugs the route search screen in as the opener of route links: the link's mode becomes the
// stored route mode ("CalculateRouteMode"), its ends the screen's start and destination (a named
// map point, or the user's position), and the screen is pushed on the main screen's navigation,
// where it starts the search as it appears. Main thread only.

void plugRouteLinks();
// Takes the opener out again (tests that plugged it into a delegate that goes).
void unplugRouteLinks();
