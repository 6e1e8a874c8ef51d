#pragma once
// Plugs the account and the favourites into the application: the me page in the me tab (with
// the favourites, offline maps and settings behind its rows), the favourites from the main
// screen's collect button, the stars on the map, the place cards' favourite button, the route
// screens' favourites picker and the search bar's favourite suggestions; the login manager's
// version, query parameters and device id; the favourites loaded from the user folder, their
// sync carried by the login manager.
//
// Main thread only; the launch calls it once, after plugSettingsScreens and before the main
// screen builds its tabs.
void plugAccountScreens();
