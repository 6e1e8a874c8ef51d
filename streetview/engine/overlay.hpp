#pragma once

#include <cstdint>

#include "map/engine/cq_array.hpp"
#include "streetview/engine/object3d.hpp"

namespace sv {

// One item shown over the panorama (a marker, an arrow): a mesh with a tap state and the values
// the drop-down animation moves. Reference-counted by hand, because an animation keeps the item
// while its overlay may drop it: made with a count of 1; Release deletes at the last reference.
// Main thread.
class OverlayItem : public Object3D {
 public:
  enum State : int32_t { StatePressed = 1, StateNormal = 2 };

  explicit OverlayItem(World* world) : Object3D(world) {}

  void Retain() { ++references_; }
  void Release() {
    if (--references_ == 0) delete this;
  }
  int32_t References() const { return references_; }
  void SetState(int32_t value) { state = value; }

  // x and y in view points from the top-left corner; 1 when the item is under them.
  virtual int HitTest(float x, float y) {
    (void)x;
    (void)y;
    return 0;
  }
  virtual void OnClick(float x, float y) {
    (void)x;
    (void)y;
  }

  int32_t state = StateNormal;
  float lastHeightScale = 0;
  float offsetX = 0;
  float dropOffset = 0;
  int32_t dropPhase = 0;
  float heightScale = 1.0f;

 protected:
  ~OverlayItem() override = default;

 private:
  int32_t references_ = 1;
};

// Clicks the item when there is one: 1 then, else 0 (what a tap answers).
inline int ClickItem(OverlayItem* item, float x, float y) {
  if (!item) return 0;
  item->OnClick(x, y);
  return 1;
}

// A layer of items over the panorama. The overlay manager draws overlays in order and routes
// taps to them, the later ones first. The base keeps its items (one reference each) and returns
// them all to the normal state on ResetStates; kinds of overlay draw and hit-test them.
class Overlay : public sv::CSVObject {
 public:
  explicit Overlay(World* world) : sv::CSVObject(world) {}
  ~Overlay() override;

  // Draws every item in list order.
  virtual void Draw(void* frame);
  // The first item (in list order) under the point, without clicking it; null when none.
  virtual OverlayItem* ItemAt(float x, float y);
  // The first item under the point gets OnClick; 1 then.
  int HitTest(float x, float y);
  // The first item under the point is pressed; 1 then.
  virtual int Press(float x, float y);
  virtual void ResetStates();

  // Takes a reference on the item.
  void AddItem(OverlayItem* item);
  // Takes over the creator's reference.
  void Add(OverlayItem* item);
  // Releases and removes the item at the index.
  void RemoveItemAt(int32_t index);
  int32_t ItemCount() const { return items_.size(); }
  OverlayItem* Item(int32_t index) const { return items_[index]; }

 protected:
  CQArray<OverlayItem*> items_;
};

}  // namespace sv
