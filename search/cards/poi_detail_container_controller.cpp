/*
 * Links the strip of cards to the map in both directions. Callers hand in places through
 * setCurrentAnnotation, which gives each place a card controller and has the container view reload
 * and select; the container view asks this class for its cards and reports selections and state
 * changes back. Those reports move the map and go out as notifications, on which the mini cards
 * also switch layout. annotations_ and cardViewControllers_ run in parallel by index, so both must
 * be filled before the container view reloads.
 */
#include "search/cards/poi_detail_container_controller.hpp"

#include "map/view/gv_map_view.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/gv_mini_callout_view.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/screen.hpp"
#include "search/cards/poi_mini_card_view_controller.hpp"
#include "search/main_screen_notifications.hpp"
#include "widgets/gv_passthrough_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

POIDetailContainerController::POIDetailContainerController() : ViewController("POIDetailContainerController") {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(kGVHidePOIMiniDetailNotification, [this](const Notification&) { hide(); }));
  // Clearing the list makes the next setCurrentAnnotation count as a change, since its own list
  // holds at least one place. The card controllers stay for reuse.
  observers_.push_back(center.addMainThreadObserver(kGVResetPOIMiniDetailNotification, [this](const Notification&) {
    if (cardContainerView_) cardContainerView_->shrinkToMini();
    annotations_.clear();
  }));
  observers_.push_back(
      center.addMainThreadObserver(kGVExpandPOIMiniDetailNotification, [this](const Notification& notification) {
        // The object may hold a Value or a plain bool. The pointer form of any_cast gives null for
        // other types and for an empty object, which leaves the expansion animated.
        bool animated = true;
        if (const auto* flag = std::any_cast<Value>(&notification.object)) animated = flag->asBool();
        if (const auto* flag = std::any_cast<bool>(&notification.object)) animated = *flag;
        if (cardContainerView_) cardContainerView_->expand(animated);
      }));
}

POIDetailContainerController::~POIDetailContainerController() { RunLoop::main().cancelPerforms(this); }

void POIDetailContainerController::loadView() {
  setView(std::make_shared<GVPassthroughView>(Screen::mainScreen().bounds()));
}

void POIDetailContainerController::viewDidLoad() {
  ViewController::viewDidLoad();
  cardContainerView_ = std::make_shared<GVCardContainerView>(view()->bounds());
  cardContainerView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  view()->addSubview(cardContainerView_);
  // shared_from_this needs a controller already owned by a shared_ptr, so this step cannot move
  // into the constructor.
  cardContainerView_->setDatasource(std::dynamic_pointer_cast<GVCardContainerViewDataSource>(shared_from_this()));
}

void POIDetailContainerController::post(std::string_view name, std::any object) {
  NotificationCenter::defaultCenter().post(name, std::move(object));
}

void POIDetailContainerController::setCurrentAnnotation(std::shared_ptr<GVPlaceAnnotation> place,
                                                        const std::vector<std::shared_ptr<GVPlaceAnnotation>>* annotations) {
  assertMainThread("POIDetailContainerController::setCurrentAnnotation");
  if (!place) return;
  view();  // the widget exists from here on
  std::vector<std::shared_ptr<GVPlaceAnnotation>> list;
  if (annotations && !annotations->empty()) {
    list = *annotations;
  } else {
    list = {place};
  }
  // Compares pointers in order, so the same models in another order, or equal places in new
  // models, count as a new list and put the strip back to mini.
  const bool unchanged = list == annotations_;
  if (!unchanged) {
    annotations_ = list;
    // With 5 controllers from an earlier list, 2 places reuse the first two and leave three idle,
    // while 7 places add two more.
    for (size_t i = 0; i < annotations_.size(); ++i) {
      if (i >= cardViewControllers_.size()) cardViewControllers_.push_back(std::make_shared<POIMiniCardViewController>());
      auto& card = cardViewControllers_[i];
      card->setAnnotation(annotations_[i]->place());
      card->setIsFocusMinCard(false);
    }
    cardContainerView_->shrinkToMini();
    cardContainerView_->reloadData();
  }
  for (size_t i = 0; i < annotations_.size(); ++i) {
    if (annotations_[i] != place) continue;
    cardViewControllers_[i]->setIsFocusMinCard(true);
    cardContainerView_->selectCardViewControllerAtIndex(static_cast<int32_t>(i), unchanged);
    return;
  }
}

// Besides looking up the place, this sets the focus flag on the selected card. After a reset
// annotations_ is empty, so an index the container view still holds gives null.
std::shared_ptr<GVPlaceAnnotation> POIDetailContainerController::currentAnnotation() {
  if (!cardContainerView_) return nullptr;
  const int32_t index = cardContainerView_->selectedCardViewControllerIndex();
  if (index < 0 || static_cast<size_t>(index) >= annotations_.size()) return nullptr;
  if (static_cast<size_t>(index) < cardViewControllers_.size()) cardViewControllers_[index]->setIsFocusMinCard(true);
  return annotations_[index];
}

// State changes made while the view is hidden post nothing. Becoming visible therefore posts the
// notification for the present state, which lets the mini cards catch up with their layout.
void POIDetailContainerController::show() {
  const bool wasHidden = view()->isHidden();
  view()->setHidden(false);
  if (!wasHidden) return;
  post(cardState() == CardContainerStateMini ? GVPOIMiniDetailDidShowNotification : GVPOIMiniDetailDidExpandNotification);
}

void POIDetailContainerController::hide() {
  if (!isViewLoaded()) return;
  const bool wasVisible = !view()->isHidden();
  view()->setHidden(true);
  if (wasVisible) post(GVPOIMiniDetailDidHideNotification);
}

void POIDetailContainerController::restoreCardState(int32_t state) {
  if (cardContainerView_) cardContainerView_->setCardMode(state, false);
}

bool POIDetailContainerController::isShowingFullscreen() {
  return isViewLoaded() && cardState() == CardContainerStateFull && !view()->isHidden() && view()->superview();
}

bool POIDetailContainerController::isShowing() { return isViewLoaded() && !view()->isHidden() && view()->superview(); }

void POIDetailContainerController::focusAnnotation(const std::shared_ptr<GVPlaceAnnotation>& place, bool animated) {
  if (!place) return;
  GVMapView* map = GVMapView::defaultMapView();
  if (map) {
    if (cardState() == CardContainerStateMini) {
      map->setCenterCoordinate(place->coordinate(), animated);
    } else if (cardContainerView_) {
      // The strip is converted to map coordinates so that it can be compared with the point from
      // geoToDev. With the map's centre at (160, 240), the place at (200, 300) and the strip's
      // middle at y 60, the offset is (-40, -240).
      const Rect strip = map->convertRectFromView(cardContainerView_->rectOfMiniMap(), cardContainerView_.get());
      const Point centre{map->bounds().midX(), map->bounds().midY()};
      const Point p = map->geoToDev(place->coordinate());
      map->moveByOffset(static_cast<float>(centre.x - p.x), static_cast<float>(strip.midY() - p.y), animated);
    }
  }
  // A new focus cancels the pending callout: focusing at 0 s and again at 0.2 s yields one
  // callout, at 0.6 s, for the second place.
  RunLoop::main().cancelPerforms(this);
  std::weak_ptr<ViewController> weak = weak_from_this();
  std::weak_ptr<GVPlaceAnnotation> weakPlace = place;
  RunLoop::main().performAfterDelay(this, kCalloutDelaySeconds, [weak, weakPlace] {
    auto self = std::static_pointer_cast<POIDetailContainerController>(weak.lock());
    if (auto p = weakPlace.lock(); self && p) self->showAnnotationCallout(p);
  });
}

void POIDetailContainerController::showAnnotationCallout(const std::shared_ptr<GVPlaceAnnotation>& place) {
  GVFocusAnnotation request;
  request.annotation = place;
  request.notCentered = true;
  post(GVFocusAnnotationNotification, request);
}

// Counts places, not card controllers, because cardViewControllers_ may hold idle ones left from a
// longer list.
int32_t POIDetailContainerController::numberOfCardsInContainerView(GVCardContainerView&) {
  return static_cast<int32_t>(annotations_.size());
}

double POIDetailContainerController::containerViewHeightForCardAtColumn(GVCardContainerView&, int32_t) {
  return kCardHeight;
}

std::shared_ptr<GVCardViewController> POIDetailContainerController::containerViewViewForCardAtColumn(
    GVCardContainerView&, int32_t column) {
  if (column < 0 || static_cast<size_t>(column) >= cardViewControllers_.size()) return nullptr;
  return cardViewControllers_[column];
}

void POIDetailContainerController::containerViewDidSelectCardViewController(GVCardContainerView& container,
                                                                            GVCardViewController* card, bool drag) {
  // A state change renews the visibility calls even for the card that is already current; without
  // one, a null card or the same card changes nothing here. The raw pointer stays usable because
  // controllers are not removed from cardViewControllers_.
  if (hasCallStateChange_ || (card && card != curViewController_)) {
    if (curViewController_) curViewController_->setIsVisible(false);
    curViewController_ = card;
    if (card) card->setIsVisible(true);
  }
  if (drag) {
    if (container.state() == CardContainerStateMini) GVUserActionStatistics::accumulate(kPlaceCardDragStatisticsKey);
    // The flags are cleared first because currentAnnotation() then sets the selected card's again.
    for (auto& controller : cardViewControllers_) controller->setIsFocusMinCard(false);
    focusAnnotation(currentAnnotation(), true);
  }
  hasCallStateChange_ = false;
}

void POIDetailContainerController::containerViewDidChangeState(GVCardContainerView&, int32_t state, int32_t prevState,
                                                               bool animated) {
  // Recorded before the hidden check, so that a change made while the view is hidden still counts
  // for the next selection callback, which resets the flag.
  hasCallStateChange_ = state != prevState;
  if (!isViewLoaded() || view()->isHidden()) return;
  GVMapView* map = GVMapView::defaultMapView();
  if (state == CardContainerStateFull) {
    post(GVPOIMiniDetailDidExpandNotification, Value(animated));
  } else if (state == CardContainerStateHalf) {
    post(GVPOIMiniDetailDidExpandNotification, Value(animated));
    // didSnapshot_ remembers that the map was already placed for the expanded strip. Mini to half
    // moves the map and sets it; going on to full and back to half leaves the map alone. Mini
    // straight to full and then half still moves it, as the flag is false.
    if (prevState == CardContainerStateMini || !didSnapshot_) {
      post(kGVStopTrackingLocationNotification);
      if (auto place = currentAnnotation()) {
        // Centres without animation, so that focusAnnotation measures its offset from the place's
        // new position.
        if (map) map->setCenterCoordinate(place->coordinate(), false);
        focusAnnotation(place, animated);
        didSnapshot_ = true;
      }
    }
  } else if (state == CardContainerStateMini) {
    post(GVPOIMiniDetailDidShowNotification, Value(animated));
    if (prevState == CardContainerStateHalf || prevState == CardContainerStateFull) {
      post(kGVStopTrackingLocationNotification);
      if (auto place = currentAnnotation()) {
        if (map) map->setCenterCoordinate(place->coordinate(), animated);
        didSnapshot_ = false;
      }
    }
  }
  post(GVShowPopSettingButtonInMainNotification);
}
