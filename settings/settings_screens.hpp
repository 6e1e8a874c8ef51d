#pragma once
// Plugs the application's own pages into the main screen: the settings screen in the me tab
// (the me page that would hold its entry is not in this build), and the offline city list from
// the main screen's entry and from the settings screen.
//
// Main thread only; the launch calls it once, before the main screen builds its tabs.
void plugSettingsScreens();
