/*
 * Brackets one tile render with a recording pointer on the canvas, cleared afterwards so later
 * draws leave the recording alone.
 */
#include "tools/canvas_replay/tile_recording.hpp"

void recordTileCalls(MapRenderer* renderer, RasterCanvas& canvas, int column, int row, int level,
                     CanvasRecording& recording) {
  recording.clear();
  canvas.setRecording(&recording);
  MapRenderSetTile(renderer, column, row, level);
  MapRenderDrawTile(renderer, &canvas, nullptr);
  canvas.setRecording(nullptr);
}
