/*
 * Shows a route as a banner of swipeable pages and moves the map along with them. Page 0 holds the
 * start and end names with a summary, and page p holds segment p - 1. goMapViewWithSegmentIndex
 * builds the pages and sets the starting segment and page; after that the buttons merely scroll,
 * and scrollViewDidScroll changes the segment, moves the map and refills a page. Three page views
 * are reused in turn, filled with the texts that segmentDescription makes from the route's
 * segments.
 */
#include "route/results/route_detail_for_map_view_controller.hpp"

#include <algorithm>
#include <cmath>

#include "map/engine/gl_map.hpp"
#include "map/view/gv_map_view.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "route/model/route_utillity.hpp"
#include "route/results/main_screen_mode.hpp"
#include "route/results/route_search_result_overlay.hpp"
#include "route/route_search_data_manager.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// Passed to the map in place of the overlay's own type while the main screen navigates; see
// setRouteSegment.
constexpr int kNavigationRouteType = 13;
constexpr const char* kArrowImage = "arrow_list.png";
// Room kept around the whole route when fitRoute shows it.
constexpr EdgeInsets kOverviewPadding{132, 20, 64, 20};

// Labels made here have no background and no line limit; callers that need a single line set it
// afterwards.
std::shared_ptr<Label> createLabel(const std::string& text, const std::shared_ptr<const Font>& font, const Color& color,
                                   const Rect& frame) {
  auto label = std::make_shared<Label>(frame);
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  label->setNumberOfLines(0);
  return label;
}

std::shared_ptr<View> pageView(double width) {
  auto page = std::make_shared<View>(Rect(0, 2, width, RouteDetailForMapViewController::kPageHeight));
  page->setBackgroundColor(std::nullopt);
  page->setClipsToBounds(true);
  return page;
}

// The bounding rectangle of the route points first … last (both inside the list).
GVRect boundsOf(const std::vector<RoutePoint>& points, size_t first, size_t last) {
  int32_t minX = points[first].x, maxX = minX, minY = points[first].y, maxY = minY;
  for (size_t i = first + 1; i <= last; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  return GVRect{{minX, minY}, {maxX - minX, maxY - minY}};
}

}  // namespace

// Passes scroll callbacks on to the controller. It holds a plain reference, so it must not be
// called once the controller is gone; the destructor detaches it from the scroll view for that
// reason.
class RouteDetailForMapViewController::ScrollDelegate : public ScrollViewDelegate {
 public:
  explicit ScrollDelegate(RouteDetailForMapViewController& owner) : owner_(owner) {}
  void scrollViewDidScroll(ScrollView& scrollView) override { owner_.scrollViewDidScroll(scrollView); }

 private:
  RouteDetailForMapViewController& owner_;
};

RouteDetailForMapViewController::RouteDetailForMapViewController() : ViewController("RouteDetailForMapLayout") {}

RouteDetailForMapViewController::~RouteDetailForMapViewController() {
  if (scrollView_) scrollView_->setDelegate({});
}

void RouteDetailForMapViewController::loadView() {
  // The banner: background, the scroll view of pages between the previous and next buttons.
  auto root = std::make_shared<View>(Rect(0, 0, 320, kPageHeight + 4));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  const double width = root->bounds().width();
  bannerBackgroundView_ = std::make_shared<ImageView>(root->bounds());
  bannerBackgroundView_->setImage(imageNamedIfPresent("details_bg.png"));
  bannerBackgroundView_->setBackgroundColor(Color::whiteColor());
  bannerBackgroundView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(bannerBackgroundView_);

  // The scroll view leaves the button column free. Its width is also the paging step, so page
  // numbers are worked out from this width and not from the width of the whole banner.
  scrollView_ = std::make_shared<ScrollView>(Rect(0, 0, width - kButtonWidth, kPageHeight + 4));
  scrollView_->setPagingEnabled(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(scrollView_);
  scrollDelegate_ = std::make_shared<ScrollDelegate>(*this);
  scrollView_->setDelegate(scrollDelegate_);

  // The button handlers hold the controller weakly: a tap that arrives after it is gone does
  // nothing, and the buttons do not keep it alive.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto makeButton = [&](int tag, const char* title, double y) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(width - kButtonWidth, y, kButtonWidth, kPageHeight / 2));
    // The tag is the direction that prevNextChange reads: 0 goes back, 1 goes forward.
    button->setTag(tag);
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(GVColor::blackTextColor(), ControlStateNormal);
    button->setTitleColor(Color::rgb255(200, 200, 200), ControlStateDisabled);
    button->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
      auto self = std::static_pointer_cast<RouteDetailForMapViewController>(weak.lock());
      if (self) self->prevNextChange(static_cast<Button&>(sender));
    });
    root->addSubview(button);
    return button;
  };
  prevSegmentBtn_ = makeButton(0, "◀", 2);
  nextSegmentBtn_ = makeButton(1, "▶", 2 + kPageHeight / 2);
  // Shown once a route's pages are.
  prevSegmentBtn_->setHidden(true);
  nextSegmentBtn_->setHidden(true);
  setView(root);
}

void RouteDetailForMapViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Empty pages to start with; goMapViewWithSegmentIndex replaces them with the kind that suits
  // the route.
  for (int i = 0; i < 3; ++i) {
    pages_.push_back(getSegmentView());
    scrollView_->addSubview(pages_.back());
  }
}

void RouteDetailForMapViewController::viewWillLayoutSubviews() {
  // The pages follow the width: laid out again only when it changed, so that a layout pass does
  // not move the map back to a segment the user has panned away from.
  const double width = view()->bounds().width();
  if (width == laidOutWidth_) return;
  // Stored before the rebuild, so a further layout pass at the same width returns early.
  laidOutWidth_ = width;
  if (currentRoute_) goMapViewWithSegmentIndex(currentSegment_, false);
}

int RouteDetailForMapViewController::segmentCount() const {
  return currentRoute_ ? static_cast<int>(currentRoute_->segmentsTest.size()) : 0;
}

// Rounds to the nearest page, so the page changes halfway through a swipe: at width 280 an offset
// of 139 is still page 0 and 140 is page 1. A width of zero, before layout, counts as page 0.
int RouteDetailForMapViewController::pageOf(double offset, double width) const {
  return width > 0 ? static_cast<int>(std::lround(offset / width)) : 0;
}

// Adds to the user statistics for car results only; with another kind of result, or none, nothing
// is counted.
void RouteDetailForMapViewController::count(const char* key) {
  const auto result = RouteSearchDataManager::defaultManager().result();
  if (result && result->isTypeCar()) GVUserActionStatistics::accumulate(key);
}

void RouteDetailForMapViewController::fitRoute() {
  if (!currentRoute_) return;
  if (GVMapView* map = GVMapView::defaultMapView()) map->setVisibleMapRect(currentRoute_->frame(), kOverviewPadding, true);
}

// Rebuilds the banner for a segment and moves the map to it. Index 0 and up is a segment and -1
// the whole route; -2 sets up empty pages and leaves the map alone. Other values change nothing
// but the content size. Without a route the buttons are hidden and the route is cleared from the
// map.
void RouteDetailForMapViewController::goMapViewWithSegmentIndex(int index, bool animated) {
  assertMainThread("RouteDetailForMapViewController::goMapViewWithSegmentIndex");
  // Called for its side effect: it loads the view, and with it the scroll view and buttons used
  // below.
  view();
  if (!currentRoute_) {
    setViewHidden(false);
    resetRouteOverlayCentered(true);
    return;
  }
  const int n = segmentCount();
  const double width = scrollView_->bounds().width();
  // One page more than there are segments, for the start and end page: 4 segments at width 280
  // make 1400.
  scrollView_->setContentSize(Size{width * (n + 1), kPageHeight});
  if (index < -2 || index >= n) return;
  currentSegment_ = index;
  setViewHidden(true);
  prevSegmentBtn_->setEnabled(currentSegment_ >= 0);
  nextSegmentBtn_->setEnabled(currentSegment_ < n - 1);
  // The pages are made anew because bus routes use another layout than car and walking routes, and
  // because a page takes its width from the scroll view when it is created.
  for (auto& page : pages_) page->removeFromSuperview();
  pages_.clear();
  for (int i = 0; i < 3; ++i) {
    pages_.push_back(currentRoute_->isTypeBus() ? getBusSegmentView() : getSegmentView());
    scrollView_->addSubview(pages_.back());
  }
  if (index == -2) return;
  if (index == -1) {
    resetRouteOverlayCentered(false);
    fitRoute();
    currentPageNumber_ = 0;
    scrollView_->setContentOffset(Point{0, 0}, animated);
    // Page 0 has its own view, so only the first segment, on page 1, needs filling here.
    updateNext();
  } else {
    resetRouteOverlayCentered(false);
    setCurrentSegment(currentSegment_, true);
    // Set before the offset, so that a scroll callback caused by the jump finds the page already
    // current and does not step the segment again. The three fill calls below read it too.
    currentPageNumber_ = currentSegment_ + 1;
    scrollView_->setContentOffset(Point{currentPageNumber_ * width, 0}, false);
    updateCurrent();
    updateNext();
    updatePrevious();
  }
  // The old start and end page has to go first, or a new one would be stacked on it at each call.
  if (pageFirst_) pageFirst_->removeFromSuperview();
  pageFirst_ = getFromAndToView();
  scrollView_->addSubview(pageFirst_);
}

// Keeps the index within the segments and, when animated is true, moves the map; with false only
// the number changes. The direction comes from comparing the old segment with the requested one,
// so a call with the segment already current counts as backward.
void RouteDetailForMapViewController::setCurrentSegment(int index, bool animated) {
  const int previous = currentSegment_;
  // The inner max keeps the upper bound from falling below 0 for a route without segments, as
  // std::clamp requires. The resulting 0 is then turned away by startSegmentAnimation.
  currentSegment_ = std::clamp(index, 0, std::max(segmentCount() - 1, 0));
  if (animated) startSegmentAnimation(currentSegment_, previous < index);
}

bool RouteDetailForMapViewController::startSegmentAnimation(int index, bool forward) {
  if (index < 0 || index >= segmentCount()) return false;
  setRouteSegment(index, forward);
  return true;
}

// Works on the selected route of the search result, not on currentRoute_, and does nothing without
// a route or a map. It frames the segment's points, puts the circle where the segment ends, and
// for car and walking routes tells the map which segment is current.
void RouteDetailForMapViewController::setRouteSegment(int index, bool forward) {
  const auto result = RouteSearchDataManager::defaultManager().result();
  const std::shared_ptr<JsonRoute> route = result ? result->selectedRoute() : nullptr;
  GVMapView* map = GVMapView::defaultMapView();
  if (!route || !map) return;
  const std::vector<RoutePoint>& points = route->points();
  const auto& segments = route->segmentsTest;
  const int n = static_cast<int>(segments.size());
  const int k = static_cast<int>(points.size());
  const RouteSegment* segment = nullptr;
  // Indices from the answer are checked against the point list: a segment that starts outside it
  // moves nothing.
  auto inside = [k](int32_t i) { return i >= 0 && i < k; };
  if (index == -1 && n > 0) {
    segment = segments[0].get();
    if (inside(segment->coorStart)) {
      const RoutePoint p = points[segment->coorStart];
      map->setCircleMapPoint({p.x, p.y});
    }
  } else if (index >= 0 && index < n) {
    segment = segments[index].get();
    const int32_t a = segment->coorStart;
    // A segment ends where the next one starts, and the last one at the final point. With 50
    // points and starts at 0, 12 and 30, segment 1 covers points 12 to 30 and segment 2 covers 30
    // to 49.
    const int32_t b = index + 1 < n ? segments[index + 1]->coorStart : k - 1;
    if (inside(a)) {
      // An end that lies outside the list or before the start shrinks the rectangle to the start
      // point, which keeps boundsOf within the list.
      const int32_t last = inside(b) && b >= a ? b : a;
      const GVRect rect = boundsOf(points, a, last);
      const RoutePoint circle = points[inside(b) ? b : a];
      map->startFocusRouteSegmentAnimation(rect, {circle.x, circle.y}, forward);
    }
  }
  if (route->isTypeCar() || route->isTypeWalk()) {
    const bool navigating = isMainScreenNavigating();
    const int type = navigating ? kNavigationRouteType : RouteSearchResultOverlay::kOverlayType;
    // The map is given the index of the segment's first point, not the segment number; -1 stands
    // for no segment.
    map->setRouteSegment(segment ? segment->coorStart : -1, segment ? type : RouteSearchResultOverlay::kOverlayType);
  }
}

// Posts the overlay notification with the centring flag as its value. When there is no current
// route it also hands the map an empty one under the overlay's type.
void RouteDetailForMapViewController::resetRouteOverlayCentered(bool centered) {
  NotificationCenter::defaultCenter().post(kGVRouteOverlayNotification, Value(centered));
  if (!currentRoute_) {
    if (GVMapView* map = GVMapView::defaultMapView()) map->showRoute(nullptr, 0, 0, nullptr, 0, nullptr, RouteSearchResultOverlay::kOverlayType);
  }
}

// Builds the sentence, distance and picture name of one segment. An index outside the route gives
// an empty description, while a valid segment without a sentence is shown as "无名路".
RouteSegmentDescription RouteDetailForMapViewController::segmentDescription(const JsonRoute& route, int index) {
  RouteSegmentDescription description;
  const auto& segments = route.segmentsTest;
  if (index < 0 || index >= static_cast<int>(segments.size())) return description;
  const RouteSegment* s = segments[index].get();
  std::string sentence;
  std::optional<std::string> action;
  int32_t length = 0;
  if (route.isTypeCar()) {
    if (const auto* car = dynamic_cast<const RouteCarSegment*>(s)) {
      sentence = car->roadName;
      action = car->action;
      length = car->roadLength;
    }
  } else if (route.isTypeBus()) {
    if (const auto* bus = dynamic_cast<const RouteBusSegment*>(s)) {
      length = bus->roadLength;
      // Null for the last segment and for a following segment that is not a bus segment; the
      // walking sentences below then leave the name empty.
      const auto* next = index + 1 < static_cast<int>(segments.size())
                             ? dynamic_cast<const RouteBusSegment*>(segments[index + 1].get())
                             : nullptr;
      const std::string directionPart = bus->direction.empty() ? std::string() : "(" + bus->direction + ")";
      if (bus->type == RouteBusSegment::kWalk) {
        std::string target;
        // The last walk leads to the route's end point; an earlier one leads to the stop where the
        // next ride begins, with the entrance added for rail.
        if (index + 1 == static_cast<int>(segments.size())) {
          target = route.endPoint ? route.endPoint->name() : std::string();
        } else if (next) {
          target = next->on + (next->type == RouteBusSegment::kRail ? next->onExit : std::string());
        }
        if (bus->isTransfer == 1) {
          sentence = stringWithFormat("换乘%@", {next ? next->name : std::string()});
        } else {
          const std::string tip = bus->tipsType == 1 ? "经天桥" : bus->tipsType == 2 ? "经地下通道" : "";
          // With direction "东", tipsType 2 and target "人民广场" this reads "向东步行经地下通道, 到达人民广场".
          // Without a tip the middle part is empty.
          sentence = stringWithFormat("向%@步行%@, 到达%@", {bus->walkDirection, tip, target});
        }
      } else if (bus->type == RouteBusSegment::kBus) {
        sentence = stringWithFormat("乘坐%@%@, 到达%@", {bus->name, directionPart, bus->off});
      } else if (bus->type == RouteBusSegment::kRail) {
        sentence = stringWithFormat("乘坐%@%@, 到达%@%@%@",
                                    {bus->name, directionPart, bus->off, bus->offExit,
                                     std::string(bus->offExit.empty() ? "" : "出站")});
      }
    } else if (const auto* walk = dynamic_cast<const RouteWalkSegment*>(s)) {
      sentence = walk->roadName;
      length = walk->roadLength;
    }
  } else if (const auto* walk = dynamic_cast<const RouteWalkSegment*>(s)) {
    // A footbridge or an underpass replaces the road name.
    sentence = walk->tipsType() == 1 ? "上过街天桥" : walk->tipsType() == 2 ? "进入地下通道" : walk->roadName;
    length = walk->roadLength;
    // On walking routes the picture comes from the action of the segment before, so the first
    // segment asks for a picture with an empty action.
    if (index > 0) {
      if (const auto* previous = dynamic_cast<const RouteWalkSegment*>(segments[index - 1].get())) action = previous->action;
    }
  }
  description.description = sentence.empty() ? "无名路" : sentence;
  description.distanceDesc = RouteUtillity::distanceToString(length);
  description.imageFileName = RouteDirection::getActionImageName(action.value_or(std::string()), "pv").value_or(std::string());
  return description;
}

// Fills whichever views the page has, found by tag, so one method serves both layouts: bus pages
// have only the bus sentence, the others a picture, a distance and a sentence.
void RouteDetailForMapViewController::updatePage(View& page, const RouteSegmentDescription& description) {
  if (auto* image = dynamic_cast<ImageView*>(page.viewWithTag(kImageTag))) {
    // An empty name clears the picture; otherwise a reused page would keep the one from its former
    // segment.
    image->setImage(description.imageFileName.empty() ? nullptr : imageNamedIfPresent(description.imageFileName));
  }
  if (auto* distance = dynamic_cast<Label*>(page.viewWithTag(kDistanceTag))) distance->setText(description.distanceDesc);
  if (auto* sentence = dynamic_cast<Label*>(page.viewWithTag(kSentenceTag))) sentence->setText(description.description);
  if (auto* bus = dynamic_cast<Label*>(page.viewWithTag(kBusSentenceTag))) {
    const double width = page.bounds().width();
    bus->setFrame(Rect(0, 29, width - 50, 90));
    bus->setText(description.description);
    bus->setLineBreakMode(LineBreakMode::WordWrapping);
    bus->setNumberOfLines(0);
    const Size size = sizeOfText(description.description, *bus->font(), width - 50, LineBreakMode::CharWrapping);
    // Centres the text by its measured height. On a page 280 wide the text is 230 wide and starts
    // at 25.
    bus->setFrame(Rect((width - (width - 50)) / 2, (page.bounds().height() - size.height) / 2, width - 50, size.height));
  }
}

// Writes a segment into one of the three page views and moves that view to its page number. The
// entry is taken modulo 3, so neighbouring pages never share a view: around page 4, pages 3, 4 and
// 5 use views 0, 1 and 2.
void RouteDetailForMapViewController::fill(int entry, int segment, int pageNumber) {
  if (!currentRoute_ || pages_.size() != 3) return;
  View& page = *pages_[static_cast<size_t>(entry) % 3];
  updatePage(page, segmentDescription(*currentRoute_, segment));
  const Rect frame = page.frame();
  page.setFrame(Rect(frame.width() * pageNumber, frame.y(), frame.width(), frame.height()));
}

void RouteDetailForMapViewController::updateCurrent() { fill(currentPageNumber_, currentSegment_, currentPageNumber_); }

// After a step forward the current page is already filled, so only the one beyond it is written,
// over the view that is now two pages behind. Nothing is done at the last segment.
void RouteDetailForMapViewController::updateNext() {
  if (currentSegment_ < segmentCount() - 1) fill(currentPageNumber_ + 1, currentSegment_ + 1, currentPageNumber_ + 1);
}

void RouteDetailForMapViewController::updatePrevious() {
  // Adding 2 picks the same view as subtracting 1, modulo 3, without going negative: for page 4, 6
  // and 3 both give view 0. Before segment 0 comes the start and end page, which is not one of the
  // three.
  if (currentSegment_ >= 1) fill(currentPageNumber_ + 2, currentSegment_ - 1, currentPageNumber_ - 1);
}

// Only starts the scroll; the segment and the map change in scrollViewDidScroll as the offset
// passes the halfway mark. The last page is number n, so forward needs p < n and back needs p >=
// 1.
void RouteDetailForMapViewController::prevNextChange(const Button& sender) {
  const double width = scrollView_->bounds().width();
  const int p = pageOf(scrollView_->contentOffset().x, width);
  const int n = segmentCount();
  if (sender.tag() == 1 && p < n) {
    count("I_R_C_N_B");
    scrollView_->setContentOffset(Point{(p + 1) * width, 0}, true);
  } else if (sender.tag() == 0 && p >= 1) {
    count("I_R_C_P_B");
    scrollView_->setContentOffset(Point{(p - 1) * width, 0}, true);
  }
}

// Runs many times during one swipe. Comparing the rounded page with currentPageNumber_ makes each
// page change act once, when the halfway mark is crossed.
void RouteDetailForMapViewController::scrollViewDidScroll(ScrollView& scrollView) {
  const int p = pageOf(scrollView.contentOffset().x, scrollView.frame().width());
  const int n = segmentCount();
  // Pulling past either end can round to -1 or n + 1, which are not pages.
  if (p < 0 || p > n) return;
  if (p == currentPageNumber_ + 1) {
    count("I_R_NS_CAR");
    // From the start and end page, where the segment is -1, this goes to segment 0 and counts as
    // forward.
    setCurrentSegment(currentSegment_ + 1, true);
    currentPageNumber_ = p;
    updateNext();
  } else if (currentPageNumber_ == p + 1) {
    count("I_R_PS_CAR");
    if (currentSegment_ > 0) {
      setCurrentSegment(currentSegment_ - 1, true);
    } else if (currentSegment_ == 0) {
      // Going back from segment 0 returns to the start and end page: no segment is current and the
      // whole route is shown again.
      currentSegment_ = -1;
      resetRouteOverlayCentered(false);
      fitRoute();
    }
    currentPageNumber_ = p;
    updatePrevious();
  }
  prevSegmentBtn_->setEnabled(p > 0);
  nextSegmentBtn_->setEnabled(p < n);
}

void RouteDetailForMapViewController::setViewHidden(bool hidden) {
  // YES shows the two buttons, NO hides them.
  prevSegmentBtn_->setHidden(!hidden);
  nextSegmentBtn_->setHidden(!hidden);
}

std::shared_ptr<View> RouteDetailForMapViewController::getSegmentView() {
  auto page = pageView(scrollView_->bounds().width());
  auto image = std::make_shared<ImageView>(Rect(15, 0, 60, 60));
  image->setTag(kImageTag);
  page->addSubview(image);
  auto distance = createLabel("", Font::named("Helvetica", 18), GVColor::blackTextColor(), Rect(0, 60, 90, 18));
  distance->setTag(kDistanceTag);
  distance->setTextAlignment(TextAlignment::Center);
  page->addSubview(distance);
  auto sentence = createLabel("", Font::named("Helvetica-Bold", 24), GVColor::blackTextColor(), Rect(75, 29, 200, 24));
  sentence->setTag(kSentenceTag);
  sentence->setTextAlignment(TextAlignment::Center);
  page->addSubview(sentence);
  return page;
}

// A bus page is a single wrapping sentence; updatePage sets its final frame once the text is
// known.
std::shared_ptr<View> RouteDetailForMapViewController::getBusSegmentView() {
  auto page = pageView(scrollView_->bounds().width());
  auto sentence = createLabel("", Font::named("Helvetica-Bold", 16), GVColor::blackTextColor(),
                              Rect(0, 29, page->bounds().width() - 50, 90));
  sentence->setTag(kBusSentenceTag);
  sentence->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  page->addSubview(sentence);
  return page;
}

// Builds page 0: start name, arrow and end name on one line, with the route summary below. Without
// a route the page stays empty.
std::shared_ptr<View> RouteDetailForMapViewController::getFromAndToView() {
  const double w = view()->bounds().width() - prevSegmentBtn_->frame().width();
  auto page = std::make_shared<View>(Rect(0, 2, w, kPageHeight));
  page->setBackgroundColor(std::nullopt);
  page->setClipsToBounds(true);
  if (!currentRoute_) return page;
  const auto nameFont = Font::named("Helvetica-Bold", 20);
  const std::string start = currentRoute_->startPoint ? currentRoute_->startPoint->name() : "";
  const std::string end = currentRoute_->endPoint ? currentRoute_->endPoint->name() : "";
  const double l = sizeOfText(start, *nameFont).width;
  const double t = sizeOfText(end, *nameFont).width;
  const auto arrow = imageNamedIfPresent(kArrowImage);
  // Without the arrow image its place is still kept, at 16 by 16, so the names do not run
  // together.
  const Size arrowSize = arrow ? arrow->size() : Size{16, 16};
  const double h = (w - 24 - arrowSize.width) / 2;
  double startWidth, endWidth;
  // The shorter name is placed first, up to half the room, and the longer one may use what is
  // left. With w = 280 and a 16 wide arrow, h is 120; names of 60 and 200 get 60 and 180, which
  // together with the arrow and the margins of 12 fill the line exactly.
  if (l < t) {
    startWidth = std::min(l, h);
    endWidth = std::min(t, 2 * h - startWidth);
  } else {
    endWidth = std::min(t, h);
    startWidth = std::min(l, 2 * h - endWidth);
  }
  auto startLabel = createLabel(start, nameFont, GVColor::blackTextColor(), Rect(12, 23, startWidth, 26));
  // Limited to one line, since createLabel sets no limit and a name cut to its width would wrap.
  startLabel->setNumberOfLines(1);
  page->addSubview(startLabel);
  auto arrowView = std::make_shared<ImageView>(Rect(12 + startWidth, 23, arrowSize.width, arrowSize.height));
  arrowView->setImage(arrow);
  page->addSubview(arrowView);
  auto endLabel = createLabel(end, nameFont, GVColor::blackTextColor(), Rect(12 + startWidth + arrowSize.width, 23, endWidth, 26));
  endLabel->setNumberOfLines(1);
  page->addSubview(endLabel);
  std::string summary = currentRoute_->description;
  // The taxi fare is added only when the search manager has one.
  if (auto fee = RouteSearchDataManager::defaultManager().currentTaxiFee()) summary += stringWithFormat(", 打车%@元", {*fee});
  page->addSubview(createLabel(summary, Font::named("Helvetica", 16), GVColor::darkTextColor(), Rect(12, 49, w - 24, 24)));
  return page;
}
