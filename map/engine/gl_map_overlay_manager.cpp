/*
 * Keeps the overlays of map markers in a list, each overlay owning its items, and a separate
 * selection that holds its own references to some of them. Adding or removing a type first drops
 * the old items from the selection, then frees them, because the check asks the overlay what it
 * still holds. Hiding has two layers, a flag per type and one for all, and the flags outlive the
 * overlays they apply to. A tap collects the markers hit, reorders them against the previous
 * selection, stores the result as the new selection and then tries the routes.
 */
#include "map/engine/gl_map_overlay_manager.hpp"

#include <algorithm>

#include "map/engine/gl_map_annotation_item.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"
#include "map/engine/location_overlay_item.hpp"

namespace {

// Guards the indexing of hiddenByType_, which has one slot per type.
bool validType(int32_t type) { return type >= 0 && type < GLMapOverlay::kTypeCount; }

}  // namespace

bool GLMapOverlay::holds(const GLMapOverlayItem* item) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& held) { return held.get() == item; });
}

// The selected item is left out of the batch. The first item's icon sets the margins for the whole
// overlay, which is why an empty overlay must return before front() is called.
std::vector<GLMapOverlayItem*> GLMapOverlay::batchVisibleItems(const GLMapOverlayItem* selected) const {
  std::vector<GLMapOverlayItem*> shown;
  if (items_.empty()) return shown;
  const auto& g = world_.geometry();
  const GLIcon& icon = items_.front()->icon();
  const float W = static_cast<float>(g.viewWidth()), H = static_cast<float>(g.viewHeight());
  const float w = static_cast<float>(icon.width()), h = static_cast<float>(icon.height());
  // The map rectangle first: it is cheap, and in a tilted view one icon beyond the far edge spans
  // more of the map than one icon's worth of map units, so those items stay out.
  const GLMapVisibleRect view = g.visibleRect();
  const double unitsPerPoint = g.unitsPerPoint() / g.levelFraction();
  const double marginX = w * unitsPerPoint, marginY = h * unitsPerPoint;
  for (const auto& item : items_) {
    if (item.get() == selected) continue;
    const _ZGMapPoint at = item->position();
    if (at.x < view.minX - marginX || at.x > view.maxX + marginX || at.y < view.minY - marginY ||
        at.y > view.maxY + marginY) {
      continue;
    }
    float sx = 0, sy = 0;
    item->screenPoint(&sx, &sy);
    // A point up to one icon size outside the view is kept, since part of its icon may still reach
    // in.
    if (sx < -w || sx > W + w || sy < -h || sy > H + h) continue;
    shown.push_back(item.get());
  }
  return shown;
}

GLMapOverlayManager::~GLMapOverlayManager() {
  routeGroups_.clear();
  selection_.clear();
  overlays_.clear();
}

// Must run while the overlay still has its items: once they are cleared, holds() finds nothing and
// the selection keeps them.
void GLMapOverlayManager::dropFromSelection(GLMapOverlay& overlay) {
  std::erase_if(selection_, [&](const auto& item) { return overlay.holds(item.get()); });
}

// A type already present keeps its overlay, and so its place in the order and its hidden state;
// only the items are replaced. A count of 0 empties it. Each record is written to: its name is cut
// to fit and its handle filled in.
void GLMapOverlayManager::addOverlay(int32_t type, GLMapAnnotationItem* records, int32_t count) {
  if (!validType(type) || count < 0 || (count > 0 && !records)) return;
  GLMapOverlay* overlay = overlayOfType(type);
  if (overlay) {
    dropFromSelection(*overlay);
    overlay->items().clear();
  } else {
    overlays_.push_back(std::make_unique<GLMapOverlay>(type, world_));
    overlay = overlays_.back().get();
    // A new overlay takes over a hidden flag set before it existed or left from a removed one.
    overlay->setHidden(hiddenByType_[static_cast<size_t>(type)] || hideAll_);
  }
  const int32_t anchorScale = world_.settings().retina ? 2 : 1;
  const bool screenFixed = GLMapOverlay::screenFixedType(type);
  for (int32_t i = 0; i < count; ++i) {
    GLMapAnnotationItem& record = records[i];
    record.imageName[sizeof(record.imageName) - 1] = '\0';
    const int32_t ax = record.anchorX * anchorScale, ay = record.anchorY * anchorScale;
    GLMapRef<GLMapOverlayItem> item;
    if (type == 8 || type == 11) {
      auto marker = GLMapMake<LocationOverlayItem>(world_, record.point, record.userInteractionEnabled, type == 11);
      // The stored flags are applied again here, so replacing the type 8 marker doesn't lose them.
      if (type == 8) marker->setFlags(locationFollow_, locationHeading_);
      item = marker;
    } else {
      // The record's angle counts for type 3 only; other types stay upright.
      const float angle = type == 3 ? record.angle : GLMapOverlayItem::kUpright;
      item = GLMapMake<GLMapOverlayItem>(world_, record.point, record.imageName, ax, ay, record.userInteractionEnabled,
                                         screenFixed, angle);
    }
    // A plain pointer without a reference, so the handle is good only while the item lives;
    // findItem checks it.
    record.item = item.get();
    overlay->items().push_back(std::move(item));
  }
  world_.setNeedsRedraw();
}

void GLMapOverlayManager::removeOverlay(int32_t type) {
  for (auto& overlay : overlays_) {
    if (overlay->type() == type) dropFromSelection(*overlay);
  }
  std::erase_if(overlays_, [&](const auto& overlay) { return overlay->type() == type; });
  world_.setNeedsRedraw();
}

GLMapOverlay* GLMapOverlayManager::overlayOfType(int32_t type) {
  for (auto& overlay : overlays_) {
    if (overlay->type() == type) return overlay.get();
  }
  return nullptr;
}

void GLMapOverlayManager::setHidden(int32_t type, bool hidden) {
  if (!validType(type)) return;
  // While everything is hidden the flag is only recorded; showAllOverlays applies it later.
  hiddenByType_[static_cast<size_t>(type)] = hidden;
  if (hideAll_) return;
  if (GLMapOverlay* overlay = overlayOfType(type)) overlay->setHidden(hidden);
  world_.setNeedsRedraw();
}

void GLMapOverlayManager::hideAllOverlays() {
  for (auto& overlay : overlays_) overlay->setHidden(true);
  hideAll_ = true;
  world_.setNeedsRedraw();
}

void GLMapOverlayManager::showAllOverlays() {
  // The index is in range because addOverlay refuses invalid types.
  for (auto& overlay : overlays_) overlay->setHidden(hiddenByType_[static_cast<size_t>(overlay->type())]);
  hideAll_ = false;
  world_.setNeedsRedraw();
}

// Compares addresses and never reads through the handle, so a stale one just finds nothing unless
// its address is in use again.
GLMapOverlayItem* GLMapOverlayManager::findItem(const void* handle) {
  if (!handle) return nullptr;
  for (auto& overlay : overlays_) {
    for (auto& item : overlay->items()) {
      if (item.get() == handle) return item.get();
    }
  }
  return nullptr;
}

// A null or unknown item leaves the selection empty.
void GLMapOverlayManager::selectItem(const GLMapOverlayItem* item) {
  selection_.clear();
  if (GLMapOverlayItem* held = findItem(item)) selection_.push_back(GLMapRef<GLMapOverlayItem>::retained(held));
  world_.setNeedsRedraw();
}

int GLMapOverlayManager::hitTest(float x, float y, GLMapTappedElement& element) {
  // The hits, topmost first: overlays and their items from last to first.
  std::vector<GLMapOverlayItem*> hits;
  for (auto overlay = overlays_.rbegin(); overlay != overlays_.rend(); ++overlay) {
    if ((*overlay)->hidden()) continue;
    auto& items = (*overlay)->items();
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if ((*item)->hitTest(x, y)) hits.push_back(item->get());
    }
  }
  // Items selected before sink to the back, the one on top last of all, so repeated taps on a
  // stack select each in turn.
  const int64_t previousCount = static_cast<int64_t>(selection_.size());
  std::vector<std::pair<int64_t, GLMapOverlayItem*>> ordered;
  ordered.reserve(hits.size());
  for (size_t j = 0; j < hits.size(); ++j) {
    int64_t rank = previousCount;
    for (size_t r = 0; r < selection_.size(); ++r) {
      if (selection_[r].get() == hits[j]) {
        // With A, B, C stacked from the top and A, B, C selected in that order, A gets 0 + 1000 ×
        // 4 = 4000, B 1 + 1000 × 1 = 1001 and C 2 + 1000 × 2 = 2002. The new order is B, C, A, so
        // B is now in front. The factor 1000 lets rank outweigh stack position while j stays below
        // 1000.
        rank = r == 0 ? previousCount + 1 : static_cast<int64_t>(r);
        break;
      }
    }
    ordered.emplace_back(static_cast<int64_t>(j) + 1000 * rank, hits[j]);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  selection_.clear();
  for (const auto& hit : ordered) selection_.push_back(GLMapRef<GLMapOverlayItem>::retained(hit.second));
  if (!selection_.empty()) {
    element.type = 3;
    element.item = selection_.front().get();
  }
  // A route hit overwrites the marker just written to the element, though the selection stays.
  return hitTestRoutes(x, y, element);
}

LocationOverlayItem* GLMapOverlayManager::locationItem(int32_t type) {
  GLMapOverlay* overlay = overlayOfType(type);
  if (!overlay || overlay->items().empty()) return nullptr;
  return dynamic_cast<LocationOverlayItem*>(overlay->items().front().get());
}

// Kept even without a marker, so that a later addOverlay can apply them; heading, validity and
// share look are passed on but not kept here.
void GLMapOverlayManager::setLocationFlags(bool follow, bool heading) {
  locationFollow_ = follow;
  locationHeading_ = heading;
  if (LocationOverlayItem* marker = locationItem()) marker->setFlags(follow, heading);
}

void GLMapOverlayManager::setLocationHeading(float degrees) {
  if (LocationOverlayItem* marker = locationItem()) marker->setHeading(degrees);
}

void GLMapOverlayManager::setLocationValid(bool valid) {
  if (LocationOverlayItem* marker = locationItem()) marker->setValid(valid);
}

void GLMapOverlayManager::setLocationForShare(bool share) {
  if (LocationOverlayItem* marker = locationItem()) marker->setShareLook(share);
  world_.setNeedsRedraw();
}
