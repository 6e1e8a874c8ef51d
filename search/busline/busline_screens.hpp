#pragma once
// Plugs the bus-line manager and screens into the place search: the lines of a search answer's
// result list (a tapped line asks for its detail, "more lines" opens the line list), a stop
// card's line query, the search bar's question whether a line with stations is selected, and the
// bus-line detail of a search answer. Call once at launch. Main thread only.
void plugBusLineScreens();
