#pragma once
// Plugs the application's own pages into the main screen: the settings screen in the me tab
// (the me page that would hold its entry is not in this build), the offline city list from the
// main screen's entry and from the settings screen, and what the settings pages need of the
// shell (the badge chains' marks, the root navigation).
//
// Main thread only; the launch calls it once, before the main screen builds its tabs.
void plugSettingsScreens();
