#pragma once
// Plugs taxi ordering into the application: the taxi screens into the main map screen (the
// my-location marker's voice order and start name) and the discover page's "打车" row, which
// brings the map tab forward in taxi mode; and the taxi forms into the taxi screen's pages. The launch calls it once, before the main screen is
// made (tests of the flow call it too).
//
// Main thread only.
void plugTaxiOrdering();
// Takes out again what plugTaxiOrdering plugged into the discover page (tests).
void unplugTaxiOrdering();
