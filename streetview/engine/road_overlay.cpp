/*
 * Turns the roads of one panorama's street information into textured ground strips and name
 * labels. The RoadOverlay constructor adds a strip for each road that has points and for the links
 * at its ends, then posts a task for each name it wants shown. The answers come back one at a time
 * through AddRoadName, which adds the label with the bearing that travelled in the record. Strips
 * share one texture slot, while each label uploads its own bitmap. The overlay keeps a plain
 * pointer to the street information and does not delete it.
 */
#include "streetview/engine/road_overlay.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/gl/gles.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/sv_map_plane.hpp"
#include "streetview/engine/sv_string.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/world.hpp"

// Keeps the end points and replaces each inner point by five that round the corner, starting 90%
// along the way in and ending 10% along the way out. For (0,0), (10,0), (10,10) the corner becomes
// (9,0), (9.5,0), (9.875,0.125), (10,0.5), (10,1), so three points grow to seven.
std::vector<double> SVSmoothCorners(const std::vector<double>& p) {
  const size_t n = p.size() / 2;
  std::vector<double> out;
  if (n == 0) return out;
  out.insert(out.end(), {p[0], p[1]});
  for (size_t k = 1; k + 1 < n; ++k) {
    const double ax = p[2 * k - 2], az = p[2 * k - 1], bx = p[2 * k], bz = p[2 * k + 1];
    const double cx = p[2 * k + 2], cz = p[2 * k + 3];
    const float a1x = static_cast<float>(ax) + 0.9f * static_cast<float>(bx - ax);
    const float a1z = static_cast<float>(az) + 0.9f * static_cast<float>(bz - az);
    const float c1x = static_cast<float>(bx) + 0.1f * static_cast<float>(cx - bx);
    const float c1z = static_cast<float>(bz) + 0.1f * static_cast<float>(cz - bz);
    out.insert(out.end(), {a1x, a1z, (a1x + bx) / 2, (a1z + bz) / 2, (a1x + 6 * bx + c1x) / 8,
                           (a1z + 6 * bz + c1z) / 8, (bx + c1x) / 2, (bz + c1z) / 2, c1x, c1z});
  }
  out.insert(out.end(), {p[2 * n - 2], p[2 * n - 1]});
  return out;
}

SVRoadStrip SVBuildStrip(const std::vector<double>& points, float width, float uRight, float vEnd) {
  SVRoadStrip strip;
  const std::vector<double> s = SVSmoothCorners(points);
  const size_t n = s.size() / 2;
  if (n < 2) return strip;
  const double half = width * 0.5;
  for (size_t k = 0; k < n; ++k) {
    // The direction at an inner point runs from its predecessor to its successor, which averages
    // the two segments. The ends have one neighbour and use their only segment.
    const size_t from = k == 0 ? 0 : k - 1;
    const size_t to = k == 0 ? 1 : (k == n - 1 ? n - 1 : k + 1);
    const size_t base = k == n - 1 ? n - 2 : from;
    // This is the direction of travel turned by a right angle. Going from (0,0) to (10,0) gives
    // (0,-1) after scaling, so a width of 0.8 puts the two vertices at z 0.4 and -0.4.
    double ux = s[2 * to + 1] - s[2 * base + 1];
    double uz = s[2 * base] - s[2 * to];
    const double length = std::sqrt(ux * ux + uz * uz);
    // Coinciding neighbours give length 0. The offset then stays zero and both vertices fall on
    // the point, instead of dividing by 0.
    if (length > 0) {
      ux /= length;
      uz /= length;
    }
    const double x = s[2 * k], z = s[2 * k + 1];
    // The texture advances by point number, not by distance, so it runs closer together in the
    // short steps of a smoothed corner.
    const float v = k == 0 ? 0 : (k == n - 1 ? vEnd : vEnd / static_cast<float>(n) * static_cast<float>(k));
    strip.vertices.insert(strip.vertices.end(), {static_cast<float>(x - half * ux), 0, static_cast<float>(z - half * uz),
                                                 static_cast<float>(x + half * ux), 0, static_cast<float>(z + half * uz)});
    strip.texCoords.insert(strip.texCoords.end(), {0, v, uRight, v});
  }
  const size_t m = strip.vertices.size() / 3;
  if (m >= 3) {
    // Each pass covers one segment with two triangles; i is the second vertex of the segment's
    // first pair. For i = 1 they are (2,0,1) and (1,3,2).
    for (size_t i = 1; i - 1 < m - 2; i += 2) {
      for (size_t idx : {i + 1, i - 1, i, i, i + 2, i + 1}) strip.indices.push_back(static_cast<uint16_t>(idx));
    }
  }
  return strip;
}

RoadModel::RoadModel(World* world, const StreetInfo& info, const std::vector<double>& mapPoints)
    : sv::OverlayItem(world) {
  std::vector<double> scene;
  for (size_t i = 0; i + 1 < mapPoints.size(); i += 2) {
    scene.push_back(mapPoints[i] - info.x);
    // Map y is negated to become scene z, as for the markers, so that roads and markers line up.
    scene.push_back(-(mapPoints[i + 1] - info.y));
  }
  strip_ = SVBuildStrip(scene, 0.8f, 1.0f, 1.0f);
  if (!strip_.indices.empty()) {
    SetVertices(strip_.vertices.data(), static_cast<int>(strip_.vertices.size()));
    SetTriangleIndices(strip_.indices.data(), static_cast<int>(strip_.indices.size()));
    SetTexCoords(strip_.texCoords.data());
  }
  // The texture is shared, so the destructor sets texture_ to -1 to keep Object3D from deleting
  // it.
  SetTexture(world->GetTextureMgr().SlotTexture(kSlot));
}

// The slot owns the texture.
RoadModel::~RoadModel() { texture_ = -1; }

void RoadModel::Draw(void* frame) {
  if (strip_.indices.empty()) return;
  // The strip's triangles run clockwise seen from above, so this makes the upper side the front
  // face. The usual setting must return afterwards for whatever is drawn next.
  glFrontFace(GL_CW);
  Object3D::Draw(frame);
  glFrontFace(GL_CCW);
}

RoadName::RoadName(World* world, const SVRoadNameRecord& record) : sv::OverlayItem(world), bearing_(record.bearing) {
  SVCopyField(name_, record.name);
  const int64_t needed = static_cast<int64_t>(record.bitmapWidth) * record.bitmapHeight;
  // The product is taken in 64 bits, so it cannot overflow before it meets the limit. A record
  // that fails the test uploads nothing.
  if (record.pixels && record.bitmapWidth > 0 && record.bitmapHeight > 0 && needed <= 8192LL * 8192) {
    const int texture = world->GetTextureMgr().Generate();
    UploadTexture(texture, record.pixels, record.bitmapWidth, record.bitmapHeight, world->EsFlag() ? 1 : 0, 0);
    SetTexture(texture);
  }
  // The label is 0.6 wide and its length follows the bitmap: 100 rows give 2 units, or 1 on
  // Retina. The first row lies at the far end, z = -L.
  const float L = static_cast<float>(record.bitmapHeight) * (world->GetCamera().IsRetina() ? 0.01f : 0.02f);
  const float v[12] = {-0.3f, 0, -L, 0.3f, 0, -L, -0.3f, 0, 0, 0.3f, 0, 0};
  std::memcpy(quadVertices_, v, sizeof(v));
  SetVertices(quadVertices_, 12);
  SetTriangleIndices(quadIndices_, 6);
  SetTexCoords(quadTexCoords_);
}

void RoadName::Draw(void* frame) {
  if (texture_ == -1) return;
  Camera::PushMatrix();
  Camera::Rotate(360.0 - bearing_, 0, 1, 0);
  const float q = world_->GetCamera().ScreenScale();
  // Lifts the label clear of the strips, which lie at height 0. Distance and length both shrink
  // with the screen scale: at 2 the label starts 1.75 away and is half as long.
  Camera::Translate(0, 0.1, -3.5 / q);
  Camera::Scale(1, 1, 1 / q);
  // Under the blend function set by RoadOverlay::Draw, half of all four channels means half
  // opacity. White is restored so that later items are not tinted.
  SetColor(0.5f, 0.5f, 0.5f, 0.5f);
  Object3D::Draw(frame);
  SetColor(1, 1, 1, 1);
  Camera::PopMatrix();
}

RoadOverlay::RoadOverlay(World* world, const StreetInfo* info) : sv::Overlay(world), info_(info) {
  if (!info_) return;
  BuildStrips();
  RequestNames();
}

void RoadOverlay::BuildStrips() {
  for (int32_t r = 0; r < info_->roads.size(); ++r) {
    const Road* road = info_->roads[r];
    // The ends are read below as the first and last point, so an empty road must be skipped.
    if (road->points.size() == 0) continue;
    std::vector<double> all;
    for (int32_t i = 0; i < road->points.size(); ++i) all.insert(all.end(), {road->points[i]->x, road->points[i]->y});
    Add(new RoadModel(world_, *info_, all));
    // Joins the road to its crossings: where a vpoint group has the svid of a road end, a
    // two-point strip runs from that end to each of the group's links.
    for (const Point* end : {road->points[0], road->points[road->points.size() - 1]}) {
      for (int32_t v = 0; v < info_->vpoints.size(); ++v) {
        const Vpoint* group = info_->vpoints[v];
        if (strcasecmp(group->svid, end->svid) != 0) continue;
        for (int32_t k = 0; k < group->links.size(); ++k) {
          Add(new RoadModel(world_, *info_, {end->x, end->y, group->links[k]->x, group->links[k]->y}));
        }
      }
    }
  }
}

void RoadOverlay::RequestNames() {
  const char* svid = info_->svid;
  for (int32_t r = 0; r < info_->roads.size(); ++r) {
    const Road* road = info_->roads[r];
    // A road that does not hold this panorama gives null both ways, as does the side on which the
    // road ends, so only real directions get a label.
    if (const Point* p = road->PointBefore(svid, 1)) RequestName(road->name, p->x, p->y);
    if (const Point* p = road->PointAfter(svid, 1)) RequestName(road->name, p->x, p->y);
  }
  for (int32_t v = 0; v < info_->vpoints.size(); ++v) {
    const Vpoint* group = info_->vpoints[v];
    if (strcasecmp(group->svid, svid) != 0) continue;
    for (int32_t k = 0; k < group->links.size(); ++k) {
      const Link* link = group->links[k];
      // Stays when no road has the link's rdid; RequestName drops it, so such a link gets no
      // label.
      const char* name = "na";
      for (int32_t r = 0; r < info_->roads.size(); ++r) {
        if (strcasecmp(info_->roads[r]->id, link->rdid) == 0) {
          name = info_->roads[r]->name;
          break;
        }
      }
      RequestName(name, link->x, link->y);
    }
  }
}

void RoadOverlay::RequestName(const char* name, double x, double y) {
  if (!name || !*name || strcasecmp(name, "na") == 0) return;
  SVRoadNameRecord record;
  SVCopyField(record.name, name);
  record.nameLength = static_cast<int32_t>(std::strlen(record.name));
  // Worked out now because the record returns with the bitmap, and the label then needs nothing
  // else to know which way to lie.
  SVCompassBearing(info_->x, info_->y, x, y, &record.bearing);
  world_->PostTask(SVTaskRoadNameBitmap, &record, sizeof(record));
}

void RoadOverlay::AddRoadName(const SVRoadNameRecord* record) {
  if (record) Add(new RoadName(world_, *record));
}

void RoadOverlay::Draw(void* frame) {
  // Expects colours already multiplied by their alpha. The ordinary alpha blend is put back for
  // whatever is drawn next.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  sv::Overlay::Draw(frame);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
