#pragma once
// What a script's waits and expectations ask of the screen. Whether a text shows on the screen,
// settled: a label, text field or text view holding it lies wholly inside a visible window, and
// neither it nor anything above it is hidden, transparent or still animating.
// Main thread only.
#include <string>
#include <string_view>

namespace platform {

bool screenShowsText(std::string_view text);
// Why the text does not show, for a wait that ran out: each view holding it and what keeps it from
// counting (hidden, transparent or animating, itself or above it; outside the window), or that no
// view holds it. Where it shows, the same list says so: an expectation that it shows not reads it.
std::string whyTextDoesNotShow(std::string_view text);
// Whether nothing visible on the screen moves or spins: no view animation runs and no activity
// indicator turns (a page still measuring or loading shows one).
bool screenIsSettled();

}  // namespace platform
