#pragma once
// The markers of one overlay type, in the order given. Types 1 and 2 draw as one batch with the
// first item's icon. Reference-counted by the engine's count.
#include <cstdint>
#include <vector>

#include "map/engine/gl_map_key_value_object.hpp"
#include "map/engine/gl_map_overlay_item.hpp"

class GLMapOverlay {
 public:
  static constexpr int32_t kTypeCount = 17;

  GLMapOverlay(int32_t type, GLMapWorld& world) : type_(type), world_(world) {}
  virtual ~GLMapOverlay() = default;

  // Items of types 1, 2, 3 and 14 are fixed in screen space.
  static bool screenFixedType(int32_t type) { return type == 1 || type == 2 || type == 3 || type == 14; }
  static bool batchType(int32_t type) { return type == 1 || type == 2; }

  int32_t type() const { return type_; }
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  std::vector<GLMapRef<GLMapOverlayItem>>& items() { return items_; }
  bool holds(const GLMapOverlayItem* item) const;
  // Draws every item but the selected one (GL).
  virtual void draw(const GLMapOverlayItem* selected);
  // The items the batch of types 1 and 2 draws, in list order: all but the selected one whose map
  // point lies in the map rectangle under the view extended by one icon on every side and whose
  // screen point lies within one icon of the view. Sizes are those of the first item's icon.
  std::vector<GLMapOverlayItem*> batchVisibleItems(const GLMapOverlayItem* selected) const;

 private:
  void drawBatch(const GLMapOverlayItem* selected);
  int32_t type_;
  bool hidden_ = false;
  std::vector<float> texCoords_;
  std::vector<float> vertices_;
  size_t bufferItems_ = 0;
  std::vector<GLMapRef<GLMapOverlayItem>> items_;
  GLMapWorld& world_;
};
