#pragma once
// Plugs the company shuttles into the me page's staff section: the chosen line's name, the live
// display's switch, the companies screen once the companies have arrived, leaving the shuttle at
// sign-out and resuming it at a staff sign-in. Call once at launch. Main thread only.
void plugShuttleScreens();
