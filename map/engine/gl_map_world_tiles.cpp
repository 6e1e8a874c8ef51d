// Visible tiles and 3-D buildings: the tile request of the view, the tiles drawn with coarser or
// finer textures where their own is missing, and the buildings extruded as they grow in.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "map/engine/frustum.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/render/map_config.hpp"
#include "platform/gl/gles.hpp"

namespace {

// A multiple of 3, so a flush at the limit never splits a triangle.
constexpr int kBatchVertices = 1500;

struct TileRange {
  int32_t x0, y0, x1, y1;
  int32_t columns() const { return x1 - x0 + 1; }
  int32_t rows() const { return y1 - y0 + 1; }
};

TileRange rangeOf(const GLMapVisibleRect& rect, int32_t level, int32_t tileSize) {
  // Map coordinates are pixels of level 20, so the shift brings them to this level, which must not
  // exceed 20. At level 18 with 256-pixel tiles, 1000000 becomes 250000 and falls in tile 976. The
  // clamp keeps points beyond the world's edge on its outermost tiles.
  const int shift = 20 - level;
  const int32_t last = (1 << level) - 1;
  const auto tile = [&](int32_t v) { return std::clamp((v >> shift) / tileSize, 0, last); };
  return {tile(rect.minX), tile(rect.minY), tile(rect.maxX), tile(rect.maxY)};
}

// The quad of a tile in frame units around the centre (y up), z 0, as float triples.
void tileQuad(int32_t x, int32_t y, int32_t level, int32_t tileSize, _ZGMapPoint centre, float out[12]) {
  const double units = std::ldexp(1.0, 20 - level);
  // With the view centre at x 1000000 on level 18, tile 976 has its left edge at 249856 − 250000 =
  // −144 and its right at 112. The difference is taken in double: at level 20 positions approach
  // 2^28, where a float steps by 16.
  const double left = x * static_cast<double>(tileSize) - centre.x / units;
  const double top = centre.y / units - y * static_cast<double>(tileSize);
  const double right = left + tileSize, bottom = top - tileSize;
  const float q[12] = {static_cast<float>(left),  static_cast<float>(top),    0, static_cast<float>(left),
                       static_cast<float>(bottom), 0, static_cast<float>(right), static_cast<float>(bottom),
                       0, static_cast<float>(right), static_cast<float>(top), 0};
  std::copy(std::begin(q), std::end(q), out);
}

void drawQuad(const float quad[12], float s0, float t0, float s1, float t1) {
  const float texCoords[8] = {s0, t0, s0, t1, s1, t1, s1, t0};
  glVertexPointer(3, GL_FLOAT, 0, quad);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

// Gathers triangles of one colour into few draw calls. Set the colour before the first vertex, as
// it applies to whatever is pending at the flush, and flush at the end: leftovers are not drawn on
// destruction.
class VertexBatch {
 public:
  void colour(float r, float g, float b, float a) { rgba_ = {r, g, b, a}; }
  void add(float x, float y, float z) {
    vertices_.insert(vertices_.end(), {x, y, z});
    if (vertices_.size() >= 3 * kBatchVertices) flush();
  }
  void flush() {
    if (vertices_.empty()) return;
    glColor4f(rgba_[0], rgba_[1], rgba_[2], rgba_[3]);
    glVertexPointer(3, GL_FLOAT, 0, vertices_.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size() / 3));
    vertices_.clear();
  }

 private:
  std::vector<float> vertices_;
  std::array<float, 4> rgba_{1, 1, 1, 1};
};

}  // namespace

void GLMapWorld::buildTileRequest(GLMapTileRequest& request, const GLMapVisibleRect& rect) {
  request.mode = mapMode_;
  request.level = level();
  request.count = 0;
  const TileRange range = rangeOf(rect, level(), settings_.tileSize);
  const std::array<float, 16> matrix = frameMatrix();
  float planes[6][4];
  FrustumExtractPlanes(matrix.data(), planes);
  for (int32_t y = range.y0; y <= range.y1; ++y) {
    for (int32_t x = range.x0; x <= range.x1; ++x) {
      float quad[12];
      tileQuad(x, y, level(), settings_.tileSize, center(), quad);
      // The visible rectangle also covers corners outside a turned or tilted view, so each tile is
      // tested against the frustum. A refused append ends the search with what has been gathered
      // so far.
      if (FrustumTestPoints(planes, quad, 12) && !request.append(x, y)) return;
    }
  }
}

bool GLMapWorld::requestVisibleTiles() {
  // False does not always mean that tiles are on their way: for a view without a size nothing is
  // requested.
  if (!viewIsSet()) return false;
  GLMapTileRequest request;
  buildTileRequest(request, geometry_.visibleRect());
  if (tiles_->allTilesReady(request)) return true;
  tiles_->appendRequest(request);
  return false;
}

// One pass over the visible range; `outside` marks tiles outside the frustum (first pass) or
// skips them (second pass). True when any tile had no texture at all.
bool GLMapWorld::drawTilePass(const GLMapTileRequest& request, std::vector<uint8_t>* outside, bool second) {
  (void)request;
  // This must give the same range drawTiles sized `outside` for, since marks are indexed by row
  // and column from its first tile; the geometry must not change between the passes.
  const GLMapVisibleRect rect = geometry_.visibleRect();
  const TileRange range = rangeOf(rect, level(), settings_.tileSize);
  const std::array<float, 16> matrix = frameMatrix();
  float planes[6][4];
  FrustumExtractPlanes(matrix.data(), planes);
  const int32_t mode = mapMode_, L = level();
  bool hole = false;
  for (int32_t y = range.y0; y <= range.y1; ++y) {
    for (int32_t x = range.x0; x <= range.x1; ++x) {
      uint8_t& marked = (*outside)[static_cast<size_t>((y - range.y0) * range.columns() + (x - range.x0))];
      if (second && marked) continue;
      float quad[12];
      tileQuad(x, y, L, settings_.tileSize, center(), quad);
      uint32_t texture = tiles_->textureForTile(GLMapTileManager::tileKey(mode, L, x, y));
      float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
      // Climbs towards level 0 until a coarser tile has a texture, then takes the part that lies
      // under this tile. For x 5, y 6 and k 2 that is tile 1, 1, with s from 0.25 to 0.5 and t
      // from 0.5 to 0.75.
      for (int k = 1; !texture && k <= L; ++k) {
        texture = tiles_->textureForTile(GLMapTileManager::tileKey(mode, L - k, x >> k, y >> k));
        if (texture) {
          const float n = static_cast<float>(1 << k);
          s0 = static_cast<float>(x & ((1 << k) - 1)) / n, t0 = static_cast<float>(y & ((1 << k) - 1)) / n;
          s1 = s0 + 1.0f / n, t1 = t0 + 1.0f / n;
        }
      }
      if (texture) {
        if (!FrustumTestPoints(planes, quad, 12)) {
          marked = 1;
          continue;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        drawQuad(quad, s0, t0, s1, t1);
        if (!second) ++tilesDrawn_;
        continue;
      }
      hole = true;
      if (L >= 20) continue;
      // Finer textures, a quarter of the quad each.
      for (int q = 0; q < 4; ++q) {
        // Bit 0 of q picks the right half and bit 1 the lower: q 3 of tile 5, 6 is tile 11, 13.
        const int32_t fx = 2 * x + (q & 1), fy = 2 * y + (q >> 1);
        const uint32_t finer = tiles_->textureForTile(GLMapTileManager::tileKey(mode, L + 1, fx, fy));
        if (!finer) continue;
        const float midX = (quad[0] + quad[6]) / 2, midY = (quad[1] + quad[4]) / 2;
        const float left = (q & 1) ? midX : quad[0], right = (q & 1) ? quad[6] : midX;
        const float top = (q >> 1) ? midY : quad[1], bottom = (q >> 1) ? quad[4] : midY;
        const float sub[12] = {left, top, 0, left, bottom, 0, right, bottom, 0, right, top, 0};
        glBindTexture(GL_TEXTURE_2D, finer);
        drawQuad(sub, 0, 0, 1, 1);
        if (!second) ++tilesDrawn_;
      }
    }
  }
  return hole;
}

void GLMapWorld::drawTiles(const GLMapVisibleRect& rect, bool stencil, bool* growing) {
  GLMapTileRequest request;
  buildTileRequest(request, rect);
  tiles_->appendRequest(request);
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glBlendFunc(GL_ONE, GL_ZERO);
  const TileRange range = rangeOf(rect, level(), settings_.tileSize);
  tilesDrawn_ = 0;
  std::vector<uint8_t> outside(static_cast<size_t>(range.columns()) * static_cast<size_t>(range.rows()), 0);
  drawTilePass(request, &outside, false);
  glColor4f(1, 1, 1, 1);
  // A roof colour with alpha 0 switches the buildings off, walls included.
  const uint32_t roof = tiles_->styleColour(253);
  if (level() > 15 && mapMode_ != 2 && (roof >> 24) != 0) {
    // The second pass lays the tiles at half alpha over the buildings. Elsewhere it would blend
    // each tile over itself, changing nothing, yet cost the rasteriser a second full screen: with
    // a stencil, the buildings mark their pixels and the pass touches those alone.
    if (stencil) {
      // Relies on drawFrame having cleared the stencil to 0; each building pixel that passes the
      // depth test becomes 1.
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_ALWAYS, 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    drawBuildings(rect, growing);
    if (stencil) {
      glStencilFunc(GL_EQUAL, 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // drawBuildings leaves the depth test at GL_LEQUAL and texturing off. The flat tiles have to
    // cover the raised buildings, so depth must not reject them.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 0.5f);
    drawTilePass(request, &outside, true);
    glColor4f(1, 1, 1, 1);
    // Left on, the test would confine the routes and labels to the buildings.
    if (stencil) glDisable(GL_STENCIL_TEST);
  }
}

void GLMapWorld::drawBuildings(const GLMapVisibleRect& rect, bool* growing) {
  PtrList<BuildingOutlineRef> list;
  const int32_t queryLevel = std::min(level(), 18);
  tiles_->queryBuildings(queryLevel, MapRect{rect.minX, rect.minY, rect.maxX, rect.maxY}, list);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_TEXTURE_2D);
  // The batches supply no texture coordinates; with the array left on, GL would read through the
  // pointer of an earlier quad, whose array is gone.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Footprints come wound either way, so a wall's facing says nothing about whether it can be
  // seen: the depth test hides the far walls, and culling would take the near ones instead.
  glDisable(GL_CULL_FACE);
  float wall[4], roof[4];
  const auto unpack = [](uint32_t abgr, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((abgr >> (8 * i)) & 0xff) / 255.0f;
  };
  unpack(tiles_->styleColour(252), wall);
  unpack(tiles_->styleColour(253), roof);
  VertexBatch odd, even, closing, roofs;
  odd.colour(wall[0], wall[1], wall[2], wall[3]);
  even.colour(0.9f * wall[0], 0.9f * wall[1], 0.9f * wall[2], wall[3]);
  closing.colour(0.81f * wall[0], 0.81f * wall[1], 0.81f * wall[2], wall[3]);
  roofs.colour(roof[0], roof[1], roof[2], roof[3]);
  const double units = std::ldexp(1.0, 20 - level());
  const _ZGMapPoint c = center();
  const int count = std::min<int>(static_cast<int>(list.count()), GLMapBuildingGrowth::kMaxBuildings);
  std::vector<float> frame;
  for (int b = 0; b < count; ++b) {
    const BuildingOutline& building = *list[static_cast<size_t>(b)];
    // grow adds an entry at each call, so it is called once per outline. While one is short of
    // full height, drawFrame keeps asking for another frame.
    const float growth = buildings_.grow(building.buildingId);
    if (growth < 1.0f) *growing = true;
    const float h = GLMapBuildingGrowth::frameHeight(growth, building.height, settings_.tileSize, level());
    const size_t n = building.points.size();
    if (n < 2) continue;
    frame.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
      frame[2 * i] = static_cast<float>((building.points[i].x - static_cast<double>(c.x)) / units);
      frame[2 * i + 1] = static_cast<float>((static_cast<double>(c.y) - building.points[i].y) / units);
    }
    const auto wallOf = [&](VertexBatch& batch, size_t from, size_t to) {
      const float px = frame[2 * from], py = frame[2 * from + 1], cx = frame[2 * to], cy = frame[2 * to + 1];
      batch.add(px, py, h), batch.add(px, py, 0), batch.add(cx, cy, 0);
      batch.add(cx, cy, 0), batch.add(cx, cy, h), batch.add(px, py, h);
    };
    // Walks the outline backwards, alternating two shades so that corners show: with 4 points, 3
    // to 2 is odd, 2 to 1 even and 1 to 0 odd. The wall from 0 to 3 closes the ring in a third
    // shade, as an odd number of walls would otherwise put two alike side by side.
    for (size_t k = 1; k < n; ++k) wallOf(k % 2 ? odd : even, n - k, n - k - 1);
    wallOf(closing, 0, n - 1);
    for (const uint16_t index : building.triangleIndices) {
      if (index < n) roofs.add(frame[2 * index], frame[2 * index + 1], h);
    }
  }
  // Full batches were drawn along the way, so triangles do not arrive building by building; the
  // depth test sorts them out.
  odd.flush(), even.flush(), closing.flush(), roofs.flush();
  // Comes after the last grow. At levels where buildings are not drawn the lists stand still, and
  // growth resumes from there.
  buildings_.endFrame();
  glEnable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}
