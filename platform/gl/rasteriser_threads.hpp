#pragma once
// How many threads Mesa's software rasteriser (llvmpipe) rasterises with. By default it starts
// one a core the process may use, and the thread that draws the frames then shares those cores
// with them: on two busy cores the next frame's work waits behind the last one's rasterising.
// Leaving one core to the drawing thread keeps its frames short. A count the user set in
// LP_NUM_THREADS is kept.
#include <optional>

namespace platform {

// The count to set for `usableCores` cores, or nothing when the user set one (`userValue`, the
// variable's value, null when unset).
std::optional<int> rasteriserThreadsFor(const char* userValue, int usableCores);

// Sets LP_NUM_THREADS from the cores of the process's affinity unless the user set it. The
// program's start calls it before the GL driver loads and before any other thread runs.
void fitRasteriserThreadsToCores();

}  // namespace platform
