#pragma once
// Records the canvas calls of one tile render: sets the renderer's tile, draws it into canvas with
// the recording attached, and detaches it. The recording is cleared first. Same rules as the
// renderer (one thread at a time).
#include "map/render/canvas_recording.hpp"
#include "map/render/map_render.hpp"

void recordTileCalls(MapRenderer* renderer, RasterCanvas& canvas, int column, int row, int level,
                     CanvasRecording& recording);
