#pragma once
// What the route results ask of the main map screen's mode: whether it navigates (UI mode 4).
// The main screen plugs its answer in once; without one nothing navigates. Main thread only.
#include <functional>

void setMainScreenNavigationQuery(std::function<bool()> query);
bool isMainScreenNavigating();
