#pragma once
// The names of the bus-line manager's notifications, which the place search observes as well:
// the search results changed (after every search answer and failure, and after clearing; no
// object), and the selected line changed (no object, or {"sourceType": "new" | "reverse"} for an
// accepted detail). Any thread may read them.
#include <string_view>

inline constexpr std::string_view GVBusLineSearchResultsChangeNotification = "GVBusLineSearchResultsChangeNotification";
inline constexpr std::string_view GVSelectedBusLineInfoUpdateNotification = "GVSelectedBusLineInfoUpdateNotification";
