// The overlay manager's route groups: show, clear, select, segment, arrow, plain colour, the
// route part of the hit test and their drawing.
#include "map/engine/gl_map_overlay_manager.hpp"
#include "map/engine/gl_map_world.hpp"
#include "map/engine/gl_route_overlay.hpp"

// Searches from the back, so the newest group of the type wins.
GLRouteOverlayGroup* GLMapOverlayManager::lastGroup(int32_t type) {
  for (auto group = routeGroups_.rbegin(); group != routeGroups_.rend(); ++group) {
    if ((*group)->type() == type) return group->get();
  }
  return nullptr;
}

// Adds one route per call to the type's group, creating the group when needed. A call without at
// least two doubles and one segment acts as a clear: it removes the type's last group and adds
// nothing.
void GLMapOverlayManager::showRoutes(const double* coordinates, int32_t doubleCount, const OverlayLineInfo* segments,
                                     uint16_t segmentCount, const OverlayLineInfo* traffic, uint16_t trafficCount,
                                     int32_t type) {
  const bool brings = doubleCount > 1 && segmentCount > 0;
  GLRouteOverlayGroup* group = lastGroup(type);
  if (group && !brings) {
    clearRouteGroup(type);
    group = nullptr;
  }
  if (!brings) return;
  if (!group) {
    routeGroups_.push_back(std::make_unique<GLRouteOverlayGroup>(type));
    group = routeGroups_.back().get();
  }
  group->routes().push_back(std::make_unique<GLRouteOverlay>(coordinates, doubleCount, segments, segmentCount, traffic,
                                                             trafficCount, type, world_));
  // The first route of a group becomes the selected one; later routes leave the selection alone.
  if (group->routes().size() == 1) group->select(0);
}

void GLMapOverlayManager::clearRouteGroup(int32_t type) {
  for (auto group = routeGroups_.rbegin(); group != routeGroups_.rend(); ++group) {
    if ((*group)->type() == type) {
      // A reverse iterator's base() lies one element further on, so stepping once before taking it
      // gives the forward iterator to this same group. The erase makes the loop's iterator
      // unusable, hence the immediate return.
      routeGroups_.erase(std::next(group).base());
      return;
    }
  }
}

void GLMapOverlayManager::selectRoute(int32_t index, int32_t type) {
  if (GLRouteOverlayGroup* group = lastGroup(type)) group->select(index);
}

// Without a group or a selected route the index is dropped, not kept for later.
void GLMapOverlayManager::setRouteSegment(int32_t index, int32_t type) {
  if (GLRouteOverlayGroup* group = lastGroup(type)) {
    if (GLRouteOverlay* route = group->selectedRoute()) route->setSegment(index);
  }
}

// Reaches the selected route of every group whose type isn't hidden; a hidden group keeps its old
// arrow. The range check is needed because showRoutes accepts any type, and a type outside the
// table counts as shown.
void GLMapOverlayManager::setRouteArrow(int32_t segmentIndex, int32_t actionLength) {
  for (auto group = routeGroups_.rbegin(); group != routeGroups_.rend(); ++group) {
    const int32_t type = (*group)->type();
    if (type >= 0 && type < GLMapOverlay::kTypeCount && hiddenByType_[static_cast<size_t>(type)]) continue;
    if (GLRouteOverlay* route = (*group)->selectedRoute()) {
      route->arrow.segmentIndex = segmentIndex;
      route->arrow.actionLength = actionLength;
    }
  }
}

void GLMapOverlayManager::setPlainColour(bool plain) {
  if (GLRouteOverlayGroup* group = lastGroup(13)) {
    if (GLRouteOverlay* route = group->selectedRoute()) route->plainColour = plain;
  }
}

void GLMapOverlayManager::dropRouteCaches() {
  for (auto& group : routeGroups_) {
    for (auto& route : group->routes()) route->dropCaches();
  }
}

// A group with a single route is skipped, as there is nothing to choose between. The element's
// item carries the route's index cast to a pointer: it must not be dereferenced, and index 0 looks
// like null, so callers have to go by the type or the result.
int GLMapOverlayManager::hitTestRoutes(float x, float y, GLMapTappedElement& element) {
  for (auto group = routeGroups_.rbegin(); group != routeGroups_.rend(); ++group) {
    if ((*group)->routes().size() <= 1) continue;
    const int32_t index = (*group)->hitTest(x, y);
    if (index >= 0) {
      element.type = GLMapTappedElement::Route;
      element.item = reinterpret_cast<void*>(static_cast<intptr_t>(index));
      return 1;
    }
  }
  return 0;
}

// Groups are drawn first to last, the reverse of the order in which taps are tested.
void GLMapOverlayManager::drawRoutes() {
  if (hideAll_) return;
  for (auto& group : routeGroups_) {
    const int32_t type = group->type();
    if (type >= 0 && type < GLMapOverlay::kTypeCount && hiddenByType_[static_cast<size_t>(type)]) continue;
    group->draw();
  }
}
