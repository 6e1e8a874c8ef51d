#pragma once

// The walking arrows on the ground: one `ArrowModel` per neighbouring panorama, pointing at it
// and labelled with its compass direction (texture slots 4 to 11), and the `ArrowOverlay` that
// makes them from a panorama's street information. A tap on an arrow walks to its neighbour.
// Main thread (built by the foothold manager under the World's drawLock).

#include "streetview/engine/overlay.hpp"

struct Road;
struct Vpoint;

// Where an arrow leads: a copy of the neighbour's svid and map position, so that an arrow never
// points into street information that was replaced meanwhile.
struct SVArrowTarget {
  char svid[256] = {};
  double x = 0;
  double y = 0;
};

class ArrowModel : public sv::OverlayItem {
 public:
  ArrowModel(World* world, double direction, const SVArrowTarget& target);

  void Draw(void* frame) override;
  int HitTest(float x, float y) override;
  void OnClick(float x, float y) override;

  double Direction() const { return direction_; }
  const SVArrowTarget& Target() const { return target_; }
  // The arrow's placement relative to the camera's axes (its model matrix).
  void PlacementMatrix(float out[16]) const;
  // The texture slot of a direction: 4 + its compass sector.
  static int SlotOf(double direction);

 protected:
  ~ArrowModel() override;

 private:
  double direction_;
  SVArrowTarget target_;
};

class ArrowOverlay : public sv::Overlay {
 public:
  ArrowOverlay(World* world, const char* svid, int forwardStep, const CQArray<Road*>& roads,
               const CQArray<Vpoint*>& vpoints, double direction, double x, double y);

  // value is the neighbour's flag, which nothing reads yet; the street information is left
  // unchanged (its `order` fields index the road's points).
  void AddArrow(const char* svid, double x, double y, double direction, int value);
};
