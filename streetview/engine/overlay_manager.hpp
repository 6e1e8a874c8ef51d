#pragma once

#include "map/engine/cq_array.hpp"
#include "streetview/engine/overlay.hpp"

namespace sv {

// The overlays shown over the panorama, in drawing order (later ones over earlier ones); taps go
// to the later ones first. The overlays are not owned. The foothold manager adds and removes
// overlays under the World's drawLock, also on the view's request thread; the frame, taps,
// presses and releases go through them under the same lock (a tap clicks its item after it).
class OverlayManager {
 public:
  OverlayManager() = default;
  OverlayManager(const OverlayManager&) = delete;
  OverlayManager& operator=(const OverlayManager&) = delete;
  virtual ~OverlayManager() = default;

  void Clear() { overlays_.SetSize(0); }
  void Add(Overlay* overlay);
  // Removes the last entry equal to the overlay.
  void Remove(Overlay* overlay);
  void DrawAll(void* frame);
  // The item under the point in the last overlay that has one, without clicking it.
  OverlayItem* ItemAt(float x, float y);
  int HitTest(float x, float y);
  int Press(float x, float y);
  void ResetStates();
  int32_t Count() const { return overlays_.size(); }
  Overlay* At(int32_t index) const { return overlays_[index]; }

 private:
  CQArray<Overlay*> overlays_;
};

}  // namespace sv
