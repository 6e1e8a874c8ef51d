#pragma once

// Roads on the ground near the viewer: `RoadModel` strips with smoothed corners (texture slot
// 47) and `RoadName` labels laid flat towards where each road leads, whose bitmaps the view
// renders on request (task 18, answered by message 15). `RoadOverlay` holds both for one
// panorama. Main thread (built by the foothold manager under the World's drawLock).

#include <cstdint>
#include <vector>

#include "streetview/engine/overlay.hpp"

class StreetInfo;

// Sent with task 18 and returned with message 15.
struct SVRoadNameRecord {
  char name[256] = {};
  int32_t nameLength = 0;
  double bearing = 0;
  uint8_t* pixels = nullptr;  // set and freed by the view
  int32_t bitmapWidth = 0;
  int32_t bitmapHeight = 0;
};

// The ground strip of a polyline of (x, z) points: corners smoothed, then a left and a right
// vertex per point at half the width across the direction of travel. Empty below two points.
struct SVRoadStrip {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  std::vector<float> texCoords;
};
std::vector<double> SVSmoothCorners(const std::vector<double>& points);
SVRoadStrip SVBuildStrip(const std::vector<double>& points, float width, float uRight, float vEnd);

class RoadModel : public sv::OverlayItem {
 public:
  static constexpr int kSlot = 47;
  // points: map (x, y) pairs, turned into scene (x, z) relative to the street information's
  // position.
  RoadModel(World* world, const StreetInfo& info, const std::vector<double>& mapPoints);
  void Draw(void* frame) override;
  const SVRoadStrip& Strip() const { return strip_; }

 protected:
  ~RoadModel() override;

 private:
  SVRoadStrip strip_;
};

class RoadName : public sv::OverlayItem {
 public:
  RoadName(World* world, const SVRoadNameRecord& record);
  void Draw(void* frame) override;
  double Bearing() const { return bearing_; }
  const char* Name() const { return name_; }
  const float* Quad() const { return quadVertices_; }

 protected:
  ~RoadName() override = default;  // Object3D deletes the texture

 private:
  double bearing_;
  char name_[256] = {};
  float quadVertices_[12] = {};
  uint16_t quadIndices_[6] = {1, 0, 2, 2, 3, 1};
  float quadTexCoords_[8] = {0, 0, 1, 0, 0, 1, 1, 1};
};

class RoadOverlay : public sv::Overlay {
 public:
  RoadOverlay(World* world, const StreetInfo* info);
  void AddRoadName(const SVRoadNameRecord* record);
  const StreetInfo* GetStreetInfo() const { return info_; }
  void Draw(void* frame) override;
  sv::OverlayItem* ItemAt(float, float) override { return nullptr; }
  int Press(float, float) override { return 0; }

 private:
  void BuildStrips();
  void RequestNames();
  void RequestName(const char* name, double x, double y);

  const StreetInfo* info_;
};
