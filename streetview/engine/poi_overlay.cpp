/*
 * Draws marker images as flat quads at the window position of a scene point, and turns taps on
 * them into messages. SetViewer turns viewer and marker positions into a distance and a scene
 * offset. Draw projects that offset, sizes the quad through Resize and paints it in pixel
 * coordinates. HitTest projects again, uses the size left by the last Resize and stores the tap
 * and frame in the record that OnClick then posts, so it has to run before OnClick. PoiOverlay
 * uploads the images, sorts markers by distance when it adds them, and holds the reference
 * distance against which they scale.
 */
#include "streetview/engine/poi_overlay.hpp"

#include <algorithm>
#include <cmath>

#include "map/engine/matrix4.hpp"
#include "platform/gl/gles.hpp"
#include "streetview/engine/animation.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/sv_string.hpp"
#include "streetview/engine/notification_center.hpp"
#include "streetview/engine/payload_records.hpp"
#include "streetview/engine/sv_map_plane.hpp"
#include "streetview/engine/sv_projection.hpp"
#include "streetview/engine/texture_mgr.hpp"
#include "streetview/engine/world.hpp"

namespace {
// Pairs with the vertex order in Resize (top left, bottom left, bottom right, top right), which
// puts v = 0 at the quad's top edge. Change both together.
constexpr float kQuadTexCoords[8] = {0, 0, 0, 1, 1, 1, 1, 0};
}

PoiModel::PoiModel(World* world, int texture, int width, int height, const SVMarkerRecord& record,
                   double referenceDistance, double viewerX, double viewerY, uint8_t scaleEffect)
    : sv::OverlayItem(world),
      poiX_(record.x),
      poiY_(record.y),
      record_(record),
      referenceDistance_(referenceDistance),
      scaleEffect_(scaleEffect) {
  // Must run before the fallback below, which reads distance_.
  SetViewer(viewerX, viewerY);
  anchorHeight_ = record.height;
  // The caller's pixels are gone after the call.
  record_.pixels = nullptr;
  this->width = width;
  this->height = height;
  // A reference of 0 means none was given. The marker then measures against its own distance, so
  // its ratio in Draw starts at 1.
  if (referenceDistance_ == 0) referenceDistance_ = distance_;
  BuildQuad();
  SetTexture(texture);
}

PoiModel::~PoiModel() = default;  // Object3D deletes the texture

// Scene z runs against map y: a marker at (103, 210) seen from (100, 200) gets dx_ 3 and dz_ -10.
void PoiModel::SetViewer(double x, double y) {
  viewerX_ = x;
  viewerY_ = y;
  SVHeadingAngle(x, y, poiX_, poiY_, &bearing_);
  SVDistance(x, y, poiX_, poiY_, &distance_);
  dx_ = poiX_ - x;
  dz_ = y - poiY_;
}

void PoiModel::BuildQuad() {
  // 0 lies outside the range Resize clamps to, so its early return cannot be taken and the
  // vertices are filled before they are handed on.
  lastScale_ = 0;
  Resize(1);
  SetVertices(quadVertices_, 12);
  SetTriangleIndices(quadIndices_, 6);
  SetTexCoords(kQuadTexCoords);
}

// Rebuilds the quad around the anchor, which is the middle of its bottom edge. Sizes are cut to
// whole pixels: a width of 101 at scale 1.5 is clamped to 1.1, gives 111, and the quad runs from
// -55 to 55.
void PoiModel::Resize(double scale) {
  const double s = std::clamp(scale, 0.9, 1.1);
  if (s == lastScale_ && heightScale == lastHeightScale) return;
  lastHeightScale = heightScale;
  lastScale_ = s;
  const int halfWidth = static_cast<int>(s * width) / 2;
  const float h = heightScale * static_cast<float>(static_cast<int>(s * height));
  const float hw = static_cast<float>(halfWidth);
  const float v[12] = {-hw, h, 0, -hw, 0, 0, hw, 0, 0, hw, h, 0};
  std::copy(v, v + 12, quadVertices_);
}

bool PoiModel::ProjectAnchor() {
  const float p[3] = {static_cast<float>(dx_), static_cast<float>(anchorHeight_), static_cast<float>(dz_)};
  float m[16], t[16], modelView[16], e[16];
  Matrix4Identity(m);
  Matrix4Translate(p, t);
  float mt[16];
  Matrix4Multiply(m, t, mt);
  Camera::GetModelViewMatrix(modelView);
  Matrix4Multiply(modelView, mt, e);
  float eye[3];
  SVTransformPoint(p[0], p[1], p[2], e, eye);
  int32_t viewport[4];
  float projection[16], screen[3] = {0, 0, 0};
  Camera::GetViewport(viewport);
  Camera::GetProjectionMatrix(projection);
  SVProject(e, viewport, projection, p[0], p[1], p[2], screen);
  // Both offsets are added after projection, so they count in window pixels, with y upwards. The
  // screen position is written even when the function returns false.
  screenX_ = screen[0] + offsetX;
  screenY_ = screen[1] + dropOffset;
  // The eye looks along negative z, so a positive z is behind it. Without this test such a point
  // would still project to a position on the screen.
  return !(eye[2] > 0);
}

void PoiModel::Draw(void* frame) {
  Camera& camera = world_->GetCamera();
  // A marker shows from zoom level visibleLevel upwards. A texture of -1 is a marker whose image
  // could not be uploaded.
  if (texture_ == -1 || record_.visibleLevel > static_cast<uint32_t>(camera.ZoomLevel())) return;
  if (!ProjectAnchor()) return;
  int32_t viewport[4];
  Camera::GetViewport(viewport);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(screenX_, screenY_, 0);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit becomes one pixel with the origin at the bottom left, matching both the projected
  // anchor and the quad's pixel sizes.
  glOrthof(0, static_cast<float>(viewport[2]), 0, static_cast<float>(viewport[3]), -1, 1);
  if (state == StatePressed) SetColor(0.5f, 0.5f, 0.5f, 0.5f);
  if (state == StateNormal) SetColor(1, 1, 1, 1);
  double scale = static_cast<float>(camera.ZoomScale());
  // With a reference of 10, a marker at 12.5 gets 0.8 times the zoom scale; at zoom scale 1,
  // Resize raises that to 0.9. The zero tests avoid a division by 0 and a scale of 0.
  if (scaleEffect_ == 1 && referenceDistance_ != 0 && distance_ != 0) scale = scale * referenceDistance_ / distance_;
  Resize(scale);
  Object3D::Draw(frame);
  // Relies on GL_PROJECTION still being the matrix mode after Object3D::Draw. The pops mirror the
  // pushes, each on its own stack.
  glPopMatrix();
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Touches come in points with y downwards, the anchor in pixels with y upwards. On a Retina
// viewport 2000 high, an anchor at y 600 and an image 100 high at scale 1 give a bottom of 1000 -
// 300 = 700 and a top of 650.
int PoiModel::HitTest(float x, float y) {
  if (!ProjectAnchor()) return 0;
  Camera& camera = world_->GetCamera();
  const double r = camera.IsRetina() ? 0.5 : 1.0;
  const double cx = screenX_ * r;
  const int halfW = static_cast<int>(width * lastScale_ * r * 0.5);
  if (!(cx - halfW < x && x < cx + halfW)) return 0;
  int32_t viewport[4];
  Camera::GetViewport(viewport);
  const int pointsHigh = camera.IsRetina() ? viewport[3] / 2 : viewport[3];
  const double bottom = pointsHigh - screenY_ * r;
  const double top = bottom - lastScale_ * height * r;
  if (!(top < y && y < bottom)) return 0;
  record_.clickX = static_cast<int32_t>(x);
  record_.clickY = static_cast<int32_t>(y);
  record_.frameLeft = static_cast<int32_t>(cx - halfW);
  record_.frameRight = static_cast<int32_t>(cx + halfW);
  record_.frameTop = static_cast<int32_t>(top);
  record_.frameBottom = static_cast<int32_t>(bottom);
  return 1;
}

void PoiModel::OnClick(float, float) {
  if (record_.kind == 2 || record_.kind == 3) {
    SVStartNotificationRecord start;
    char* svid = world_->GetFootholdMgr().MarkerStartSvid();
    // The start record holds only a pointer to the svid, so the text goes into the foothold
    // manager's buffer rather than pointing into this marker. That buffer must take 64 bytes, the
    // size of the svid field.
    SVStrlcpy(svid, record_.svid, sizeof(record_.svid));
    start.svid = svid;
    start.x = record_.x;
    start.y = record_.y;
    start.animate = 1;
    start.kind = record_.kind;
    world_->GetNotificationCenter().Post(sv::SVNotificationStartStreetViewBySvid, &start, sizeof(start));
    const SVEventRecord event{record_.kind == 2 ? 6 : 8, 0};
    world_->PostTask(SVTaskEvent, &event, sizeof(event));
  }
  world_->PostTask(SVTaskMarkerClicked, &record_, sizeof(record_));
}

PoiOverlay::PoiOverlay(World* world, int texture, int width, int height, const SVMarkerRecord& record, double viewerX,
                       double viewerY)
    : sv::Overlay(world) {
  // The reference of 0 makes the marker use its own distance, which the overlay then adopts for
  // markers added later.
  auto* marker = new PoiModel(world, texture, width, height, record, 0, viewerX, viewerY, 1);
  referenceDistance_ = marker->Distance();
  Add(marker);
}

PoiOverlay::PoiOverlay(World* world, const SVPoiList& list, int nonPowerOfTwo, double viewerX, double viewerY)
    : sv::Overlay(world) {
  if (!list.records || list.count <= 0) return;
  // An index outside the list leaves the reference at 0, and each marker then scales against its
  // own distance.
  if (list.referenceIndex >= 0 && list.referenceIndex < list.count) {
    const SVMarkerRecord& reference = list.records[list.referenceIndex];
    SVDistance(viewerX, viewerY, reference.x, reference.y, &referenceDistance_);
  }
  for (int32_t i = 0; i < list.count; ++i) {
    const SVMarkerRecord& record = list.records[i];
    const int texture = UploadImage(record, nonPowerOfTwo);
    Add(new PoiModel(world, texture, record.imageWidth, record.imageHeight, record, referenceDistance_, viewerX,
                     viewerY, 1));
  }
  Sort();
}

int PoiOverlay::UploadImage(const SVMarkerRecord& record, int nonPowerOfTwo) {
  // The byte count must cover the image the sizes claim, or the upload would read past it.
  const int64_t needed = static_cast<int64_t>(record.imageWidth) * record.imageHeight * 4;
  // The size is worked out in 64 bits because 32768 by 32768 by 4 is already 2^32. On -1 the
  // marker is still added, and can be removed by its tag, but Draw skips it.
  if (!record.pixels || record.imageWidth <= 0 || record.imageHeight <= 0 || record.pixelBytes < needed) return -1;
  TextureMgr& textures = world_->GetTextureMgr();
  const int texture = textures.Generate();
  UploadTexture(texture, record.pixels, record.imageWidth, record.imageHeight, nonPowerOfTwo, 0);
  return texture;
}

void PoiOverlay::AddPoi(const SVMarkerRecord& record, int nonPowerOfTwo, double viewerX, double viewerY, int dropIn,
                        uint8_t scaleEffect) {
  const int texture = UploadImage(record, nonPowerOfTwo);
  auto* marker = new PoiModel(world_, texture, record.imageWidth, record.imageHeight, record, referenceDistance_,
                              viewerX, viewerY, scaleEffect);
  // The first marker added to an overlay without a reference sets it for those that follow.
  if (referenceDistance_ == 0) referenceDistance_ = marker->Distance();
  Add(marker);
  Sort();
  if (dropIn == 1) world_->AddDropAnimation(marker, nullptr, 0);
}

int PoiOverlay::RemovePoi(intptr_t tag) {
  for (int32_t i = 0; i < items_.size(); ++i) {
    if (Marker(i)->Record().tag == tag) {
      RemoveItemAt(i);
      // Tags are not checked for uniqueness: the first match goes, and the loop ends because the
      // removal changes the list being walked.
      break;
    }
  }
  if (items_.size() == 0) referenceDistance_ = 0;
  return items_.size();
}

// The reference distance stays, so with a reference of 20 a marker approached from 20 to 19 grows
// by 20/19, about 1.05.
void PoiOverlay::SetViewer(double x, double y) {
  for (int32_t i = 0; i < items_.size(); ++i) Marker(i)->SetViewer(x, y);
}

void PoiOverlay::Sort() {
  // Farthest first: markers draw without a depth test, so one drawn later covers those before it.
  // The stable sort keeps equal distances in the order they were added.
  std::stable_sort(items_.data(), items_.data() + items_.size(), [](sv::OverlayItem* a, sv::OverlayItem* b) {
    return static_cast<PoiModel*>(a)->Distance() > static_cast<PoiModel*>(b)->Distance();
  });
}
