// render_tiles: draws map tiles of the vector data into PNG files, so that the map can be looked
// at without the engine.
//
//   render_tiles --data ROOT --out DIR [--level L]... [--area X0 Y0 X1 Y1 | --centre X Y --span PIXELS]
//                [--tiles] [--size N] [--scale N] [--mode M] [--no-labels]
//
// ROOT holds "data/v2/mapconfig.dat" and the city files (and optionally "resource/poi_icon", which
// make_poi_icons.py writes for the sample city).
// Without an area the first city's rectangle is drawn. For every level the tool writes
// "area_L.png" (the tiles stitched, with the labels placed on it) and "labels_L.tsv"; with
// --tiles also one "tile_L_COLUMN_ROW.png" per tile, exactly as the map's 16-bit tiles.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/render/label_drawing.hpp"
#include "map/render/map_render.hpp"
#include "map/render/poi_icon_atlas.hpp"
#include "map/render/tile_cover.hpp"
#include "map/render/utf16_text.hpp"
#include "map/view/platform_map_graphics.hpp"
#include "platform/foundation/text.hpp"
#include "tools/render_tiles/png_file.hpp"

namespace {

// The limit for each side of the stitched picture. At 256 pixels a tile, 32 tiles fit exactly; 33
// would need 8448 pixels and are turned down.
constexpr int kMaxMosaicPixels = 8192;

// When both an area and a centre are given, the centre wins. spanPixels serves the centre and also
// a city too large to draw whole.
struct Options {
  std::string dataRoot;
  std::string outDirectory = ".";
  std::vector<int> levels;
  bool hasArea = false;
  MapRect area;
  bool hasCentre = false;
  int32_t centreX = 0, centreY = 0;
  int spanPixels = 1024;
  bool tiles = false;
  bool labels = true;
  int size = 256;
  int scale = 1;
  int mode = 0;
};

int usage() {
  std::fprintf(stderr,
               "usage: render_tiles --data ROOT --out DIR [--level L]... [--area X0 Y0 X1 Y1 | --centre X Y "
               "[--span PIXELS]] [--tiles] [--size N] [--scale N] [--mode M] [--no-labels]\n");
  return 2;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Tells whether `count` values follow the option. An option that lacks them matches no branch
    // and ends in the usage text.
    auto next = [&](int count) { return i + count < argc; };
    if (a == "--data" && next(1)) o.dataRoot = argv[++i];
    else if (a == "--out" && next(1)) o.outDirectory = argv[++i];
    else if (a == "--level" && next(1)) o.levels.push_back(std::atoi(argv[++i]));
    else if (a == "--area" && next(4)) {
      o.hasArea = true;
      o.area = {std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]), std::atoi(argv[i + 4])};
      // Steps over the four values just read; the loop's own increment then reaches the next
      // option.
      i += 4;
    } else if (a == "--centre" && next(2)) {
      o.hasCentre = true;
      o.centreX = std::atoi(argv[i + 1]);
      o.centreY = std::atoi(argv[i + 2]);
      i += 2;
    } else if (a == "--span" && next(1)) o.spanPixels = std::atoi(argv[++i]);
    else if (a == "--tiles") o.tiles = true;
    else if (a == "--no-labels") o.labels = false;
    else if (a == "--size" && next(1)) o.size = std::atoi(argv[++i]);
    else if (a == "--scale" && next(1)) o.scale = std::atoi(argv[++i]);
    else if (a == "--mode" && next(1)) o.mode = std::atoi(argv[++i]);
    else return false;
  }
  if (o.dataRoot.empty() || o.size <= 0 || o.size > 2048 || o.scale < 1 || o.scale > 2) return false;
  // Later paths are joined to the root without a separator, as in "resource/poi_icon" in main.
  if (o.dataRoot.back() != '/') o.dataRoot += '/';
  if (o.levels.empty()) o.levels = {11, 13, 15, 17};
  return true;
}

const char* kindName(uint8_t kind) {
  switch (kind) {
    case LabelRecord::KindRoadName: return "road";
    case LabelRecord::KindRoadSign: return "sign";
    default: return "poi";
  }
}

// Writes one line per label beside the target and renames it at the end, so a failed write leaves
// an earlier file at `path` untouched. The x and y columns are pixels of the mosaic, not map
// coordinates.
bool writeLabels(const std::string& path, const PtrList<LabelRecordRef>& labels, const MosaicProjection& projection) {
  std::ofstream out(path + ".part", std::ios::trunc);
  out << "kind\tx\ty\tpriority\tfont\tside\ticon\tname\n";
  for (const auto& label : labels) {
    CanvasPoint at;
    // projectToMosaic is also the callback given to the renderer and takes its projection by
    // non-const pointer, hence the cast.
    projectToMosaic(const_cast<MosaicProjection*>(&projection), &label->position, &at, 0);
    const std::u16string units(label->name.begin(), label->name.end());
    out << kindName(label->kind) << '\t' << at.x << '\t' << at.y << '\t' << label->priority << '\t'
        << int(label->fontSize) << '\t' << int(label->side) << '\t'
        << (label->kind == LabelRecord::KindPointOfInterest && label->angleOrIcon != LabelRecord::kNoIcon
                ? std::to_string(label->angleOrIcon)
                : "-")
        << '\t' << platform::fromUTF16(units) << '\n';
  }
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // at the end, such as on a full disk.
  out.close();
  if (!out) return false;
  std::error_code error;
  std::filesystem::rename(path + ".part", path, error);
  return !error;
}

}  // namespace

// One renderer serves all levels. A level that is too large or a file that cannot be written is
// counted and the work goes on; the exit status is 0 only when nothing failed. Missing map data,
// or no city when no area was given, ends the run at once.
int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();
  MapRenderer* renderer = nullptr;
  // The renderer is given this object's address at creation, so it has to outlive the renderer's
  // use of it. It is filled in anew for each level before labels are queried.
  MosaicProjection mosaicProjection;
  const int created = MapRenderCreate(o.dataRoot.c_str(), o.size, o.size, &renderer, o.scale, static_cast<float>(o.scale), 1, &projectToMosaic,
                                      &mosaicProjection);
  if (created != 0) {
    std::fprintf(stderr, "render_tiles: cannot read the map data under %s (%d)\n", o.dataRoot.c_str(), created);
    MapRenderDestroy(renderer);
    return 1;
  }
  if (o.mode != 0) MapRenderSetStyleMode(renderer, o.mode);
  std::filesystem::create_directories(o.outDirectory);
  const auto iconAtlas = loadPoiIconAtlas(o.dataRoot + "resource/poi_icon");
  PlatformMapGraphics graphics;
  CLabelDrawer labelDrawer(graphics);
  int failures = 0;
  for (const int level : o.levels) {
    const map_render_config_t& config = *MapRenderConfig(renderer);
    // The shift turns pixels into map units, one doubling per step, and differs by level, so areas
    // given in pixels are worked out inside the loop.
    const int shift = CMapAffine::Shift(config, level + config.levelOffset);
    MapRect area = o.area;
    if (o.hasCentre) {
      // Half the span on each side of the centre: 1024 pixels at a shift of 3 give 512 << 3 = 4096
      // map units each way. The 64-bit type keeps the shift from overflowing before the result is
      // narrowed.
      const int64_t half = int64_t{o.spanPixels / 2} << shift;
      area = {static_cast<int32_t>(o.centreX - half), static_cast<int32_t>(o.centreY - half),
              static_cast<int32_t>(o.centreX + half), static_cast<int32_t>(o.centreY + half)};
    } else if (!o.hasArea) {
      const MapConfig* mapConfig = MapRenderMapConfig(renderer);
      if (!mapConfig || mapConfig->cities.empty()) {
        std::fprintf(stderr, "render_tiles: no city in the map data; give --area or --centre\n");
        MapRenderDestroy(renderer);
        return 1;
      }
      // Only the first city of the configuration is drawn by default, whatever others it lists.
      area = mapConfig->cities.front().rect;
      // A city too large for one picture at this level: its centre, as the span asks.
      const TileRange whole = tilesCovering(renderer, area, level);
      if (whole.columns() * o.size > kMaxMosaicPixels || whole.rows() * o.size > kMaxMosaicPixels) {
        // Added in 64 bits, since the sum of two large 32-bit coordinates can overflow although
        // their mean fits.
        const int64_t cx = (int64_t{area.minX} + area.maxX) / 2, cy = (int64_t{area.minY} + area.maxY) / 2;
        const int64_t half = int64_t{o.spanPixels / 2} << shift;
        area = {static_cast<int32_t>(cx - half), static_cast<int32_t>(cy - half), static_cast<int32_t>(cx + half),
                static_cast<int32_t>(cy + half)};
      }
    }
    // Computed again because the area may just have been cut down to the span around the city's
    // centre.
    const TileRange range = tilesCovering(renderer, area, level);
    // A given area or a long span can still be too large. Only this level is skipped, as a lower
    // one may need fewer tiles.
    if (range.columns() * o.size > kMaxMosaicPixels || range.rows() * o.size > kMaxMosaicPixels) {
      std::fprintf(stderr, "render_tiles: level %d needs %d x %d tiles; choose a smaller area\n", level,
                   range.columns(), range.rows());
      ++failures;
      continue;
    }
    // Each tile is rendered on its own here, and the labels drawn further down go on the mosaic
    // alone.
    if (o.tiles) {
      for (int row = range.firstRow; row <= range.lastRow; ++row) {
        for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
          auto tile = renderTile(renderer, column, row, level);
          const std::string path = o.outDirectory + "/tile_" + std::to_string(level) + "_" + std::to_string(column) +
                                   "_" + std::to_string(row) + ".png";
          if (!writePng(path, canvasToRgba(*tile))) ++failures;
        }
      }
    }
    auto mosaic = renderMosaic(renderer, range);
    // The rectangle of the whole tiles, not the area asked for: the mosaic starts at a tile's
    // edge, and labels projected from the area's own corner would be shifted against the map.
    const MapRect covered = rangeRect(renderer, range);
    MosaicProjection projection{covered, shift};
    PtrList<LabelRecordRef> labels;
    if (o.labels) {
      // Place labels as the engine would for a screen showing the whole mosaic.
      mosaicProjection = projection;
      // The query takes the rectangle twice, in map units and in pixels. The last pixel is
      // inclusive, hence width and height less one.
      MapRenderQueryLabels(renderer, level, 0, covered.minX, covered.minY, covered.maxX, covered.maxY, 0, 0,
                           mosaic->width() - 1, mosaic->height() - 1, &labels);
      for (const auto& label : labels) {
        CanvasPoint at;
        projectToMosaic(&projection, &label->position, &at, 0);
        // Drawn in the order the query returned, so where two labels overlap the later one lies on
        // top.
        labelDrawer.Draw(*mosaic, *label, at, iconAtlas.get(), static_cast<float>(o.scale));
      }
      const std::string tsv = o.outDirectory + "/labels_" + std::to_string(level) + ".tsv";
      if (!writeLabels(tsv, labels, projection)) ++failures;
    }
    const std::string path = o.outDirectory + "/area_" + std::to_string(level) + ".png";
    if (!writePng(path, canvasToRgba(*mosaic))) ++failures;
    std::printf("level %d: %d x %d tiles, %zu labels -> %s\n", level, range.columns(), range.rows(), labels.count(),
                path.c_str());
    // The list belongs to this level and is released through the renderer that filled it, after
    // its count is printed and before the renderer is destroyed. With --no-labels it is still
    // empty here.
    MapRenderFreeLabels(renderer, &labels);
  }
  MapRenderDestroy(renderer);
  return failures == 0 ? 0 : 1;
}
