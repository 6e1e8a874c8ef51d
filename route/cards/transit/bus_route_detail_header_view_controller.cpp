/*
 * Fills the head of a route card and hangs the detail list below it when the card is scrolled up.
 * A route comes in through setRoute, which stores it and, once the view is loaded, hands it to
 * updateUI and to the list if there is one; a route set earlier is shown by viewDidLoad. The
 * summary line is built left to right, each frame starting where the one before it ends, so texts
 * are set before widths are measured. Scrolling leads through loadDetailCardControllerIfNeeded to
 * makeDetail, and from then on updateUI also keeps the list's frame in step with the card.
 */
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"

#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "route/cards/transit/transit_route_layouts.hpp"
#include "route/model/route_utillity.hpp"
#include "widgets/gv_color.hpp"

using namespace platform;

namespace {

// A label as wide as its text, at x and y; height kept.
void fitLabel(Label& label, double x, double y) {
  // Rounded up, so a text measured at 41.2 gets 42 points and its last character is not cut. The
  // label must already hold its final text and font.
  const double width = std::ceil(sizeOfText(label.text(), *label.font()).width);
  label.setFrame(Rect(x, y, width, label.frame().height()));
}

}  // namespace


BusRouteDetailHeaderViewController::BusRouteDetailHeaderViewController()
    : GVCardViewController(kLayout) {
  registerTransitRouteLayouts();
}

BusRouteDetailHeaderViewController::~BusRouteDetailHeaderViewController() {
  // The list is held by shared pointer and may outlive this card, so its link back is cleared
  // here.
  if (detail_) detail_->setBusRouteDetailHeaderViewController(nullptr);
}

void BusRouteDetailHeaderViewController::viewDidLoad() {
  GVCardViewController::viewDidLoad();
  // Taken before updateUI moves the label. This origin anchors the summary line for both kinds of
  // route, so later updates start from the same place instead of drifting.
  posTimeLabel_ = timeLabel_->frame().origin;
  updateUI();
  if (detail_) {
    detail_->setRoute(route_);
    detail_->setBusRouteDetailHeaderViewController(this);
  }
}

void BusRouteDetailHeaderViewController::setRoute(std::shared_ptr<JsonRoute> route) {
  assertMainThread("BusRouteDetailHeaderViewController::setRoute");
  route_ = std::move(route);
  // Before loading there are no outlets to fill; the stored route waits for viewDidLoad.
  if (!isViewLoaded()) return;
  updateUI();
  if (detail_) {
    detail_->setRoute(route_);
    detail_->setBusRouteDetailHeaderViewController(this);
  }
}

std::vector<GVPicTextView::Object> BusRouteDetailHeaderViewController::GVPicTextViewDataFromRoute(const JsonRoute& route) {
  std::vector<GVPicTextView::Object> objects;
  const ImageRef arrow = imageNamedIfPresent(kArrowImage);
  auto arrowObject = [&]() -> GVPicTextView::Object {
    // Without the picture the arrow is written, so the names never run together.
    if (arrow) return arrow;
    return std::string("→");
  };
  if (route.isTypeBus()) {
    for (const auto& segment : route.segmentsTest) {
      // The cast gives null for an empty slot or another kind of segment, and the empty
      // description then skips it together with its arrow.
      const auto* bus = dynamic_cast<const RouteBusSegment*>(segment.get());
      const std::string description = bus ? bus->optionsDescription() : std::string();
      if (description.empty()) continue;
      objects.emplace_back(description);
      objects.push_back(arrowObject());
    }
    // Names A and B give A, arrow, B, arrow; the last arrow is dropped here. If no segment had a
    // description the list is still empty and the end names below are used.
    if (!objects.empty()) objects.pop_back();
    if (!objects.empty()) return objects;
  }
  if (route.isTypeBus() || route.isTypeWalk()) {
    if (route.startPoint && !route.startPoint->name().empty()) objects.emplace_back(route.startPoint->name());
    // The arrow is added even if one or both end names are missing.
    objects.push_back(arrowObject());
    if (route.endPoint && !route.endPoint->name().empty()) objects.emplace_back(route.endPoint->name());
  }
  return objects;
}

void BusRouteDetailHeaderViewController::updateUI() {
  if (!isViewLoaded()) return;
  // With no route, or one of another kind, both branches are passed over: the summary keeps its
  // earlier content and only the frames at the end are set.
  if (route_ && route_->isTypeBus()) {
    busView_->setHidden(false);
    walkView_->setHidden(true);
    picTextView_->setHidden(false);
    picTextView_->reset();
    picTextView_->setImageOffsetY(4.0);
    picTextView_->setObjectList(GVPicTextViewDataFromRoute(*route_));
    picTextView_->layoutMinCardUI();
    picTextView_->setPicTextViewType(2);
    timeLabel_->setText(RouteUtillity::minutesToString(route_->time));
    totalDistLabel_->setText(RouteUtillity::distanceToString(route_->distance));
    distanceLabelInBus_->setText(stringWithFormat("步行%@", {RouteUtillity::distanceToString(route_->walkDistance)}));
    picTextView_->setPicTextViewType(2);
    const double y = posTimeLabel_.y;
    fitLabel(*timeLabel_, posTimeLabel_.x, y);
    const Rect first = firstSeparationImageView_->frame();
    // With the time label at x 12 and 42 wide, its right edge is 54 and the separator starts at
    // 62. A separator 1 wide then ends at 63 and puts the next label at 71. The separator sits 4
    // points below the labels' top.
    firstSeparationImageView_->setFrame(Rect(timeLabel_->frame().maxX() + kSummaryGap, timeLabel_->frame().y() + 4, first.width(), first.height()));
    fitLabel(*totalDistLabel_, firstSeparationImageView_->frame().maxX() + kSummaryGap, y);
    const Rect second = secondSeparationImageView_->frame();
    secondSeparationImageView_->setFrame(Rect(totalDistLabel_->frame().maxX() + kSummaryGap, totalDistLabel_->frame().y() + 4, second.width(), second.height()));
    fitLabel(*distanceLabelInBus_, secondSeparationImageView_->frame().maxX() + kSummaryGap, y);
  } else if (route_ && route_->isTypeWalk()) {
    busView_->setHidden(true);
    walkView_->setHidden(false);
    walkTimeLabel_->setText(RouteUtillity::minutesToString(route_->time));
    // The whole trip is on foot, so the total distance is shown here, not walkDistance as for a
    // bus route.
    distanceLabelInWalk_->setText(stringWithFormat("步行%@", {RouteUtillity::distanceToString(route_->distance)}));
    fitLabel(*walkTimeLabel_, posTimeLabel_.x, posTimeLabel_.y);
    // There is no separator between the two walk labels, so the gap is doubled to 16 points.
    fitLabel(*distanceLabelInWalk_, walkTimeLabel_->frame().maxX() + 2 * kSummaryGap, posTimeLabel_.y);
    // The two ends under the summary, as a bus route without line names shows them.
    picTextView_->reset();
    picTextView_->setImageOffsetY(4.0);
    picTextView_->setObjectList(GVPicTextViewDataFromRoute(*route_));
    picTextView_->layoutMinCardUI();
    picTextView_->setPicTextViewType(2);
  }
  const Rect head = headerView_->frame();
  headerView_->setFrame(Rect(head.x(), head.y(), head.width(), kHeadHeight));
  if (detail_) {
    View& card = *view();
    const std::shared_ptr<View> list = detail_->view();
    const Rect frame = list->frame();
    // The list takes what the head leaves: a card 600 high gives it y 85 and height 515.
    list->setFrame(Rect(frame.x(), kHeadHeight, frame.width(), card.bounds().height() - kHeadHeight));
    // Added only when it hangs elsewhere, so a list that makeDetail placed at the back keeps its
    // place.
    if (list->superview() != &card) card.addSubview(list);
  }
}

void BusRouteDetailHeaderViewController::buttonClickEvent(Button* sender) {
  if (GVCardViewControllerDelegate* container = delegate()) container->cardViewControllerDidClickTopButton(*this, sender);
}

void BusRouteDetailHeaderViewController::setScrollEnabled(bool enabled) {
  if (!detail_ || !detail_->busRouteDetailTableView()) return;
  // Jumps to the top without animation before scrolling is locked; otherwise the list would stay
  // stuck halfway down.
  if (!enabled) detail_->busRouteDetailTableView()->setContentOffset(Point{0, 0}, false);
  detail_->busRouteDetailTableView()->setScrollEnabled(enabled);
}

void BusRouteDetailHeaderViewController::verticalDidScroll(Point offset) {
  if (offset.y > 0) loadDetailCardControllerIfNeeded();
}

// Needs the card to be owned by a shared pointer, because the queued work holds a strong reference
// to it.
void BusRouteDetailHeaderViewController::loadDetailCardControllerIfNeeded() {
  // Scroll events can arrive many times before the queued block runs; the flag stops a second
  // block, and detail_ stops any after the list exists.
  if (detail_ || detailQueued_) return;
  detailQueued_ = true;
  // Made on the next turn of the main queue; the card stays alive until then.
  auto self = std::static_pointer_cast<BusRouteDetailHeaderViewController>(shared_from_this());
  MainQueue::async([self] {
    self->detailQueued_ = false;
    self->makeDetail();
  });
}

void BusRouteDetailHeaderViewController::makeDetail() {
  if (detail_) return;
  View& card = *view();
  detail_ = std::make_shared<BusRouteDetailViewController>();
  const std::shared_ptr<View> list = detail_->view();
  list->setFrame(Rect(0, kHeadHeight, card.bounds().width(), card.bounds().height() - kHeadHeight));
  list->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Index 0 puts the list behind the card's other subviews, so the head and its shadows stay on
  // top.
  card.insertSubview(list, 0);
  detail_->setRoute(route_);
  detail_->setBusRouteDetailHeaderViewController(this);
}
