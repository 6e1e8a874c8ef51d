/*
 * Builds the card for one car route and keeps its head and step list in step with the route. A
 * route may be set before or after the view loads: setRoute stores it, and updateUI fills the
 * labels once both exist. The step list belongs to a second controller, `detail_`, made either on
 * the main queue after the card is scrolled up, or at once by changeCurrentCardViewController.
 * From then on each new route is passed to it as well. Whether the main screen is navigating
 * changes what the start button does and how the list is dressed.
 */
#include "route/cards/car_route_detail_header_view_controller.hpp"

#include "platform/foundation/dispatch_queue.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/model/route_utillity.hpp"
#include "route/results/main_screen_mode.hpp"
#include "widgets/gv_color.hpp"

using namespace platform;

namespace {

const Color kGrey{0.8, 0.8, 0.8, 1};
const Color kLine = Color::rgb255(220, 220, 220);

std::shared_ptr<Label> makeLabel(const Rect& frame, double size, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::named("Helvetica", size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  return label;
}

}  // namespace

CarRouteDetailHeaderViewController::CarRouteDetailHeaderViewController()
    : GVCardViewController("CarRouteDetailHeaderViewController") {}

CarRouteDetailHeaderViewController::~CarRouteDetailHeaderViewController() {
  // The detail controller was given `this` as a plain pointer, so the link is cut in case
  // something else keeps it alive longer than the card.
  if (detail_) detail_->setCarRouteDetailHeaderViewController(nullptr);
}

void CarRouteDetailHeaderViewController::loadView() {
  // Only a starting size; the autoresizing masks below adapt the parts when the container resizes
  // the card.
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  // The buttons live in the view this controller owns, so a strong reference in their handlers
  // would form a cycle and keep the card alive for good.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<CarRouteDetailHeaderViewController>(weak.lock()); };

  // The head: a tap anywhere but the start button asks the container to expand or shrink.
  topButton_ = Button::buttonWithType(ButtonType::Custom);
  // Stops 64 points short of the right edge, where the start button sits: 256 wide on the
  // 320-point root.
  topButton_->setFrame(Rect(0, 0, width - 64, kHeadHeight));
  topButton_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  topButton_->addTarget(this, ControlEventTouchUpInside, [self](Control& sender, const Event*) {
    if (auto card = self()) card->buttonClickEvent(static_cast<Button*>(&sender));
  });
  root->addSubview(topButton_);
  descriptionLabel_ = std::make_shared<GVAttributedTextLabel>(Rect(12, 10, width - 88, 22));
  // The label lies over the top button, so it must let taps through to it.
  descriptionLabel_->setUserInteractionEnabled(false);
  root->addSubview(descriptionLabel_);
  coreSegmentLabel_ = makeLabel(Rect(12, 36, width - 88, 18), 13, GVColor::darkTextColor());
  coreSegmentLabel_->setUserInteractionEnabled(false);
  root->addSubview(coreSegmentLabel_);
  trafficTypeLabel_ = makeLabel(Rect(12, 58, 40, 18), 13, GVColor::darkTextColor());
  root->addSubview(trafficTypeLabel_);
  lightImageView_ = std::make_shared<ImageView>(Rect(56, 60, 14, 14));
  lightImageView_->setImage(imageNamedIfPresent("icon_traffic_light.png"));
  root->addSubview(lightImageView_);
  lightCountLabel_ = makeLabel(Rect(74, 58, 40, 18), 13, GVColor::darkTextColor());
  root->addSubview(lightCountLabel_);

  // The divider sits just left of the start button, with 14 points free above and below: 85 - 28
  // leaves it 57 high.
  gapButtonLeftImageView_ = std::make_shared<View>(Rect(width - 65, 14, 1, kHeadHeight - 28));
  gapButtonLeftImageView_->setBackgroundColor(kLine);
  gapButtonLeftImageView_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  root->addSubview(gapButtonLeftImageView_);
  buttonNavigation_ = Button::buttonWithType(ButtonType::Custom);
  buttonNavigation_->setFrame(Rect(width - 64, 0, 64, kHeadHeight));
  buttonNavigation_->setTitle("开始导航", ControlStateNormal);
  buttonNavigation_->setTitleColor(Color::rgb255(46, 123, 228), ControlStateNormal);
  buttonNavigation_->titleLabel().setFont(Font::systemFont(13));
  buttonNavigation_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  buttonNavigation_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto card = self()) card->buttonNavigationEvent();
  });
  root->addSubview(buttonNavigation_);

  // The line under the head: thin while the step list rests at its top, thick once it scrolls.
  thinShadowImageView_ = std::make_shared<View>(Rect(0, kHeadHeight - 1, width, 1));
  thinShadowImageView_->setBackgroundColor(kLine);
  thinShadowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(thinShadowImageView_);
  thickShadowImageView_ = std::make_shared<View>(Rect(0, kHeadHeight - 1, width, 4));
  thickShadowImageView_->setBackgroundColor(Color::rgb255(200, 200, 200));
  thickShadowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // Starts hidden, as a new list rests at its top.
  thickShadowImageView_->setHidden(true);
  root->addSubview(thickShadowImageView_);
  setView(root);
}

void CarRouteDetailHeaderViewController::viewDidLoad() {
  GVCardViewController::viewDidLoad();
  // Catches up with a route that was set before the view was loaded, when setRoute could only
  // store it.
  updateUI();
  if (detail_) {
    detail_->setRoute(route_);
    detail_->setCarRouteDetailHeaderViewController(this);
  }
}

void CarRouteDetailHeaderViewController::setRoute(std::shared_ptr<JsonRoute> route) {
  route_ = std::move(route);
  // Touching the labels before loadView has made them would fail; viewDidLoad does the rest of the
  // work later.
  if (!isViewLoaded()) return;
  updateUI();
  if (detail_) {
    detail_->setRoute(route_);
    detail_->setCarRouteDetailHeaderViewController(this);
  }
}

std::optional<AttributedString> CarRouteDetailHeaderViewController::getAttributedStringFromDictionary(const Value& dictionary) {
  if (!dictionary.isDictionary() || !dictionary.contains("distanceInfo")) return std::nullopt;
  const std::string distance = dictionary["distanceInfo"].asString();
  const std::string time = dictionary["time"].asString();
  // With "12公里" and "20分钟" the text is "12公里 | 20分钟", 11 units long: the distance covers 0 to 3
  // and the time starts at 11 - 4 = 7.
  AttributedString text(stringWithFormat("%@ | %@", {distance, time}));
  ParagraphStyle paragraph;
  paragraph.alignment = TextAlignment::Justified;
  paragraph.lineSpacing = 0;
  paragraph.lineBreakMode = LineBreakMode::WordWrapping;
  // The plain grey style goes on the whole text first; the ranges below then override it, which
  // leaves only the separator grey.
  text.setFont(0, text.length(), Font::named("Helvetica", 17));
  text.setForegroundColor(0, text.length(), kGrey);
  text.setParagraphStyle(0, text.length(), paragraph);
  // Without a distance nothing is emphasised, not even the time.
  if (!distance.empty()) {
    const auto bold = Font::named("Helvetica-Bold", 17);
    // Ranges count UTF-16 units, not the bytes of the string: "公" is three bytes in UTF-8 but one
    // unit.
    const size_t distanceLength = utf16Length(distance);
    const size_t timeLength = utf16Length(time);
    text.setFont(0, distanceLength, bold);
    text.setForegroundColor(0, distanceLength, GVColor::blackTextColor());
    text.setFont(text.length() - timeLength, timeLength, bold);
    text.setForegroundColor(text.length() - timeLength, timeLength, GVColor::blackTextColor());
  }
  return text;
}

std::string CarRouteDetailHeaderViewController::coreSegmentText(const JsonRoute& route) {
  std::string names;
  const auto& layers = route.segmentLayers;
  for (size_t i = 0; i < layers.size(); ++i) {
    // Null and unnamed groups are passed over. Three groups named A, B and C give "途经：A、B、C".
    if (!layers[i] || layers[i]->name.empty()) continue;
    names += layers[i]->name;
    if (i + 1 < layers.size()) names += "、";
  }
  return "途经：" + names;
}

void CarRouteDetailHeaderViewController::updateUI() {
  // Needs both a route and the labels, so it may be called at any time.
  if (!route_ || !isViewLoaded()) return;
  const Value info = Value::dictionary(
      {{"distanceInfo", route_->distanceInfo}, {"time", RouteUtillity::minutesToString(route_->time)}});
  // `info` always holds "distanceInfo", so the fallback merely unwraps the optional.
  descriptionLabel_->setText(getAttributedStringFromDictionary(info).value_or(AttributedString()));
  coreSegmentLabel_->setText(coreSegmentText(*route_));
  switch (route_->trafficOverview) {
    case 0:
      trafficTypeLabel_->setText("畅通");
      trafficTypeLabel_->setTextColor(Color::rgb255(163, 206, 111));
      break;
    case 1:
      trafficTypeLabel_->setText("缓慢");
      trafficTypeLabel_->setTextColor(Color::rgb255(255, 157, 69));
      break;
    case 2:
      trafficTypeLabel_->setText("拥堵");
      trafficTypeLabel_->setTextColor(Color::rgb255(246, 100, 80));
      break;
    default:
      break;
  }
  lightCountLabel_->setText(stringWithFormat("%d", {int64_t(route_->lightCount)}));
  if (detail_) {
    View& card = *view();
    const std::shared_ptr<View> list = detail_->view();
    const Rect frame = list->frame();
    // Keeps the list's own x and width but fits it under the head: a 480-point card leaves it 395
    // points.
    list->setFrame(Rect(frame.x(), kHeadHeight, frame.width(), card.bounds().height() - kHeadHeight));
    // Adding it again would bring it to the front, above the head's views, and undo the order
    // makeDetail chose.
    if (list->superview() != &card) card.addSubview(list);
  }
}

void CarRouteDetailHeaderViewController::buttonClickEvent(Button* sender) {
  if (GVCardViewControllerDelegate* container = delegate()) container->cardViewControllerDidClickTopButton(*this, sender);
}

void CarRouteDetailHeaderViewController::buttonNavigationEvent() {
  // During navigation the button doesn't start anything: it takes the list title and icon, and the
  // card leaves the screen.
  if (isMainScreenNavigating()) {
    buttonNavigation_->setTitle("导航", ControlStateNormal);
    buttonNavigation_->setImage(imageNamedIfPresent("iconlist_normal.png"), ControlStateNormal);
    buttonNavigation_->setImage(imageNamedIfPresent("iconlist_normal.png"), ControlStateHighlighted);
    view()->removeFromSuperview();
    return;
  }
  // The card itself goes along as the sender, so an observer can read the route from it.
  NotificationCenter::defaultCenter().post(kGVStartNavigationNotification,
                                           std::static_pointer_cast<CarRouteDetailHeaderViewController>(shared_from_this()));
}

void CarRouteDetailHeaderViewController::setScrollEnabled(bool enabled) {
  // Dropped when there is no step list yet; the setting isn't remembered for a list made later.
  if (!detail_ || !detail_->carRouteDetailTableView()) return;
  // Runs while the table can still scroll, just before it is locked.
  if (!enabled) detail_->updateTableViewUI();
  detail_->carRouteDetailTableView()->setScrollEnabled(enabled);
}

void CarRouteDetailHeaderViewController::verticalDidScroll(Point offset) {
  // Only an upward offset asks for the list. This may be called many times in one drag, as the
  // method below queues the work once.
  if (offset.y > 0) loadDetailCardControllerIfNeeded();
}

void CarRouteDetailHeaderViewController::loadDetailCardControllerIfNeeded() {
  if (detail_ || detailQueued_) return;
  detailQueued_ = true;
  // Made on the next turn of the main queue; the card stays alive until then.
  auto self = std::static_pointer_cast<CarRouteDetailHeaderViewController>(shared_from_this());
  MainQueue::async([self] {
    // Cleared before the list is made; from here on `detail_` itself prevents a second one.
    self->detailQueued_ = false;
    self->makeDetail();
  });
}

void CarRouteDetailHeaderViewController::makeDetail() {
  // Checked again because changeCurrentCardViewController may have made the list while the queued
  // call was waiting.
  if (detail_) return;
  View& card = *view();
  detail_ = std::make_shared<CarRouteDetailViewController>();
  const std::shared_ptr<View> list = detail_->view();
  list->setFrame(Rect(0, kHeadHeight, card.bounds().width(), card.bounds().height() - kHeadHeight));
  list->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Index 0 puts the list behind the head, so the buttons and the shadow lines stay on top.
  card.insertSubview(list, 0);
  if (isMainScreenNavigating()) {
    auto background = std::make_shared<ImageView>(Rect(0, -5, card.bounds().width(), 92));
    background->setImage(imageNamedIfPresent("details_bg.png"));
    background->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    // Inserted at 0 after the list, so it ends up behind the list as well. It spans -5 to 87, two
    // points past the head.
    card.insertSubview(background, 0);
  }
  detail_->setRoute(route_);
  detail_->setCarRouteDetailHeaderViewController(this);
}

void CarRouteDetailHeaderViewController::changeCurrentCardViewController() {
  if (!isMainScreenNavigating()) return;
  buttonNavigation_->setHidden(true);
  gapButtonLeftImageView_->setHidden(true);
  const Rect frame = coreSegmentLabel_->frame();
  // With the start button hidden the roads get the full width, less the left inset on both sides:
  // 320 - 2 * 12 = 296 instead of 232.
  coreSegmentLabel_->setFrame(Rect(frame.x(), frame.y(), view()->bounds().width() - 2 * frame.x(), frame.height()));
  // Made directly rather than queued, because the next line needs `detail_`; it does nothing if
  // the list exists.
  makeDetail();
  detail_->updateTableViewUI();
}
