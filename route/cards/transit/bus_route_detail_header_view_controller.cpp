#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"

#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "route/route_utillity.hpp"
#include "widgets/gv_color.hpp"

using namespace platform;

namespace {

const Color kLine = Color::rgb255(220, 220, 220);

std::shared_ptr<Label> makeLabel(View& parent, const Rect& frame, double size, const Color& color, bool bold = false) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::named(bold ? "Helvetica-Bold" : "Helvetica", size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  label->setUserInteractionEnabled(false);
  parent.addSubview(label);
  return label;
}

std::shared_ptr<View> makeSeparator(View& parent, const Rect& frame) {
  auto separator = std::make_shared<View>(frame);
  separator->setBackgroundColor(Color::rgb255(190, 190, 190));
  separator->setUserInteractionEnabled(false);
  parent.addSubview(separator);
  return separator;
}

// A label as wide as its text, at x and y; height kept.
void fitLabel(Label& label, double x, double y) {
  const double width = std::ceil(sizeOfText(label.text(), *label.font()).width);
  label.setFrame(Rect(x, y, width, label.frame().height()));
}

}  // namespace

BusRouteDetailHeaderViewController::BusRouteDetailHeaderViewController()
    : GVCardViewController("BusRouteDetailHeaderViewController") {}

BusRouteDetailHeaderViewController::~BusRouteDetailHeaderViewController() {
  if (detail_) detail_->setBusRouteDetailHeaderViewController(nullptr);
}

void BusRouteDetailHeaderViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  headerView_ = std::make_shared<View>(Rect(0, 0, width, kHeadHeight));
  headerView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  headerView_->setBackgroundColor(Color::whiteColor());
  root->addSubview(headerView_);

  // A tap on the head asks the container to expand or shrink the card.
  std::weak_ptr<ViewController> weak = weak_from_this();
  topButton_ = Button::buttonWithType(ButtonType::Custom);
  topButton_->setFrame(headerView_->bounds());
  topButton_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  topButton_->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
    if (auto card = std::static_pointer_cast<BusRouteDetailHeaderViewController>(weak.lock())) card->buttonClickEvent(static_cast<Button*>(&sender));
  });
  headerView_->addSubview(topButton_);

  busView_ = std::make_shared<View>(Rect(0, 0, width, kHeadHeight));
  busView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  busView_->setUserInteractionEnabled(false);
  headerView_->addSubview(busView_);
  timeLabel_ = makeLabel(*busView_, Rect(12, 12, 80, 22), 17, GVColor::blackTextColor(), true);
  firstSeparationImageView_ = makeSeparator(*busView_, Rect(0, 16, 1, 14));
  totalDistLabel_ = makeLabel(*busView_, Rect(0, 12, 80, 22), 15, GVColor::darkTextColor());
  secondSeparationImageView_ = makeSeparator(*busView_, Rect(0, 16, 1, 14));
  distanceLabelInBus_ = makeLabel(*busView_, Rect(0, 12, 80, 22), 15, GVColor::darkTextColor());
  picTextView_ = std::make_shared<GVPicTextView>(Rect(12, 42, width - 24, 36));
  picTextView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  picTextView_->setUserInteractionEnabled(false);
  headerView_->addSubview(picTextView_);

  walkView_ = std::make_shared<View>(Rect(0, 0, width, 40));
  walkView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  walkView_->setUserInteractionEnabled(false);
  walkView_->setHidden(true);
  headerView_->addSubview(walkView_);
  walkTimeLabel_ = makeLabel(*walkView_, Rect(12, 12, 120, 22), 17, GVColor::blackTextColor(), true);
  distanceLabelInWalk_ = makeLabel(*walkView_, Rect(140, 12, width - 152, 22), 15, GVColor::darkTextColor());

  // The line under the head: thin while the list rests at its top, thick once it scrolls.
  thinShadowImageView_ = std::make_shared<View>(Rect(0, kHeadHeight - 1, width, 1));
  thinShadowImageView_->setBackgroundColor(kLine);
  thinShadowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(thinShadowImageView_);
  thickShadowImageView_ = std::make_shared<View>(Rect(0, kHeadHeight - 1, width, 4));
  thickShadowImageView_->setBackgroundColor(Color::rgb255(200, 200, 200));
  thickShadowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  thickShadowImageView_->setHidden(true);
  root->addSubview(thickShadowImageView_);
  setView(root);
}

void BusRouteDetailHeaderViewController::viewDidLoad() {
  GVCardViewController::viewDidLoad();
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
      const auto* bus = dynamic_cast<const RouteBusSegment*>(segment.get());
      const std::string description = bus ? bus->optionsDescription() : std::string();
      if (description.empty()) continue;
      objects.emplace_back(description);
      objects.push_back(arrowObject());
    }
    if (!objects.empty()) objects.pop_back();
    if (!objects.empty()) return objects;
  }
  if (route.isTypeBus() || route.isTypeWalk()) {
    if (route.startPoint && !route.startPoint->name().empty()) objects.emplace_back(route.startPoint->name());
    objects.push_back(arrowObject());
    if (route.endPoint && !route.endPoint->name().empty()) objects.emplace_back(route.endPoint->name());
  }
  return objects;
}

void BusRouteDetailHeaderViewController::updateUI() {
  if (!isViewLoaded()) return;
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
    firstSeparationImageView_->setFrame(Rect(timeLabel_->frame().maxX() + kSummaryGap, timeLabel_->frame().y() + 4, first.width(), first.height()));
    fitLabel(*totalDistLabel_, firstSeparationImageView_->frame().maxX() + kSummaryGap, y);
    const Rect second = secondSeparationImageView_->frame();
    secondSeparationImageView_->setFrame(Rect(totalDistLabel_->frame().maxX() + kSummaryGap, totalDistLabel_->frame().y() + 4, second.width(), second.height()));
    fitLabel(*distanceLabelInBus_, secondSeparationImageView_->frame().maxX() + kSummaryGap, y);
  } else if (route_ && route_->isTypeWalk()) {
    busView_->setHidden(true);
    walkView_->setHidden(false);
    walkTimeLabel_->setText(RouteUtillity::minutesToString(route_->time));
    distanceLabelInWalk_->setText(stringWithFormat("步行%@", {RouteUtillity::distanceToString(route_->distance)}));
    fitLabel(*walkTimeLabel_, posTimeLabel_.x, posTimeLabel_.y);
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
    list->setFrame(Rect(frame.x(), kHeadHeight, frame.width(), card.bounds().height() - kHeadHeight));
    if (list->superview() != &card) card.addSubview(list);
  }
}

void BusRouteDetailHeaderViewController::buttonClickEvent(Button* sender) {
  if (GVCardViewControllerDelegate* container = delegate()) container->cardViewControllerDidClickTopButton(*this, sender);
}

void BusRouteDetailHeaderViewController::setScrollEnabled(bool enabled) {
  if (!detail_ || !detail_->busRouteDetailTableView()) return;
  if (!enabled) detail_->busRouteDetailTableView()->setContentOffset(Point{0, 0}, false);
  detail_->busRouteDetailTableView()->setScrollEnabled(enabled);
}

void BusRouteDetailHeaderViewController::verticalDidScroll(Point offset) {
  if (offset.y > 0) loadDetailCardControllerIfNeeded();
}

void BusRouteDetailHeaderViewController::loadDetailCardControllerIfNeeded() {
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
  card.insertSubview(list, 0);
  detail_->setRoute(route_);
  detail_->setBusRouteDetailHeaderViewController(this);
}
