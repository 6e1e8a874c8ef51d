/*
 * Draws a square block of map tiles around the middle of the first city in the data and returns it
 * as one RGBA picture. The tiles are drawn into a mosaic first; the labels are then queried for
 * the area covered and drawn on top. One projection object links the two steps: the renderer
 * receives its address at creation, and its contents are filled in once the covered area is known.
 * Failures return nullopt, with a message if the caller passed a string.
 */
#include "app/launcher/demo/demo_map_picture.hpp"

#include <memory>

#include "map/render/label_drawing.hpp"
#include "map/render/map_render.hpp"
#include "map/render/rgba_image.hpp"
#include "map/render/tile_cover.hpp"
#include "map/view/platform_map_graphics.hpp"

namespace {

constexpr int kTileSize = 256;

struct RendererDeleter {
  void operator()(MapRenderer* renderer) const { MapRenderDestroy(renderer); }
};

}  // namespace

std::optional<DemoMapPicture> renderDemoMapPicture(const std::filesystem::path& dataRoot, int level, int tilesAcross,
                                                   std::string* error) {
  std::string root = dataRoot.string();
  if (root.empty() || root.back() != '/') root += '/';
  // Declared before the renderer, so it is destroyed after it; the renderer was given its address.
  MosaicProjection projection;
  MapRenderer* raw = nullptr;
  const int created = MapRenderCreate(root.c_str(), kTileSize, kTileSize, &raw, 1, 1.0f, 1, &projectToMosaic, &projection);
  // Takes ownership before the checks, so the early returns destroy the renderer too.
  std::unique_ptr<MapRenderer, RendererDeleter> renderer(raw);
  const MapConfig* config = MapRenderMapConfig(renderer.get());
  if (created != 0 || !config || config->cities.empty()) {
    if (error) *error = "no map data under " + root + " (" + std::to_string(created) + ")";
    return std::nullopt;
  }
  const map_render_config_t& tiles = *MapRenderConfig(renderer.get());
  const int shift = CMapAffine::Shift(tiles, level + tiles.levelOffset);
  const MapRect& city = config->cities.front().rect;
  // Added in 64 bits, because two large 32-bit coordinates can overflow when summed.
  const int64_t cx = (int64_t{city.minX} + city.maxX) / 2, cy = (int64_t{city.minY} + city.maxY) / 2;
  int column = 0, row = 0;
  tileAt(renderer.get(), static_cast<int32_t>(cx), static_cast<int32_t>(cy), level, column, row);
  // With tilesAcross 3 and centre column 10 the range is 9 to 11; with 4 it is 8 to 11, the extra
  // tile falling on the low side.
  TileRange range{level, column - tilesAcross / 2, row - tilesAcross / 2, column - tilesAcross / 2 + tilesAcross - 1,
                  row - tilesAcross / 2 + tilesAcross - 1};
  auto mosaic = renderMosaic(renderer.get(), range);
  if (!mosaic) {
    if (error) *error = "the tiles could not be drawn";
    return std::nullopt;
  }
  const MapRect covered = rangeRect(renderer.get(), range);
  // Must come before the label query and the drawing loop, which place labels through this
  // projection.
  projection = {covered, shift};
  PtrList<LabelRecordRef> labels;
  MapRenderQueryLabels(renderer.get(), level, 0, covered.minX, covered.minY, covered.maxX, covered.maxY, 0, 0,
                       mosaic->width() - 1, mosaic->height() - 1, &labels);
  PlatformMapGraphics graphics;
  CLabelDrawer drawer(graphics);
  for (const auto& label : labels) {
    CanvasPoint at;
    projectToMosaic(&projection, &label->position, &at, 0);
    drawer.Draw(*mosaic, *label, at, nullptr, 1.0f);
  }
  // The labels are released through the renderer, so this has to happen while it still exists.
  MapRenderFreeLabels(renderer.get(), &labels);
  RgbaImage image = canvasToRgba(*mosaic);
  return DemoMapPicture{image.width, image.height, std::move(image.pixels)};
}
