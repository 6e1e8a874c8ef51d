/*
 * Keeps a list of counted items and runs drawing, taps and presses over it. Searches start at the
 * front and stop at the first hit, so of two overlapping items the earlier one wins.
 */
#include "streetview/engine/overlay.hpp"

namespace sv {

Overlay::~Overlay() {
  for (int32_t i = 0; i < items_.size(); ++i) items_[i]->Release();
  items_.SetSize(0);
}

void Overlay::ResetStates() {
  for (int32_t i = 0; i < items_.size(); ++i) items_[i]->state = OverlayItem::StateNormal;
}

void Overlay::Draw(void* frame) {
  for (int32_t i = 0; i < items_.size(); ++i) {
    if (items_[i]) items_[i]->Draw(frame);
  }
}

OverlayItem* Overlay::ItemAt(float x, float y) {
  for (int32_t i = 0; i < items_.size(); ++i) {
    if (items_[i] && items_[i]->HitTest(x, y) == 1) return items_[i];
  }
  return nullptr;
}

int Overlay::HitTest(float x, float y) { return ClickItem(ItemAt(x, y), x, y); }

int Overlay::Press(float x, float y) {
  for (int32_t i = 0; i < items_.size(); ++i) {
    if (items_[i] && items_[i]->HitTest(x, y) == 1) {
      items_[i]->state = OverlayItem::StatePressed;
      return 1;
    }
  }
  return 0;
}

void Overlay::Add(OverlayItem* item) {
  // No Retain here: a new item stays at 1, and its removal deletes it.
  if (item) items_.SetAtGrow(items_.size(), item);
}

void Overlay::RemoveItemAt(int32_t index) {
  if (index < 0 || index >= items_.size()) return;
  OverlayItem* item = items_[index];
  items_.RemoveAt(index);
  // Comes after RemoveAt, since it may delete the item.
  item->Release();
}

void Overlay::AddItem(OverlayItem* item) {
  if (!item) return;
  // A new item goes to 2, so its creator must still release its own reference.
  item->Retain();
  items_.SetAtGrow(items_.size(), item);
}

}  // namespace sv
