/*
 * Builds, draws and hit-tests the walking arrows of a panorama. The overlay's constructor turns
 * road neighbours and links into bearings and hands each to AddArrow, which copies the target into
 * a new arrow. Drawing places a flat quad through the GL matrix stack, while hit testing computes
 * the same placement in memory and picks against it. The two placements must therefore be changed
 * together, or taps will miss the visible arrow.
 */
#include "streetview/engine/arrow_overlay.hpp"

#include <cstring>

#include "map/engine/matrix4.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/street_info.hpp"
#include "streetview/engine/sv_map_plane.hpp"
#include "streetview/engine/sv_projection.hpp"
#include "streetview/engine/sv_string.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/world.hpp"

namespace {

// A quad 3 wide and 3 deep, flat at y = 0, with its far edge at z = -3. The indices split it into
// two triangles, which HitTest walks as well.
constexpr float kQuadVertices[12] = {-1.5f, 0, -3, 1.5f, 0, -3, -1.5f, 0, 0, 1.5f, 0, 0};
constexpr uint16_t kQuadIndices[6] = {1, 0, 2, 2, 3, 1};
constexpr float kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr float kDegreesToRadians = 0.017453292f;

// The arrow's place relative to the panorama's axes: turned to its direction, 12 units ahead
// (scaled with the screen), lifted a little and tilted towards the viewer.
void arrowMatrix(double direction, float s, float yScale, float out[16]) {
  // Follows the order of the calls in Draw: turn, move, tilt, scale. The tilt of 0.5235988 radians
  // is Draw's 30 degrees.
  float m[16], t[16], r[16], tmp[16];
  Matrix4Identity(m);
  Matrix4RotateY(static_cast<float>(360.0 - direction) * kDegreesToRadians, r);
  Matrix4Multiply(m, r, tmp);
  const float translation[3] = {0, 0.2f, -12 * s};
  Matrix4Translate(translation, t);
  Matrix4Multiply(tmp, t, m);
  Matrix4RotateX(0.5235988f, r);
  Matrix4Multiply(m, r, tmp);
  const float scale[3] = {s, yScale, s};
  Matrix4Scale(scale, t);
  Matrix4Multiply(tmp, t, out);
}

}  // namespace

int ArrowModel::SlotOf(double direction) {
  int sector = 0;
  SVDirectionName(static_cast<float>(direction), &sector);
  return 4 + sector;
}

ArrowModel::ArrowModel(World* world, double direction, const SVArrowTarget& target)
    : sv::OverlayItem(world), direction_(direction), target_(target) {
  SetVertices(kQuadVertices, 12);
  SetTriangleIndices(kQuadIndices, 6);
  SetTexCoords(kQuadTexCoords);
  SetTexture(world->GetTextureMgr().SlotTexture(SlotOf(direction)));
}

// The slot owns the texture.
ArrowModel::~ArrowModel() { texture_ = -1; }

// A direction of 90 turns by 270 degrees about the y axis, which carries the point ahead (-z) to
// the right (+x). The push and pop keep this arrow's placement from reaching whatever is drawn
// next.
void ArrowModel::Draw(void* frame) {
  Camera::PushMatrix();
  Camera::Rotate(360.0 - direction_, 0, 1, 0);
  // Size and distance shrink by the same factor, so apart from the fixed lift of 0.2 the arrow
  // keeps its apparent angle: at a screen scale of 2 it is half as large and 6 units away.
  const float s = 1.0f / world_->GetCamera().ScreenScale();
  Camera::Translate(0, 0.2, -12.0 * s);
  Camera::Rotate(30, 1, 0, 0);
  Camera::Scale(s, s, s);
  if (state == StatePressed) SetColor(0.5f, 0.5f, 0.5f, 0.5f);
  if (state == StateNormal) SetColor(1, 1, 1, 1);
  Object3D::Draw(frame);
  Camera::PopMatrix();
}

// The y scale is 1 here but s in Draw. This makes no difference, since every vertex of the quad
// has y = 0.
void ArrowModel::PlacementMatrix(float out[16]) const {
  arrowMatrix(direction_, 1.0f / world_->GetCamera().ScreenScale(), 1, out);
}

// Reads the model-view, viewport and projection from GL, so the camera's matrices must be loaded
// when it is called. Returns 1 when the point hits either triangle.
int ArrowModel::HitTest(float x, float y) {
  Camera& camera = world_->GetCamera();
  float m[16], modelView[16], e[16];
  PlacementMatrix(m);
  Camera::GetModelViewMatrix(modelView);
  Matrix4Multiply(modelView, m, e);
  for (int t = 0; t < 2; ++t) {
    float triangle[9];
    bool allBehind = true;
    for (int k = 0; k < 3; ++k) {
      // For t = 1 and k = 0 the index is 2, so v points at float 6, the vertex (-1.5, 0, 0).
      const float* v = &kQuadVertices[3 * kQuadIndices[3 * t + k]];
      SVTransformPoint(v[0], v[1], v[2], e, &triangle[3 * k]);
      // The eye looks along -z, so a positive z lies behind it. A triangle wholly behind ends the
      // test for the whole arrow.
      if (!(triangle[3 * k + 2] > 0)) allBehind = false;
    }
    if (allBehind) return 0;
    int32_t viewport[4];
    float projection[16];
    Camera::GetViewport(viewport);
    // The tap is in points but GL's viewport is in pixels, so its size is halved on a retina
    // screen.
    if (camera.IsRetina()) {
      viewport[2] /= 2;
      viewport[3] /= 2;
    }
    Camera::GetProjectionMatrix(projection);
    SVTriangle picked;
    picked.Set(triangle);
    if (SVPickTriangle(x, y, viewport, projection, picked)) return 1;
  }
  return 0;
}

void ArrowModel::OnClick(float, float) {
  world_->GetFootholdMgr().Walk(target_.svid, target_.x, target_.y);
}

ArrowOverlay::ArrowOverlay(World* world, const char* svid, int forwardStep, const CQArray<Road*>& roads,
                           const CQArray<Vpoint*>& vpoints, double, double x, double y)
    : sv::Overlay(world) {
  for (int32_t i = 0; i < roads.size(); ++i) {
    const Road* road = roads[i];
    for (int side = 0; side < 2; ++side) {
      // The arrow leads forwardStep points along the road but is aimed at the nearest point. With
      // a step of 3 it walks to the third point and points at the first, so it follows the street
      // at the panorama even if the road bends later.
      Point* target = side == 0 ? road->PointBefore(svid, forwardStep) : road->PointAfter(svid, forwardStep);
      const Point* next = side == 0 ? road->PointBefore(svid, 1) : road->PointAfter(svid, 1);
      // Near a road's end one of the two may be missing, and that side then gets no arrow.
      if (!target || !next) continue;
      double bearing = 0;
      SVCompassBearing(x, y, next->x, next->y, &bearing);
      AddArrow(target->svid, target->x, target->y, bearing, 0);
    }
  }
  for (int32_t i = 0; i < vpoints.size(); ++i) {
    Vpoint* group = vpoints[i];
    // Only the group that belongs to this panorama contributes; its links are used directly,
    // without forwardStep.
    if (std::strcmp(group->svid, svid) != 0) continue;
    for (int32_t k = 0; k < group->links.size(); ++k) {
      const Link* link = group->links[k];
      double bearing = 0;
      SVCompassBearing(x, y, link->x, link->y, &bearing);
      AddArrow(link->svid, link->x, link->y, bearing, 0);
    }
  }
}

void ArrowOverlay::AddArrow(const char* svid, double x, double y, double direction, int) {
  if (!svid) return;
  SVArrowTarget target;
  SVCopyField(target.svid, svid);
  target.x = x;
  target.y = y;
  Add(new ArrowModel(world_, direction, target));
}
