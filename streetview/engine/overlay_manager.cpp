/*
 * Walks a list of overlays forward to draw and backward for taps and presses, so the overlay drawn
 * last is asked first. Null entries can be stored, and the loops skip them.
 */
#include "streetview/engine/overlay_manager.hpp"

namespace sv {

void OverlayManager::Add(Overlay* overlay) { overlays_.SetAtGrow(overlays_.size(), overlay); }

void OverlayManager::Remove(Overlay* overlay) {
  if (!overlay) return;
  for (int32_t i = overlays_.size() - 1; i >= 0; --i) {
    if (overlays_[i] == overlay) {
      overlays_.RemoveAt(i);
      return;
    }
  }
}

void OverlayManager::DrawAll(void* frame) {
  for (int32_t i = 0; i < overlays_.size(); ++i) {
    if (overlays_[i]) overlays_[i]->Draw(frame);
  }
}

OverlayItem* OverlayManager::ItemAt(float x, float y) {
  for (int32_t i = overlays_.size() - 1; i >= 0; --i) {
    if (!overlays_[i]) continue;
    if (OverlayItem* item = overlays_[i]->ItemAt(x, y)) return item;
  }
  return nullptr;
}

int OverlayManager::HitTest(float x, float y) { return ClickItem(ItemAt(x, y), x, y); }

int OverlayManager::Press(float x, float y) {
  // Comes before the search, so a press that hits nothing still clears the earlier one.
  ResetStates();
  for (int32_t i = overlays_.size() - 1; i >= 0; --i) {
    // Stops at the first overlay that takes the press, leaving those beneath it unpressed.
    if (overlays_[i] && overlays_[i]->Press(x, y) == 1) return 1;
  }
  return 0;
}

void OverlayManager::ResetStates() {
  for (int32_t i = overlays_.size() - 1; i >= 0; --i) {
    if (overlays_[i]) overlays_[i]->ResetStates();
  }
}

}  // namespace sv
