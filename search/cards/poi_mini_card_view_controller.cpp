/*
 * Shows one place as a card: a head with texts and buttons, and a detail card laid beneath it on
 * the first upward scroll. setAnnotation takes the place, handleSpecialPoi adopts a fuller model
 * from the shared cache or requests one, and updateUI refills the head. The answer arrives in
 * connectionItemDidFinish, which updates the model, caches it and refills the head again.
 * Notifications from the container switch between the mini and expanded layouts. Drawing waits
 * until the view is loaded; viewDidLoad then shows the place set so far.
 */
#include "search/cards/poi_mini_card_view_controller.hpp"

#include <cmath>

#include "core/coordinate_transformer.hpp"
#include "core/gv_cache.hpp"
#include "core/server_addresses.hpp"
#include "map/view/gv_map_view.hpp"
#include "markers/gv_annotation_view.hpp"
#include "markers/gv_place_annotation.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "search/cards/place_card_services.hpp"
#include "search/cards/poi_detail_card_controller.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/poi_detail.hpp"
#include "search/poi_detail_answer.hpp"
#include "search/poi_search_data_manager.hpp"
#include "search/point_info_from_json_poi_info.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "widgets/qbk_button.hpp"

using namespace platform;

namespace {

constexpr double kTitleX = 15;
constexpr double kButtonWidth = 52;
const Color kHighlight = Color{0.89453125, 0.89453125, 0.89453125, 1};
const Color kTitleColor = Color::rgb255(34, 34, 34);
const Color kMiniGrey = Color::rgb255(120, 120, 120);

// Reals lose their fraction, so 100 and 100.7 both give "100". A value that is neither text nor
// number gives an empty string.
std::string miniTextOf(const Value& value) {
  if (value.isString()) return value.asString();
  if (value.isInteger()) return std::to_string(value.asInt());
  if (value.isReal()) return std::to_string(static_cast<int64_t>(value.asDouble()));
  return {};
}

std::shared_ptr<Label> makeLabel(const Rect& frame, double size, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  return label;
}

std::shared_ptr<Button> makeHeadButton(const Rect& frame, const std::string& title, const char* image) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(frame);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(Color::rgb255(60, 110, 200), ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(11));
  if (image) button->setImage(imageNamed(image), ControlStateNormal);
  return button;
}

}  // namespace

POIMiniCardViewController::POIMiniCardViewController() : GVCardViewController("POIMiniCardViewController") {
  auto& center = NotificationCenter::defaultCenter();
  observers_.push_back(center.addMainThreadObserver(kGVAnnotaionViewDidUpdateNotification, [this](const Notification& n) {
    const auto* view = std::any_cast<std::shared_ptr<GVAnnotationView>>(&n.object);
    if (!view || !*view || !annotation_) return;
    const auto* model = dynamic_cast<const GVPlaceAnnotation*>((*view)->annotation().get());
    if (model && model->place() == annotation_ && isViewLoaded()) updateUI();
  }));
  observers_.push_back(center.addMainThreadObserver(GVPOIMiniDetailDidShowNotification,
                                                    [this](const Notification&) { layoutMini(); }));
  observers_.push_back(center.addMainThreadObserver(GVPOIMiniDetailDidExpandNotification,
                                                    [this](const Notification&) { layoutExpanded(); }));
}

POIMiniCardViewController::~POIMiniCardViewController() = default;

void POIMiniCardViewController::viewDidLoad() {
  GVCardViewController::viewDidLoad();
  // The head comes first because updateUI returns at once while head_ is null.
  buildHead();
  updateUI();
}

void POIMiniCardViewController::buildHead() {
  View& root = *view();
  root.setBackgroundColor(std::nullopt);
  const double width = root.bounds().width() > 0 ? root.bounds().width() : 320;
  head_ = std::make_shared<View>(Rect(0, 0, width, kHeadHeight));
  head_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  head_->setBackgroundColor(Color::whiteColor());
  root.addSubview(head_);

  std::weak_ptr<ViewController> weak = weak_from_this();
  // The card owns the buttons and they hold their handlers, so capturing a shared_ptr to the card
  // would form a cycle and keep it alive for good.
  auto self = [weak] { return std::static_pointer_cast<POIMiniCardViewController>(weak.lock()); };

  // Added before the labels, so that they are drawn over its highlight. At width 320 it covers 320
  // - 2 * 52 = 216 points and leaves the rest to the two buttons.
  topButton_ = Button::buttonWithType(ButtonType::Custom);
  topButton_->setFrame(Rect(0, 0, width - 2 * kButtonWidth, kHeadHeight));
  topButton_->setBackgroundImage(createImageWithColor(kHighlight), ControlStateHighlighted);
  topButton_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto card = self()) card->handleTopButton();
  });
  head_->addSubview(topButton_);

  titleLabel_ = makeLabel(Rect(kTitleX, 24, width - 2 * kButtonWidth - kTitleX - 4, 22), 18, kTitleColor);
  titleLabel_->setLineBreakMode(LineBreakMode::TruncatingTail);
  head_->addSubview(titleLabel_);
  addressLabel_ = makeLabel(Rect(kTitleX, 48, width - 2 * kButtonWidth - kTitleX - 4, 18), 13, kMiniGrey);
  addressLabel_->setLineBreakMode(LineBreakMode::TruncatingTail);
  head_->addSubview(addressLabel_);

  commentStarsPanel_ = std::make_shared<View>(Rect(kTitleX, 44, 70, 16));
  starsView_ = std::make_shared<GVStarsView>(Rect(0, 2, 70, 12));
  commentStarsPanel_->addSubview(starsView_);
  head_->addSubview(commentStarsPanel_);
  priceLabel_ = makeLabel(Rect(112, 42, 100, 18), 13, kMiniGrey);
  head_->addSubview(priceLabel_);

  distancePanel_ = std::make_shared<View>(Rect(kTitleX, 60, width - 2 * kButtonWidth - kTitleX - 4, 18));
  auto information = makeLabel(Rect(0, 0, 110, 18), 12, kMiniGrey);
  // The two labels in this panel have no members of their own; updateUI finds them by their tags.
  information->setTag(kInformationLabelTag);
  distancePanel_->addSubview(information);
  auto distance = makeLabel(Rect(112, 0, 100, 18), 12, kMiniGrey);
  distance->setTag(kDistanceLabelTag);
  distancePanel_->addSubview(distance);
  head_->addSubview(distancePanel_);

  buttonCircum_ = makeHeadButton(Rect(width - 2 * kButtonWidth, 0, kButtonWidth, kHeadHeight), "周边", nullptr);
  buttonCircum_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto card = self()) card->handleAroundSearch();
  });
  buttonRoute_ = makeHeadButton(Rect(width - kButtonWidth, 0, kButtonWidth, kHeadHeight), "路线", "bubble_route.png");
  buttonRoute_->addTarget(this, ControlEventTouchUpInside, [self](Control&, const Event*) {
    if (auto card = self()) card->handleRouteButton();
  });
  for (auto* button : {buttonCircum_.get(), buttonRoute_.get()}) {
    button->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    QBKButton::makeImageTitleAdjust(*button);
    head_->addSubview(button->shared_from_this());
  }
  for (auto* button : {topButton_.get(), buttonCircum_.get(), buttonRoute_.get()}) {
    button->setBackgroundImage(createImageWithColor(kHighlight), ControlStateHighlighted);
    button->setExclusiveTouch(true);
  }

  // The line under the head: thin while the detail table rests at its top, thick once it scrolls.
  thinShadowImageView_ = std::make_shared<View>(Rect(0, kHeadHeight - 1, width, 1));
  thinShadowImageView_->setBackgroundColor(Color::rgb255(220, 220, 220));
  thinShadowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  head_->addSubview(thinShadowImageView_);
  thickShadowImageView_ = std::make_shared<View>(Rect(0, kHeadHeight - 3, width, 3));
  thickShadowImageView_->setBackgroundColor(Color::rgb255(190, 190, 190));
  thickShadowImageView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  thickShadowImageView_->setHidden(true);
  head_->addSubview(thickShadowImageView_);
}

void POIMiniCardViewController::setAnnotation(std::shared_ptr<JsonPOIInfo> place) {
  assertMainThread("POIMiniCardViewController::setAnnotation");
  if (place != annotation_) annotation_ = std::move(place);
  // May replace annotation_ with the cached model, so it must run before updateUI. Afterwards
  // annotation_ need not be the object that was passed in.
  handleSpecialPoi();
  if (isViewLoaded()) updateUI();
}

void POIMiniCardViewController::setIsFocusMinCard(bool focus) {
  // The flag is kept even while there is no detail card, which receives it on creation.
  isFocusMinCard_ = focus;
  if (detailCardController_) detailCardController_->setPOI(annotation_, focus);
}

// Serves as both the cache key and the request's context, which is how an answer is matched to its
// place. A place named "Cafe" at 100, 200 gives "Cafe__100__200".
std::string POIMiniCardViewController::lookupKey(const JsonPOIInfo& place) {
  return place.name() + "__" + miniTextOf(place.pointx()) + "__" + miniTextOf(place.pointy());
}

// An empty result means that no lookup is made. A clickable place is looked up by name and
// position and so needs no uid. The others need one, and long-pressed places and rich ones with
// poitype 0 are skipped. A place with uid "u1" and poitype 2 that passes these checks gets
// "&uid=u1&tp=2" followed by the common parameters.
std::string POIMiniCardViewController::lookupURL(const JsonPOIInfo& place) {
  const std::string common = PlaceCardServices::shared().commonQueryParameters
                                 ? PlaceCardServices::shared().commonQueryParameters()
                                 : std::string();
  const auto& category = place.category();
  if (category && *category == kPOICategoryClickable) {
    const std::string name =
        addingPercentEscapes(place.name(), TextEncoding::GB18030, {}, kURLArgumentCharactersToEscape).value_or("");
    const _ZGMapPoint point = place.coordinate();
    char position[96];
    // %lf prints six decimals, so "&lo=116.403900&la=39.915100" takes 27 of the 96 characters.
    // snprintf would cut a longer text rather than write past the end.
    std::snprintf(position, sizeof position, "&lo=%lf&la=%lf", CoordinateTransformer::clientXToLongitude(point.x),
                  CoordinateTransformer::clientYToLatitude(point.y));
    return serverURL(kRouteServiceServerSetting, "?qt=mbase&ver=1&s=2&fm=1&output=jsonp&enable_xp=1&wd=" + name +
                                                     position + common);
  }
  if ((category && *category == kPOICategoryLongPressed) || place.uid().empty()) return {};
  if (place.isRich() && place.poitype() == 0) return {};
  return serverURL(kRouteServiceServerSetting, "?qt=dt&s=2&fm=1&enable_xp=1&uid=" + place.uid() +
                                                   "&tp=" + std::to_string(place.poitype()) + common);
}

// Tells three cache states apart: no entry starts a request, the placeholder means that one was
// already sent, and a stored model replaces annotation_.
void POIMiniCardViewController::handleSpecialPoi() {
  if (!annotation_) return;
  const std::string url = lookupURL(*annotation_);
  if (url.empty()) return;
  const std::string key = lookupKey(*annotation_);
  const std::shared_ptr<GVCache> cache = GVCache::sharedCache();
  const std::any entry = cache->cacheObjectForKey(key);
  if (!entry.has_value()) {
    auto delegate = std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this());
    GVConnectionPool::defaultConnectionPool().addConcurrentTask(
        GVConnectionItem::itemWithCmd(kPlaceLookupCommand, url, delegate, key));
    // From here on, another card with the same key or a repeated setAnnotation finds the
    // placeholder and does not send the lookup again.
    cache->setCacheObject(PlaceCardPending{}, key);
    return;
  }
  if (const auto* found = std::any_cast<std::shared_ptr<JsonPOIInfo>>(&entry)) annotation_ = *found;
}

void POIMiniCardViewController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() != kPlaceLookupCommand || !annotation_) return;
  const auto* context = std::any_cast<std::string>(&item->context());
  // Computed before the content changes, since the name may change with it; the result has to be
  // stored under the key it was requested with.
  const std::string key = lookupKey(*annotation_);
  // A card can be given another place while its request runs. An answer whose key differs from the
  // present place's is ignored, so that it does not overwrite the wrong model.
  if (!context || *context != key) return;
  const std::shared_ptr<GVCache> cache = GVCache::sharedCache();
  const std::optional<std::string> text = item->responseString(true);
  auto parsed = text ? parseJSON(*text) : Result<Value>(Error{});
  if (!parsed.ok() || !parsed->isDictionary()) return;  // the placeholder stays
  const Value& root = *parsed;
  const Value& info = root["info"];
  if (!info.isDictionary()) {
    // With the placeholder gone, the next setAnnotation for this place asks again.
    cache->removeObjectForKey(key);
    return;
  }
  const Value& detail = root["detail"];
  const int64_t type = info["type"].asInt();
  if (info["error"].asInt() != 0 || !detail.isDictionary() ||
      (type != kPOIDetailAnswerWholePlace && type != kPOIDetailAnswerNormalPlace && type != kPOIDetailAnswerPlace)) {
    cache->removeObjectForKey(key);
    return;
  }
  if (type == kPOIDetailAnswerWholePlace) {
    // The place's present coordinates are copied into the new content first, so that they survive
    // the update.
    Value content = detail;
    content.set("pointx", annotation_->pointx());
    content.set("pointy", annotation_->pointy());
    annotation_->updateWithContent(content);
  } else if (type == kPOIDetailAnswerNormalPlace) {
    // Works on a copy of the present content, so fields that the answer lacks are kept. An empty
    // xpinfo does not overwrite an existing one.
    Value content = annotation_->content();
    const Value& xpinfo = detail["xpinfo"];
    if (xpinfo.isDictionary() && xpinfo.size() > 0) content.set("xpinfo", xpinfo);
    if (detail["richInfo"].isDictionary()) content.set("richInfo", detail["richInfo"]);
    annotation_->mutableContent() = std::move(content);
  } else {
    Value content = annotation_->content();
    const Value& poi = detail["poi"];
    if (poi.isDictionary()) {
      content.set("uid", poi["uid"]);
      content.set("poitype", poi["poitype"]);
    }
    if (detail["xpinfo"].isDictionary()) content.set("xpinfo", detail["xpinfo"]);
    // Stored once before parsing, so that poiDetailWithPOI is given the new uid and poitype, and
    // again below with the address that parsing yields.
    annotation_->mutableContent() = content;
    std::shared_ptr<POIDetail> kind = POIDetail::poiDetailWithPOI(annotation_);
    kind->parseDetail(*text);
    content.set("addr", kind->address());
    annotation_->mutableContent() = std::move(content);
    // The raw answer is cached under the detail card's key, which is taken only now because it is
    // made from the updated place.
    cache->setCacheObject(*text, POIDetailCardController::detailKey(*annotation_));
  }
  // Overwrites the placeholder, so later lookups with this key adopt the model without a request.
  cache->setCacheObject(annotation_, key);
  if (isViewLoaded()) updateUI();
}

void POIMiniCardViewController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                               const Error&) {
  if (item->cmd() != kPlaceLookupCommand || !annotation_) return;
  const auto* context = std::any_cast<std::string>(&item->context());
  // Removes the placeholder so that the place can be asked for again; left in the cache, it would
  // hold back further lookups with this key.
  if (context && *context == lookupKey(*annotation_)) GVCache::sharedCache()->removeObjectForKey(*context);
}

// Fractions are cut, not rounded: 999.9 gives "999米", 1000 still gives "1000米" and 1999 gives
// "1公里".
std::string POIMiniCardViewController::distanceText(double metres) {
  if (metres <= 1000) return std::to_string(static_cast<int64_t>(metres)) + "米";
  return std::to_string(static_cast<int64_t>(metres / 1000)) + "公里";
}

// A class path that starts with the hotel category gets the starting-price prefix and other places
// the per-person one. An average price of 80 gives "起价: ¥80" for a hotel and "人均: ¥80" otherwise.
std::string POIMiniCardViewController::priceText(const JsonPOIInfo& place) {
  const bool hotel = place.classTypePath().isString() && place.classTypePath().asStringView().starts_with("酒店");
  return (hotel ? "起价: ¥" : "人均: ¥") + std::to_string(place.avPrice());
}

void POIMiniCardViewController::updateUI() {
  if (!isViewLoaded() || !head_) return;
  auto* information = dynamic_cast<Label*>(distancePanel_->viewWithTag(kInformationLabelTag));
  auto* distance = dynamic_cast<Label*>(distancePanel_->viewWithTag(kDistanceLabelTag));
  if (!annotation_) {
    commentStarsPanel_->setHidden(true);
    distancePanel_->setHidden(true);
    if (detailCardController_) detailCardController_->setPOI(annotation_, isFocusMinCard_);
    return;
  }
  const JsonPOIInfo& place = *annotation_;
  titleLabel_->setText(place.name());
  addressLabel_->setText(place.addr());
  const int level = place.cmtLevel();
  const int price = place.avPrice();
  if (level > 0) {
    commentStarsPanel_->setHidden(false);
    starsView_->setLevel(level);
    if (price > 0) {
      priceLabel_->setText(priceText(place));
      priceLabel_->setFrame(Rect(112, priceLabel_->frame().y(), priceLabel_->frame().width(), priceLabel_->frame().height()));
    } else {
      priceLabel_->setText("");
    }
  } else {
    commentStarsPanel_->setHidden(true);
    if (price > 0) {
      priceLabel_->setText(priceText(place));
      // Without stars the price moves from x 112 to the panel's x of 15, so that no gap is left.
      // Both branches set the frame because a reused card may still hold the other position.
      priceLabel_->setFrame(Rect(commentStarsPanel_->frame().x(), priceLabel_->frame().y(), priceLabel_->frame().width(),
                                 priceLabel_->frame().height()));
    } else {
      priceLabel_->setText("");
    }
  }
  // This optional text governs the entire row: without it, even a known distance is not shown.
  if (const auto info = place.m_poiInfo()) {
    distancePanel_->setHidden(false);
    if (information) information->setText(*info);
    GVMapView* map = GVMapView::defaultMapView();
    std::string text = "(暂时)取不到我的位置";
    if (map && map->userLocationValid()) {
      text = distanceText(CoordinateTransformer::distanceBetweenClientPoint1(map->userLocation()->coordinate(),
                                                                           place.coordinate()));
    }
    if (distance) distance->setText(text);
  } else {
    distancePanel_->setHidden(true);
    if (information) information->setText("");
    if (distance) distance->setText("");
  }
  // Must come after stars, price and distance are settled, because it reads what they left
  // visible. It is true when none of them shows anything.
  const bool plain = commentStarsPanel_->isHidden() && distancePanel_->isHidden() && priceLabel_->text().empty();
  auto moveY = [](Label& label, double y) {
    label.setFrame(Rect(label.frame().x(), y, label.frame().width(), label.frame().height()));
  };
  if (plain) {
    moveY(*titleLabel_, 24);
    moveY(*addressLabel_, 48);
    // The second line is the address's; the expanded layout leaves it to the detail card.
    addressLabel_->setHidden(expandedLayout_);
  } else {
    // Moves the title up 8 points to make room for the stars and the price, which fills y 42 to
    // 60. The address would take y 40 to 58, so it is hidden.
    moveY(*titleLabel_, 16);
    moveY(*addressLabel_, 40);
    addressLabel_->setHidden(true);
  }
  if (detailCardController_) detailCardController_->setPOI(annotation_, isFocusMinCard_);
}

void POIMiniCardViewController::layoutMini() {
  // Set even when the view is not loaded, because updateUI reads it on the first draw.
  expandedLayout_ = false;
  if (!isViewLoaded() || !head_) return;
  if (detailCardController_) detailCardController_->setAddressViewHidden(true);
  titleLabel_->setNumberOfLines(1);
  titleLabel_->setFrame(Rect(titleLabel_->frame().x(), titleLabel_->frame().y(), titleLabel_->frame().width(), 22));
  addressLabel_->setHidden(annotation_ && annotation_->isSpecialPoi());
}

void POIMiniCardViewController::layoutExpanded() {
  expandedLayout_ = true;
  if (!isViewLoaded() || !head_) return;
  if (detailCardController_) detailCardController_->setAddressViewHidden(false);
  const Rect frame = titleLabel_->frame();
  if (annotation_ && !annotation_->isSpecialPoi()) {
    titleLabel_->setNumberOfLines(2);
    const double width = sizeOfText(titleLabel_->text(), *titleLabel_->font()).width;
    // Compares the one-line text width plus 19 with the frame. At a frame width of 197, text of
    // 178 points keeps the height of 22, while 179 points gets 50, enough for two lines.
    titleLabel_->setFrame(Rect(frame.x(), frame.y(), frame.width(), width + 19 > frame.width() ? 50 : 22));
  } else {
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setFrame(Rect(frame.x(), frame.y(), frame.width(), 22));
  }
  addressLabel_->setHidden(true);
}

void POIMiniCardViewController::verticalDidScroll(Point offset) {
  // The detail card is built only once the content has moved up; an offset of 0 or below builds
  // nothing.
  if (offset.y > 0) loadDetailCardControllerIfNeeded();
}

void POIMiniCardViewController::setScrollEnabled(bool enabled) {
  if (detailCardController_) detailCardController_->setTableScrollEnabled(enabled);
}

void POIMiniCardViewController::loadDetailCardControllerIfNeeded() {
  // The second flag covers the time between queueing and running, when further scroll events may
  // arrive but no detail card exists yet.
  if (detailCardController_ || detailCardQueued_) return;
  detailCardQueued_ = true;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The place and the focus flag are read when the block runs, not when it is queued, so a change
  // made in between is picked up. A card destroyed by then is skipped.
  MainQueue::async([weak] {
    auto self = std::static_pointer_cast<POIMiniCardViewController>(weak.lock());
    if (!self) return;
    self->detailCardQueued_ = false;
    if (self->detailCardController_) return;
    auto card = std::make_shared<POIDetailCardController>();
    card->view()->setFrame(self->view()->bounds());
    card->view()->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    // A raw back pointer: this card owns the detail card, so an owning pointer back would form a
    // cycle.
    card->setMiniCardViewController(self.get());
    card->setPOI(self->annotation_, self->isFocusMinCard_);
    // Index 0 puts the detail view beneath the head, which goes on covering its top part.
    self->view()->insertSubview(card->view(), 0);
    self->detailCardController_ = std::move(card);
  });
}

void POIMiniCardViewController::handleTopButton() {
  if (auto* container = delegate()) container->cardViewControllerDidClickTopButton(*this, topButton_.get());
}

void POIMiniCardViewController::handleAroundSearch() {
  GVUserActionStatistics::accumulate(kAroundSearchStatisticsKey);
  // The object is a std::shared_ptr<JsonPOIInfo>, so an observer must cast to exactly that type.
  // The pointer is null when the card has no place.
  NotificationCenter::defaultCenter().post(GVSetCircumSearchPointNotification, annotation_);
}

void POIMiniCardViewController::handleRouteButton() {
  GVUserActionStatistics::accumulate(kMiniCardRouteStatisticsKey);
  openRouteSearchTo(annotation_);
}
