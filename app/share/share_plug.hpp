#pragma once
// Plugs sharing into the application: the microblog manager as the login manager's microblog
// session (before the login manager is first made), and the share picker behind the place cards'
// share buttons, the car route's share button and the street-view and topic pages; and the
// cellular check behind the microblog composers' send time-out.
//
// Main thread only; the launch calls it once, before plugAccountScreens.
void plugSharing();
