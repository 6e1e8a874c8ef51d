#include "streetview/engine/overlay.hpp"

namespace sv {

Overlay::~Overlay() {
  for (int32_t i = 0; i < items_.size(); ++i) items_[i]->Release();
  items_.SetSize(0);
}

void Overlay::ResetStates() {
  for (int32_t i = 0; i < items_.size(); ++i) items_[i]->state = OverlayItem::StateNormal;
}

void Overlay::AddItem(OverlayItem* item) {
  if (!item) return;
  item->Retain();
  items_.SetAtGrow(items_.size(), item);
}

}  // namespace sv
