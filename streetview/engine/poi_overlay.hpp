#pragma once

// Markers of points of interest in the panorama: the app's own markers, the target place and the
// labels of entrances and link POIs. Each is a flat image anchored at a scene point and drawn in
// screen pixels, a little larger or smaller with zoom and distance; a tap reports the marker
// (task 19) and, for entrances and link POIs, starts the linked panorama. Main thread.

#include <cstdint>

#include "streetview/engine/overlay.hpp"

struct SVMarkerRecord {
  double x = 0;
  double y = 0;
  double height = 0;
  const uint8_t* pixels = nullptr;  // owned by the caller
  int32_t pixelBytes = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  intptr_t tag = 0;
  uint32_t visibleLevel = 0;
  char name[256] = {};
  char svid[64] = {};
  int32_t clickX = 0;
  int32_t clickY = 0;
  int32_t frameLeft = 0;
  int32_t frameRight = 0;
  int32_t frameTop = 0;
  int32_t frameBottom = 0;
  int32_t kind = 0;  // 0 the target place, 1 an app marker, 2 an entrance, 3 a link POI
};

// A whole set of markers handed in at once.
struct SVPoiList {
  const SVMarkerRecord* records = nullptr;
  int32_t count = 0;
  int32_t referenceIndex = 0;
};

class PoiModel : public sv::OverlayItem {
 public:
  PoiModel(World* world, int texture, int width, int height, const SVMarkerRecord& record, double referenceDistance,
           double viewerX, double viewerY, uint8_t scaleEffect);

  void SetViewer(double x, double y);
  void Resize(double scale);
  void Draw(void* frame) override;
  int HitTest(float x, float y) override;
  void OnClick(float x, float y) override;

  double Distance() const { return distance_; }
  double Bearing() const { return bearing_; }
  const SVMarkerRecord& Record() const { return record_; }
  double LastScale() const { return lastScale_; }
  const float* QuadVertices() const { return quadVertices_; }

 protected:
  ~PoiModel() override;

 private:
  void BuildQuad();
  // Projects the anchor; false when it lies behind the eye.
  bool ProjectAnchor();

  double bearing_ = 0;
  double distance_ = 0;
  double dx_ = 0;
  double anchorHeight_ = 0;
  double dz_ = 0;
  double poiX_;
  double poiY_;
  double viewerX_ = 0;
  double viewerY_ = 0;
  SVMarkerRecord record_;
  float quadVertices_[12] = {};
  uint16_t quadIndices_[6] = {0, 1, 2, 3, 0, 2};
  float screenX_ = 0;
  float screenY_ = 0;
  double referenceDistance_;
  double lastScale_ = 0;
  uint8_t scaleEffect_;
};

class PoiOverlay : public sv::Overlay {
 public:
  explicit PoiOverlay(World* world) : sv::Overlay(world) {}
  // One marker that owns the texture; the overlay's reference distance is its distance.
  PoiOverlay(World* world, int texture, int width, int height, const SVMarkerRecord& record, double viewerX,
             double viewerY);
  PoiOverlay(World* world, const SVPoiList& list, int nonPowerOfTwo, double viewerX, double viewerY);

  void AddPoi(const SVMarkerRecord& record, int nonPowerOfTwo, double viewerX, double viewerY, int dropIn,
              uint8_t scaleEffect);
  // The count of markers left.
  int RemovePoi(intptr_t tag);
  void SetViewer(double x, double y);
  double ReferenceDistance() const { return referenceDistance_; }
  PoiModel* Marker(int32_t index) const { return static_cast<PoiModel*>(items_[index]); }

 private:
  // A texture of the record's image; -1 when it has none that fits its size.
  int UploadImage(const SVMarkerRecord& record, int nonPowerOfTwo);
  void Sort();

  double referenceDistance_ = 0;
};
