/*
 * Turns a feature's models into marker views and engine items, and leads taps and animation ends
 * back to the models. reload is the centre: it releases the callouts, moves the old views into a
 * reuse cache, lets the subclass load models and configure views, and passes the items to the map.
 * Views and items share one index, which must hold until the item ids are copied back. The
 * highlight index points into the same view list and decides which marker is selected after a
 * drop-down.
 */
#include "markers/gv_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/view/gv_map_view.hpp"
#include "markers/gv_callout_view.hpp"
#include "markers/gv_marker_layer_services.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "markers/gv_overlay_type.hpp"
#include "platform/foundation/main_thread.hpp"
#include "widgets/gv_button_factory.hpp"
#include "widgets/gv_user_action_statistics.hpp"

namespace {

// The route button of the callout bubbles.
constexpr int kRouteBubbleButton = 7;

int32_t anchorPixels(double value) { return static_cast<int32_t>(value + 0.5); }

}  // namespace

GVOverlay::~GVOverlay() {
  // The views may outlive the overlay (a callout or a caller holds them): they lose the link.
  for (const auto& set : {&annotationViewSet_, &cachedAnnotationViews_}) {
    for (const auto& view : *set) {
      // A view that has since been linked to another overlay keeps that link.
      if (view->overlay() == this) view->setOverlay(nullptr);
    }
  }
}

std::shared_ptr<GVAnnotationView> GVOverlay::viewForAnnotation(const std::shared_ptr<GVAnnotation>&,
                                                               std::shared_ptr<GVAnnotationView>) {
  return nullptr;
}

GVAnnotationView* GVOverlay::annotationViewWithCalloutView(const platform::View*) {
  GVCalloutView* callout = GVCalloutView::existingCalloutView();
  return callout ? callout->user() : nullptr;
}

void GVOverlay::reload() {
  platform::assertMainThread("GVOverlay::reload");
  GVCalloutView* callout = GVCalloutView::existingCalloutView();
  GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView();
  std::shared_ptr<GVAnnotationView> reserved;
  for (const auto& view : annotationViewSet_) {
    // Callouts let go before the views are recycled; otherwise an open callout would stay on a
    // view that is about to show another model.
    if (callout) callout->clearIfOwnerIs(view.get());
    if (mini && mini->user() == view.get()) {
      if (needsReserveMiniCalloutView_) {
        reserved = view;
      } else {
        mini->clear();
      }
    }
  }
  // Taken out before the rest go to the cache, so the mini callout's owner is not reused for
  // another model.
  if (reserved) std::erase(annotationViewSet_, reserved);
  cachedAnnotationViews_.insert(cachedAnnotationViews_.end(), annotationViewSet_.begin(), annotationViewSet_.end());
  annotationViewSet_.clear();

  doLoad();
  // Counted after doLoad, which may replace the models.
  const size_t n = annotationSet_.size();
  if (n > 0 && type() == GVOverlayTypePOIDot) GVUserActionStatistics::accumulate("I_M_TIMAGEID_POIDOT");
  // With three models and a reserved view there are four items: 0 to 2 follow the models and 3 is
  // the reserved marker.
  std::vector<GLMapAnnotationItem> items(n + (reserved ? 1 : 0));
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<GVAnnotationView> view = viewForAnnotation(annotationSet_[i], dequeAnnotationView());
    // A subclass owes one view per model; an empty answer keeps the model's place with a bare
    // marker rather than shifting every later item onto the wrong view.
    if (!view) view = std::make_shared<GVAnnotationView>(annotationSet_[i]);
    view->setOverlay(this);
    annotationViewSet_.push_back(view);
    items[i] = itemForAnnotationView(*view);
  }
  if (reserved) {
    annotationViewSet_.push_back(reserved);
    items[n] = itemForAnnotationView(*reserved);
  }
  if (GVMapView* map = GVMapView::defaultMapView()) {
    map->addOpenGLOverlay(type(), items.data(), static_cast<int>(items.size()));
  }
  // The item fields were null when built, so the views receive what the map call left there;
  // without a map their ids become null.
  for (size_t i = 0; i < items.size(); ++i) annotationViewSet_[i]->setItemId(items[i].item);
}

// The name is cut to leave room for the terminating zero. If five bytes fitted, "abcd" plus a
// three-byte character would first be cut inside that character; the loop steps back to four and
// only "abcd" is copied.
GLMapAnnotationItem GVOverlay::itemForAnnotationView(const GVAnnotationView& view) {
  GLMapAnnotationItem item;
  const std::string& name = view.imageName();
  // Cut to whole characters so the engine never sees half a UTF-8 sequence.
  size_t length = std::min(name.size(), sizeof item.imageName - 1);
  while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  std::memcpy(item.imageName, name.data(), length);
  item.imageName[length] = '\0';
  item.point = view.annotation() ? view.annotation()->coordinate() : _ZGMapPoint{};
  item.anchorX = anchorPixels(view.anchorPoint().x);
  item.anchorY = anchorPixels(view.anchorPoint().y);
  item.angle = view.angle();
  item.userInteractionEnabled = view.userInteractionEnabled();
  item.item = nullptr;
  return item;
}

std::shared_ptr<GVAnnotationView> GVOverlay::dequeAnnotationView() {
  if (cachedAnnotationViews_.empty()) return nullptr;
  std::shared_ptr<GVAnnotationView> view = std::move(cachedAnnotationViews_.back());
  cachedAnnotationViews_.pop_back();
  return view;
}

void GVOverlay::setHidden(bool hidden) {
  platform::assertMainThread("GVOverlay::setHidden");
  isHidden_ = hidden;
  if (GVMapView* map = GVMapView::defaultMapView()) map->setOpenGLOverlayHidden(type(), hidden);
  GVCalloutView* callout = GVCalloutView::existingCalloutView();
  // Ownership is judged by type id, not by overlay object, so the callout follows when its marker
  // belongs to an overlay with this id.
  if (callout && callout->user() && callout->user()->annotationType() == type()) callout->setHidden(hidden);
  GVMiniCalloutView* mini = GVMiniCalloutView::existingCalloutView();
  if (mini && mini->user() && mini->user()->annotationType() == type()) mini->setHidden(hidden);
}

void GVOverlay::animateDropDown() {
  isAnimating_ = true;
  if (annotationSet_.empty()) return;
  // The weak pointer keeps a running animation from prolonging the overlay's life.
  if (GVMapView* map = GVMapView::defaultMapView()) map->startDropDownAnimation(type(), weak_from_this());
}

void GVOverlay::animationDropDownDidStop(bool finished) {
  if (highlightIndex_ < 0 || highlightIndex_ >= static_cast<int>(annotationViewSet_.size())) return;
  // An unfinished drop-down selects nothing but still ends the animating state.
  if (finished) {
    const std::shared_ptr<GVAnnotationView>& view = annotationViewSet_[highlightIndex_];
    GVMapView* map = GVMapView::defaultMapView();
    if (map && view->annotation()) map->selectAnnotation(*view->annotation(), false, false);
  }
  isAnimating_ = false;
  needsAnimate_ = false;
}

std::shared_ptr<platform::Button> GVOverlay::defaultRightCalloutButton() {
  if (!defaultRightCalloutButton_) {
    // The overlay owns the button, so a shared pointer in the button's action would form a cycle
    // and neither would be freed. The overlay must already be held by a shared_ptr here: during
    // construction the weak pointer would be empty and taps would do nothing.
    std::weak_ptr<GVOverlay> weak = weak_from_this();
    defaultRightCalloutButton_ =
        GVButtonFactory::bubbleButtonWithType(kRouteBubbleButton, this, [weak](platform::Control& sender, const platform::Event*) {
          if (auto self = weak.lock()) self->clickRightAccessory(sender);
        });
  }
  return defaultRightCalloutButton_;
}

void GVOverlay::clickLeftAccessory(platform::Control& sender) {
  // The owner comes from the shared callout, and is null once that callout has closed.
  GVAnnotationView* owner = annotationViewWithCalloutView(sender.superview());
  if (!owner) return;
  GVUserActionStatistics::accumulate("I_BB_L_CIR");
  GVMarkerLayerServices::openCircumSearch(owner->annotation());
}

bool GVOverlay::holdsAnnotation(const GVAnnotation& annotation) const {
  // Compares addresses, so another model with the same coordinate or title does not count.
  return std::any_of(annotationSet_.begin(), annotationSet_.end(),
                     [&](const std::shared_ptr<GVAnnotation>& a) { return a.get() == &annotation; });
}
