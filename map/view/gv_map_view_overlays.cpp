// The map view's overlays of markers: the registry, finding and selecting markers, taps on
// engine items, the drop-down animation and hiding every overlay with the shared callouts.
#include <algorithm>
#include <cstdint>

#include "map/view/gv_map_view.hpp"
#include "platform/foundation/main_thread.hpp"

void GVMapView::addOverlay(std::shared_ptr<GVMapOverlay> overlay) {
  platform::assertMainThread("GVMapView::addOverlay");
  if (!overlay) return;
  // Registered before the reload, so that code reached from reload() can already find the overlay.
  // Duplicates are not checked, and the order of adding is the order of every search below.
  overlays_.push_back(overlay);
  overlay->reload();
}

void GVMapView::removeOverlay(const GVMapOverlay* overlay) {
  platform::assertMainThread("GVMapView::removeOverlay");
  std::erase_if(overlays_, [overlay](const std::shared_ptr<GVMapOverlay>& o) { return o.get() == overlay; });
}

// Matches by address, so an equal copy of an annotation is not found. The first match ends the
// search, even when its overlay is hidden and the answer is null.
std::shared_ptr<GVMapMarker> GVMapView::viewForAnnotation(const GVAnnotation& annotation) {
  for (const auto& overlay : overlays_) {
    for (size_t i = 0; i < overlay->markerCount(); ++i) {
      std::shared_ptr<GVMapMarker> marker = overlay->markerAt(i);
      if (marker->annotationModel() != &annotation) continue;
      // The lookup has a side effect here: it can make a hidden overlay visible before the test
      // below.
      if (overlay->unhidesWhenSelected()) overlay->setHidden(false);
      return overlay->hidden() ? nullptr : marker;
    }
  }
  return nullptr;
}

GVMapOverlay* GVMapView::overlayForAnnotation(const GVAnnotation& annotation) {
  for (const auto& overlay : overlays_) {
    if (overlay->holdsAnnotation(annotation)) return overlay.get();
  }
  return nullptr;
}

namespace {

// The marker, kept alive until the centring move ends (finished or cut short), then opened
// unless the selection was cancelled meanwhile.
struct PendingSelection {
  std::shared_ptr<GVMapMarker> marker;
  // Expires once the view replaces its token, which is how a cancelled selection is recognised.
  std::weak_ptr<const bool> wanted;
};

void openAfterCentring(int, void* context) {
  // Takes back the object allocated in selectAnnotation(), so it is freed whether or not the
  // callout opens. This must run once per move.
  std::unique_ptr<PendingSelection> pending(static_cast<PendingSelection*>(context));
  if (!pending->wanted.expired()) pending->marker->showCallout();
}

}  // namespace

// With an animated centring, the callout waits for the end of the move; otherwise it opens at
// once. An annotation without a visible marker neither moves the map nor selects anything.
void GVMapView::selectAnnotation(const GVAnnotation& annotation, bool centered, bool animated) {
  platform::assertMainThread("GVMapView::selectAnnotation");
  std::shared_ptr<GVMapMarker> marker = viewForAnnotation(annotation);
  if (!marker) return;
  if (centered && animated) {
    setCenterCoordinate(annotation.coordinate(), true, &openAfterCentring, new PendingSelection{marker, pendingSelections_});
  } else {
    if (centered) setCenterCoordinate(annotation.coordinate(), false);
    marker->showCallout();
  }
  GLMapSelectItem(world_, marker->itemId());
  setNeedsDisplayGL();
}

void GVMapView::cancelPendingSelections() {
  platform::assertMainThread("GVMapView::cancelPendingSelections");
  // Replacing the token drops its only owner, so all selections waiting so far expire together,
  // while later ones watch the new token.
  pendingSelections_ = std::make_shared<const bool>(true);
}

namespace {

void dropDownStopped(int finished, void* context) {
  // The weak pointer lives on the heap for the length of the animation and is freed here. An
  // overlay destroyed meanwhile is simply not called.
  std::unique_ptr<std::weak_ptr<GVMapOverlay>> overlay(static_cast<std::weak_ptr<GVMapOverlay>*>(context));
  if (auto o = overlay->lock()) o->animationDropDownDidStop(finished != 0);
}

}  // namespace

void GVMapView::startDropDownAnimation(int type, std::weak_ptr<GVMapOverlay> callbackObject) {
  GLMapStartDropDown(world_, type, &dropDownStopped, new std::weak_ptr<GVMapOverlay>(std::move(callbackObject)));
  setNeedsDisplayGL();
}

// Moves the last marker of the first circle overlay that has any; empty ones are passed over and
// later ones stay untouched.
void GVMapView::setCircleMapPoint(_ZGMapPoint point) {
  for (const auto& overlay : overlays_) {
    if (overlay->type() != kCircleOverlayType || overlay->markerCount() == 0) continue;
    GLMapItemSetPoint(world_, overlay->markerAt(overlay->markerCount() - 1)->itemId(), point);
    setNeedsDisplayGL();
    return;
  }
}

bool GVMapView::handleAnnotationViewTouchEvent(void* item) {
  for (const auto& overlay : overlays_) {
    for (size_t i = 0; i < overlay->markerCount(); ++i) {
      std::shared_ptr<GVMapMarker> marker = overlay->markerAt(i);
      if (marker->itemId() != item) continue;
      // With clicks disabled, only markers that need no mini callout still react. A refused marker
      // does not end the search, which then normally runs out and answers false.
      if (clickAnnotationEnabled_ || !marker->needsShowMiniCalloutView()) return marker->onTap();
    }
  }
  return false;
}

// The engine's item-moved event names the item by its handle cut to an int; the markers know the
// whole handle, which the callouts compare with their owner's.
void GVMapView::annotationItemMoved(int itemHandle) {
  for (const auto& overlay : overlays_) {
    for (size_t i = 0; i < overlay->markerCount(); ++i) {
      void* item = overlay->markerAt(i)->itemId();
      // The handle is cut the same way as the event's: 0x7f0012345678 becomes 0x12345678. The null
      // test keeps a marker without an item from matching a handle of 0.
      if (!item || static_cast<int>(reinterpret_cast<intptr_t>(item)) != itemHandle) continue;
      if (GVMapCallouts::bubble) GVMapCallouts::bubble->updatePositionIfItemId(item);
      if (GVMapCallouts::mini) GVMapCallouts::mini->updatePositionIfItemId(item);
      return;
    }
  }
}

// Each callout's own hidden state is saved before it is hidden, so the restore does not open one
// that was already closed. Calls must alternate with restoreAllOverlaysHiddenStatus(): a second
// save in a row would record the hiding itself.
void GVMapView::saveHideAllOverlays() {
  GLMapHideAllOverlays(world_, 1);
  setNeedsDisplayGL();
  if (GVMapCallouts::bubble) {
    calloutViewHidden_ = GVMapCallouts::bubble->calloutHidden();
    GVMapCallouts::bubble->setCalloutHidden(true);
  }
  if (GVMapCallouts::mini) {
    miniCalloutViewHidden_ = GVMapCallouts::mini->calloutHidden();
    GVMapCallouts::mini->setCalloutHidden(true);
  }
}

void GVMapView::restoreAllOverlaysHiddenStatus() {
  GLMapHideAllOverlays(world_, 0);
  setNeedsDisplayGL();
  if (GVMapCallouts::bubble) GVMapCallouts::bubble->setCalloutHidden(calloutViewHidden_);
  if (GVMapCallouts::mini) GVMapCallouts::mini->setCalloutHidden(miniCalloutViewHidden_);
}
