/*
 * Drives the detail card of one place: a table whose own rows are built once and chosen anew for
 * each place. setPOI stores the place and, when the card has the focus, updateUI rebuilds the
 * sections from the place's fields and from two cache entries, the detail text and the street
 * picture. A missing entry starts a request and leaves a placeholder; a usable answer replaces it
 * and runs updateUI again, which then finds the data. Rows that depend on the kind of place come
 * from the detail source, as the last listed section or as a flexible one after the list.
 */
#include "search/cards/poi_detail_card_controller.hpp"

#include "core/gv_cache.hpp"
#include "core/server_addresses.hpp"
#include "markers/gv_focus_annotation.hpp"
#include "markers/location_overlay.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/text.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/application.hpp"
#include "search/bus_stop.hpp"
#include "search/cards/place_card_services.hpp"
#include "search/cards/poi_comments_controller.hpp"
#include "search/cards/poi_mini_card_view_controller.hpp"
#include "search/main_screen_notifications.hpp"
#include "search/point_info_from_json_poi_info.hpp"
#include "search/subway_stop.hpp"
#include "widgets/gv_user_action_statistics.hpp"
#include "widgets/gv_web_browser.hpp"

using namespace platform;

namespace {

constexpr double kWidth = 320;
constexpr double kMargin = 15;
// Tags need to differ only inside one cell, since viewWithTag is asked of a single cell: 1 and 3
// each serve two purposes here. The 3 of the background button is also the tag cellAt looks for on
// line buttons, where the cell's own tag tells them apart.
constexpr int kTitleTag = 1;
constexpr int kCountTag = 3;
constexpr int kBackgroundButtonTag = 3;
constexpr int kCommentUserTag = 100;
constexpr int kCommentTimeTag = 101;
constexpr int kCommentTextTag = 102;
constexpr int kMoreTitleTag = 10;
constexpr int kMoreTextTag = 1;
constexpr int kMoreCountTag = 2;
const Color kDetailText = Color::rgb255(34, 34, 34);
const Color kDetailGrey = Color::rgb255(120, 120, 120);
const Color kBlue = Color::rgb255(60, 110, 200);

// Accepts a field sent as text or as a number. A real number loses its fraction, so 120.9 reads
// "120"; null, lists and dictionaries read as empty text.
std::string detailTextOf(const Value& value) {
  if (value.isString()) return value.asString();
  if (value.isInteger()) return std::to_string(value.asInt());
  if (value.isReal()) return std::to_string(static_cast<int64_t>(value.asDouble()));
  return {};
}

std::shared_ptr<Label> addDetailLabel(View& parent, const Rect& frame, double size, const Color& color, int tag = 0) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  label->setLineBreakMode(LineBreakMode::TruncatingTail);
  if (tag) label->setTag(tag);
  parent.addSubview(label);
  return label;
}

// The frame set here is more than a starting value: heightAt returns it for rows that have no
// height constant.
std::shared_ptr<TableViewCell> makeCell(double height) {
  auto cell = std::make_shared<TableViewCell>();
  cell->setFrame(Rect(0, 0, kWidth, height));
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  cell->setBackgroundColor(Color::whiteColor());
  return cell;
}

// A button over the whole cell that reacts to taps (the row's "background button").
std::shared_ptr<Button> addBackgroundButton(TableViewCell& cell, int tag, std::function<void()> action,
                                            const void* target) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(cell.bounds());
  button->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  button->setBackgroundImage(createImageWithColor(Color{0.89453125, 0.89453125, 0.89453125, 1}), ControlStateHighlighted);
  if (tag) button->setTag(tag);
  button->addTarget(target, ControlEventTouchUpInside, [action](Control&, const Event*) { action(); });
  // At index 0 the button lies beneath the cell's other content, so its highlight does not paint
  // over the text.
  cell.contentView().insertSubview(button, 0);
  return button;
}

std::shared_ptr<Button> makeActionButton(const std::string& title) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(kBlue, ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(14));
  button->setBackgroundColor(Color::rgb255(245, 245, 245));
  button->layer().setBorderWidth(0.5);
  button->layer().setBorderColor(Color::rgb255(210, 210, 210));
  button->setBackgroundImage(createImageWithColor(Color{0.89453125, 0.89453125, 0.89453125, 1}), ControlStateHighlighted);
  return button;
}

void setLabelText(TableViewCell& cell, int tag, const std::string& text) {
  if (auto* label = dynamic_cast<Label*>(cell.viewWithTag(tag))) label->setText(text);
}

}  // namespace

// The table's data source and delegate: owned by the card, forwarding to it.
class POIDetailCardController::Table : public TableViewDataSource, public TableViewDelegate {
 public:
  // The plain pointer avoids an ownership cycle with the card. The callbacks that need the card
  // test it first, because forget() clears it when the card goes.
  explicit Table(POIDetailCardController* owner) : owner_(owner) {}
  void forget() { owner_ = nullptr; }

  int numberOfSectionsInTableView(TableView&) override {
    if (!owner_) return 0;
    // The flexible section has no entry in sections_; its index is the one just past the list.
    // With four listed sections and some flexible rows the table has 5 sections, and number 4 is
    // the flexible one.
    const bool flex = owner_->detailSource_ && owner_->detailSource_->numberOfRowsInFlexSection() > 0;
    return static_cast<int>(owner_->sections_.size()) + (flex ? 1 : 0);
  }
  int tableViewNumberOfRowsInSection(TableView&, int section) override { return owner_ ? owner_->rowCount(section) : 0; }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) override {
    auto cell = owner_ ? owner_->cellAt(path.section, path.row) : nullptr;
    return cell ? cell : std::make_shared<TableViewCell>();
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) override {
    if (!owner_) return std::nullopt;
    return owner_->heightAt(path.section, path.row);
  }
  std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) override { return 0; }
  std::optional<double> tableViewHeightForFooterInSection(TableView&, int) override { return 8; }
  void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
    table.deselectRowAtIndexPath(path, false);
    if (owner_) owner_->tableDidSelectRow(path.section, path.row);
  }
  void scrollViewDidScroll(ScrollView& scrollView) override {
    if (!owner_ || !owner_->miniCardViewController_) return;
    POIMiniCardViewController& card = *owner_->miniCardViewController_;
    // At offset 0 the mini card shows its thin shadow; once the rows have moved up, the thick one
    // replaces it. The shadows are switched before the mini card's delegate hears of the scroll.
    const bool scrolled = scrollView.contentOffset().y > 0;
    if (card.thickShadowImageView()) card.thickShadowImageView()->setHidden(!scrolled);
    if (card.thinShadowImageView()) card.thinShadowImageView()->setHidden(scrolled);
    if (auto* container = card.delegate()) container->cardViewControllerDidScroll(card, scrollView);
  }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) override {
    if (!owner_ || !owner_->miniCardViewController_) return;
    POIMiniCardViewController& card = *owner_->miniCardViewController_;
    if (auto* container = card.delegate()) container->cardViewControllerDidEndDragging(card, scrollView, decelerate);
  }
  void scrollViewWillBeginDecelerating(ScrollView& scrollView) override {
    if (!owner_ || !owner_->miniCardViewController_) return;
    POIMiniCardViewController& card = *owner_->miniCardViewController_;
    if (auto* container = card.delegate()) container->cardViewControllerWillBeginDecelerating(card, scrollView);
  }

 private:
  POIDetailCardController* owner_;
};

POIDetailCardController::POIDetailCardController()
    : ViewController("POIDetailCard"), table_(std::make_shared<Table>(this)) {
  GVUserActionStatistics::accumulate("I_PD_CNT");
  observers_.push_back(NotificationCenter::defaultCenter().addMainThreadObserver(
      GVJsonPOIInfoInfoDidUpdateNotification, [this](const Notification& n) {
        // Shared pointers are compared, so only the very object on show counts; an equal place
        // held in another object is ignored. A card without focus skips the update and catches up
        // when setPOI gives it the focus.
        const auto* place = std::any_cast<std::shared_ptr<JsonPOIInfo>>(&n.object);
        if (place && *place == poi_ && isViewLoaded() && isFocusPOIDetailCard_) updateUI();
      }));
}

POIDetailCardController::~POIDetailCardController() { table_->forget(); }

void POIDetailCardController::viewDidLoad() {
  ViewController::viewDidLoad();
  buildViews();
  // setPOI may have come before the view existed and then only stored its data; this is where that
  // place first reaches the rows.
  if (isFocusPOIDetailCard_) {
    updateUI();
  } else {
    poiInfoTable_->reloadData();
  }
}

// Creates the card's own rows once. A cell appears only after updateUI puts it in sections_, and
// the same cells serve each later place, so updateUI must overwrite whatever an earlier place left
// in a row it shows.
void POIDetailCardController::buildViews() {
  View& root = *view();
  root.setBackgroundColor(std::nullopt);
  const Rect bounds = root.bounds();
  const double width = bounds.width() > 0 ? bounds.width() : kWidth;
  // The table starts below the head; a root view lower than the head gives height 0, not a
  // negative one.
  poiInfoTable_ = std::make_shared<TableView>(
      Rect(0, POIMiniCardViewController::kHeadHeight, width,
           std::max(0.0, bounds.height() - POIMiniCardViewController::kHeadHeight)));
  poiInfoTable_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  auto white = std::make_shared<View>(poiInfoTable_->bounds());
  white->setBackgroundColor(Color::rgb255(240, 240, 240));
  poiInfoTable_->setBackgroundView(white);
  poiInfoTable_->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  poiInfoTable_->setScrollEnabled(false);
  poiInfoTable_->setDataSource(table_);
  poiInfoTable_->setDelegate(table_);
  root.addSubview(poiInfoTable_);

  std::weak_ptr<ViewController> weak = weak_from_this();
  // Turns a method into a callback with a weak hold on the card. The card owns the buttons, so a
  // strong hold would form a cycle that is never freed. bind then adapts the callback to a
  // button's tap signature.
  auto act = [weak](void (POIDetailCardController::*method)()) {
    return [weak, method]() {
      if (auto self = std::static_pointer_cast<POIDetailCardController>(weak.lock())) ((*self).*method)();
    };
  };
  auto bind = [this, &act](Button& button, void (POIDetailCardController::*method)()) {
    auto fn = act(method);
    button.addTarget(this, ControlEventTouchUpInside, [fn](Control&, const Event*) { fn(); });
  };

  // The address with the action buttons.
  fixedCell_ = makeCell(120);
  addressView_ = std::make_shared<GVPicTextView>(Rect(kMargin, 8, kWidth - 2 * kMargin, 12));
  fixedCell_->contentView().addSubview(addressView_);
  fixedContainerCell_ = std::make_shared<View>(Rect(kMargin, 28, kWidth - 2 * kMargin, 70));
  fixedCell_->contentView().addSubview(fixedContainerCell_);
  // A quarter of 320 - 30 is 72.5 per button. The two current-location buttons take 145 each over
  // the same strip, so updateUI has to hide one set whenever it shows the other.
  const double buttonWidth = (kWidth - 2 * kMargin) / 4;
  buttonRoute_ = makeActionButton("到这去");
  buttonNavigation_ = makeActionButton("导航");
  favorateButton_ = makeActionButton("收藏");
  buttonShare_ = makeActionButton("分享");
  std::shared_ptr<Button> row[] = {buttonRoute_, buttonNavigation_, favorateButton_, buttonShare_};
  for (int i = 0; i < 4; ++i) {
    row[i]->setFrame(Rect(i * buttonWidth, 13, buttonWidth, 44));
    fixedContainerCell_->addSubview(row[i]);
  }
  myLocationCollectButton_ = makeActionButton("收藏");
  myLocationCollectButton_->setFrame(Rect(0, 13, 2 * buttonWidth, 44));
  myLocationSharedButton_ = makeActionButton("分享");
  myLocationSharedButton_->setFrame(Rect(2 * buttonWidth, 13, 2 * buttonWidth, 44));
  fixedContainerCell_->addSubview(myLocationCollectButton_);
  fixedContainerCell_->addSubview(myLocationSharedButton_);
  bind(*buttonRoute_, &POIDetailCardController::handleRoute);
  bind(*buttonNavigation_, &POIDetailCardController::handleNavigation);
  bind(*favorateButton_, &POIDetailCardController::handleFav);
  bind(*myLocationCollectButton_, &POIDetailCardController::handleFav);
  bind(*buttonShare_, &POIDetailCardController::handleShare);
  bind(*myLocationSharedButton_, &POIDetailCardController::handleShare);

  phoneCell_ = makeCell(kPhoneRowHeight);
  addDetailLabel(phoneCell_->contentView(), Rect(kMargin, 12, 60, 20), 13, kDetailGrey)->setText("电话");
  poiDetailPhoneNum_ = addDetailLabel(phoneCell_->contentView(), Rect(kMargin, 34, kWidth - 2 * kMargin, 22), 16, kBlue);
  addBackgroundButton(*phoneCell_, 0, act(&POIDetailCardController::makePhoneCallButtonEvent), this);

  streetviewCell_ = makeCell(120);
  auto thumbnail = std::make_shared<ImageView>(Rect(kMargin, 10, kWidth - 2 * kMargin, 100));
  thumbnail->setTag(kStreetViewImageTag);
  thumbnail->setBackgroundColor(Color::rgb255(225, 225, 225));
  thumbnail->setContentMode(ContentMode::ScaleAspectFill);
  thumbnail->setClipsToBounds(true);
  streetviewCell_->contentView().addSubview(thumbnail);
  auto streetButton = addBackgroundButton(*streetviewCell_, kStreetViewButtonTag, act(&POIDetailCardController::handleStreetView), this);
  streetButton->setTitle("街景", ControlStateNormal);
  streetButton->setTitleColor(Color::whiteColor(), ControlStateNormal);
  // addBackgroundButton put the button beneath the thumbnail, which would cover its title; in this
  // row it has to lie on top.
  streetviewCell_->contentView().bringSubviewToFront(streetButton.get());

  discountCell_ = makeCell(kTextRowHeight);
  addDetailLabel(discountCell_->contentView(), Rect(kMargin, 22, kWidth - 80, 20), 15, kDetailText, kTitleTag);
  auto count = addDetailLabel(discountCell_->contentView(), Rect(kWidth - 50, 21, 24, 22), 12, Color::whiteColor(), kCountTag);
  count->setBackgroundColor(Color::rgb255(230, 80, 60));
  count->setTextAlignment(TextAlignment::Center);
  count->layer().setCornerRadius(6);
  addBackgroundButton(*discountCell_, 0, act(&POIDetailCardController::discountButtonEvent), this);

  detailCell_ = makeCell(kTextRowHeight);
  auto intro = addDetailLabel(detailCell_->contentView(), Rect(kMargin, 8, kWidth - 2 * kMargin, 48), 14, kDetailText, kTitleTag);
  intro->setNumberOfLines(2);
  addBackgroundButton(*detailCell_, 0, act(&POIDetailCardController::detailButtonEvent), this);

  commentCell_ = makeCell(32);
  addDetailLabel(commentCell_->contentView(), Rect(kMargin, 8, 200, 20), 14, kDetailGrey)->setText("评论");
  recommendCommentCell_ = makeCell(72);
  addDetailLabel(recommendCommentCell_->contentView(), Rect(kMargin, 8, 150, 18), 13, kBlue, kCommentUserTag);
  auto time = addDetailLabel(recommendCommentCell_->contentView(), Rect(kWidth - 120, 8, 105, 18), 12, kDetailGrey, kCommentTimeTag);
  time->setTextAlignment(TextAlignment::Right);
  auto text = addDetailLabel(recommendCommentCell_->contentView(), Rect(kMargin, 28, kWidth - 2 * kMargin, 38), 14, kDetailText, kCommentTextTag);
  text->setNumberOfLines(2);
  addBackgroundButton(*recommendCommentCell_, kBackgroundButtonTag, act(&POIDetailCardController::commentButtonEvent), this);
  moreCommentsCell_ = makeCell(60);
  addDetailLabel(moreCommentsCell_->contentView(), Rect(kMargin, 12, 150, 20), 14, kDetailText, kMoreTitleTag)->setText("查看全部评论");
  addDetailLabel(moreCommentsCell_->contentView(), Rect(kMargin, 33, kWidth - 2 * kMargin, 18), 12, kDetailGrey, kMoreTextTag);
  auto total = addDetailLabel(moreCommentsCell_->contentView(), Rect(kWidth - 120, 12, 105, 20), 13, kDetailGrey, kMoreCountTag);
  total->setTextAlignment(TextAlignment::Right);
  addBackgroundButton(*moreCommentsCell_, kBackgroundButtonTag, act(&POIDetailCardController::commentButtonEvent), this);
}

// One text serves as cache key and as request context, so an answer can be matched with the place
// on show. Uid "7", name "A", svPointx 100.6 and svPointy 200 give "7_A_100_200".
std::string POIDetailCardController::detailKey(const JsonPOIInfo& place) {
  return place.uid() + "_" + place.name() + "_" + detailTextOf(place.svPointx()) + "_" + detailTextOf(place.svPointy());
}

// Built from the svid alone, so places with the same svid share one cached picture.
std::string POIDetailCardController::thumbnailKey(const std::string& svid) { return "vurnstreetsvid_" + svid; }

// The order matters: flag and place are stored, requests for the earlier place are cancelled, the
// detail source is made from the new place, and only then does updateUI read them all. Setting the
// same place again keeps its running requests but still makes a new detail source, which updateUI
// fills from the cached text.
void POIDetailCardController::setPOI(std::shared_ptr<JsonPOIInfo> place, bool focus) {
  assertMainThread("POIDetailCardController::setPOI");
  isFocusPOIDetailCard_ = focus;
  if (place != poi_) {
    poi_ = std::move(place);
    clearDelegates();
  }
  detailSource_ = POIDetail::poiDetailWithPOI(poi_);
  if (!isViewLoaded()) return;
  if (focus) {
    updateUI();
  } else {
    // A card out of focus keeps no listed rows. The index is reset together with the list, because
    // a leftover one would name a section that no longer exists.
    sections_.clear();
    fixSectionIndex_ = -1;
    poiInfoTable_->reloadData();
  }
}

void POIDetailCardController::clearDelegates() { requester_.cancelAll(); }

void POIDetailCardController::setAddressViewHidden(bool hidden) {
  if (addressView_) addressView_->setHidden(hidden);
}

void POIDetailCardController::setTableScrollEnabled(bool enabled) {
  if (!poiInfoTable_) return;
  // Back to the top first: once scrolling is off, the user could not bring the upper rows back
  // into view.
  if (!enabled) poiInfoTable_->setContentOffset({0, 0}, false);
  poiInfoTable_->setScrollEnabled(enabled);
}

// Can be run repeatedly: it rebuilds sections_ from scratch and takes downloaded data only from
// the cache. It runs on loading, on gaining the focus, when the place's data change and after each
// stored answer, so it may well run while requests are still pending.
void POIDetailCardController::updateUI() {
  if (!isViewLoaded()) return;
  const std::shared_ptr<GVCache> cache = GVCache::sharedCache();
  const PlaceCardServices& services = PlaceCardServices::shared();
  if (poi_) {
    const JsonPOIInfo& place = *poi_;
    addressView_->setTextFont(Font::systemFont(12));
    addressView_->setRowHeight(12);
    addressView_->setObjectList({GVPicTextView::Object(place.addr())});
    addressView_->setPicTextViewType(0);
    addressView_->layoutUI();
    // The height is read after layoutUI has laid out the address. With a height of 24 the button
    // strip starts at 24 + 16 = 40 and, being 70 high, ends at 110, which is exactly the cell's
    // height of 24 + 86.
    const double addressHeight = addressView_->frame().height();
    fixedCell_->setFrame(Rect(0, 0, fixedCell_->frame().width(), addressHeight + 86));
    fixedContainerCell_->setFrame(Rect(fixedContainerCell_->frame().x(), addressHeight + 16,
                                       fixedContainerCell_->frame().width(), fixedContainerCell_->frame().height()));
    poiDetailPhoneNum_->setText(place.phone().value_or(""));
    // The user's own position is recognised by its category. It gets the two wide buttons and no
    // route or navigation, which would lead to where the user already is.
    const bool myLocation = place.category() && *place.category() == GVPointInfo::kCurrentLocationName;
    myLocationCollectButton_->setHidden(!myLocation);
    myLocationSharedButton_->setHidden(!myLocation || !services.sharePlace);
    buttonRoute_->setHidden(myLocation);
    buttonNavigation_->setHidden(myLocation);
    favorateButton_->setHidden(myLocation);
    // No share picker in the build: the button stays away rather than pretend to share.
    buttonShare_->setHidden(myLocation || !services.sharePlace);
  }
  sections_.clear();
  if (poi_) {
    const JsonPOIInfo& place = *poi_;
    // Each push adds one section, and the order of the pushes is the order on screen. The address
    // comes first for every place; the sections after it depend on the data.
    sections_.push_back({fixedCell_});
    if (const auto phone = place.phone(); phone && !phone->empty()) {
      poiDetailPhoneNum_->setText(phoneDisplayText(*phone));
      GVUserActionStatistics::accumulate("I_PD_PH_SH");
      sections_.push_back({phoneCell_});
    }
    if (place.hasStreetview()) {
      GVUserActionStatistics::accumulate("I_PD_HAS_STREET");
      auto* image = dynamic_cast<ImageView*>(streetviewCell_->viewWithTag(kStreetViewImageTag));
      // The cell is shared by all places, so the former picture is taken out before the cache is
      // asked.
      if (image) image->setImage(nullptr);
      const std::string key = thumbnailKey(*place.svid());
      const std::any entry = cache->cacheObjectForKey(key);
      // Three cases: a picture shows the row, an empty entry starts a download, and anything else,
      // such as PlaceCardPending, does neither. any_cast matches the exact type, so the picture
      // must be stored as an ImageRef.
      if (const auto* picture = std::any_cast<ImageRef>(&entry)) {
        if (image) image->setImage(*picture);
        sections_.push_back({streetviewCell_});
      } else if (!entry.has_value()) {
        const std::string url = serverURL(kStreetViewThumbnailServerSetting,
                                          "mmthumb?from=iOS&svid=" + *place.svid() + "&width=450&height=150");
        auto item = GVConnectionItem::itemWithCmd(
            kPlaceThumbnailCommand, url, std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this()), key);
        item->setMaximumResponseBytes(kGVMaximumImageBytes);
        GVConnectionPool::defaultConnectionPool().addConcurrentTask(item);
        // Without the placeholder the next updateUI, for example the one after the detail answer,
        // would start a second download of the same picture.
        cache->setCacheObject(PlaceCardPending{}, key);
      }
    }
    if (!place.discountNumber().isNull()) {
      GVUserActionStatistics::accumulate("I_PD_GPO_SH");
      setLabelText(*discountCell_, kTitleTag, detailTextOf(place.discountInfo()));
      const std::string number = detailTextOf(place.discountNumber());
      setLabelText(*discountCell_, kCountTag, number);
      // The texts are compared, so both the number 1 and the string "1" hide the badge.
      if (View* badge = discountCell_->viewWithTag(kCountTag)) badge->setHidden(number == "1");
      sections_.push_back({discountCell_});
    }
    if (place.m_has_rich() == 1) {
      GVUserActionStatistics::accumulate("I_PD_DT_SH");
      setLabelText(*detailCell_, kTitleTag, detailTextOf(place.m_intro()));
      sections_.push_back({detailCell_});
    }
    const Value& best = place.m_best_comment();
    // Both are needed: the count for the total, the best comment for the quoted row. A place with
    // 12 comments but no best one gets no comment section.
    if (place.cmtNum() > 0 && best.isDictionary()) {
      GVUserActionStatistics::accumulate("I_PD_MC_SH");
      setLabelText(*recommendCommentCell_, kCommentUserTag, detailTextOf(best["comment_user"]));
      setLabelText(*recommendCommentCell_, kCommentTimeTag, detailTextOf(best["comment_time"]));
      setLabelText(*recommendCommentCell_, kCommentTextTag, detailTextOf(best["comment_content"]));
      View* title = moreCommentsCell_->viewWithTag(kMoreTitleTag);
      auto* summary = dynamic_cast<Label*>(moreCommentsCell_->viewWithTag(kMoreTextTag));
      const std::string comment = detailTextOf(place.m_comment());
      if (title && summary) {
        // With a summary the title sits at 12, above it; without one it is centred at (60 - 20) /
        // 2 = 20. Both branches set the title's frame because the cell may still have the layout
        // of an earlier place.
        if (!comment.empty()) {
          title->setFrame(Rect(title->frame().x(), 12, title->frame().width(), title->frame().height()));
          summary->setText(comment);
          summary->setFrame(Rect(summary->frame().x(), 33, summary->frame().width(), summary->frame().height()));
        } else {
          summary->setText("");
          const double y = (moreCommentsCell_->frame().height() - title->frame().height()) / 2;
          title->setFrame(Rect(title->frame().x(), y, title->frame().width(), title->frame().height()));
        }
      }
      setLabelText(*moreCommentsCell_, kMoreCountTag, std::to_string(place.cmtNum()) + "条评论");
      // One section with three rows, so the footer gap of 8 does not fall between the heading, the
      // quote and the total.
      sections_.push_back({commentCell_, recommendCommentCell_, moreCommentsCell_});
    }
  }
  // Must follow the setHidden calls above, which decide which of the two favourite buttons gets
  // the icon.
  updateCollectButtonState();
  fixSectionIndex_ = -1;
  if (poi_ && !poi_->uid().empty()) {
    const std::string key = detailKey(*poi_);
    const std::any entry = cache->cacheObjectForKey(key);
    // The same three cases as for the picture: cached text is parsed at once, an empty entry is
    // requested, a placeholder means wait. The text has to be stored as a std::string to be found
    // here.
    if (const auto* text = std::any_cast<std::string>(&entry)) {
      // Parsed before the fixed section is asked for, since setPOI makes a new detail source that
      // has not seen the text yet.
      detailSource_->parseDetail(*text);
      if (const POIDetail::Cells* cells = detailSource_->fixSection(); cells && !cells->empty()) {
        sections_.push_back(*cells);
        // Taken after the push: with address, phone and this section, the index is 2.
        fixSectionIndex_ = static_cast<int>(sections_.size()) - 1;
      }
    } else if (!entry.has_value()) {
      const std::string common = services.commonQueryParameters ? services.commonQueryParameters() : std::string();
      const std::string url = serverURL(kRouteServiceServerSetting, "?qt=dt&s=2&fm=1&enable_xp=1&uid=" + poi_->uid() +
                                                                        "&tp=" + std::to_string(poi_->poitype()) + common);
      // The key travels with the request as its context; connectionItemDidFinish uses it to find
      // the cache entry and to ignore an answer for another place.
      GVConnectionPool::defaultConnectionPool().addConcurrentTask(GVConnectionItem::itemWithCmd(
          kPlaceDetailCommand, url, std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this()), key));
      cache->setCacheObject(PlaceCardPending{}, key);
    }
  }
  poiInfoTable_->reloadData();
}

int POIDetailCardController::rowCount(int section) const {
  if (section < 0) return 0;
  // An index from sections_.size() on counts as the flexible section; cellAt, heightAt and
  // tableDidSelectRow draw the line at the same place and must change together.
  if (static_cast<size_t>(section) < sections_.size()) return static_cast<int>(sections_[section].size());
  return detailSource_ ? detailSource_->numberOfRowsInFlexSection() : 0;
}

std::shared_ptr<TableViewCell> POIDetailCardController::cellAt(int section, int row) {
  if (section < 0 || row < 0) return nullptr;
  std::shared_ptr<TableViewCell> cell;
  const bool flex = static_cast<size_t>(section) >= sections_.size();
  if (!flex) {
    if (static_cast<size_t>(row) < sections_[section].size()) cell = sections_[section][row];
  } else if (detailSource_) {
    cell = detailSource_->cellFor(poiInfoTable_.get(), row);
  }
  // The line buttons of the stop rows (tag 3) open their line.
  if (cell && (flex || fixSectionIndex_ >= 0)) {
    if (auto* button = dynamic_cast<Control*>(cell->viewWithTag(3)); button && cell->tag() >= 1000) {
      std::weak_ptr<ViewController> weak = weak_from_this();
      const int line = cell->tag() - 1000;
      // The same cell can be asked for again at a reload; without the removal its button would
      // collect one handler after another.
      button->removeTarget(this);
      button->addTarget(this, ControlEventTouchUpInside, [weak, line](Control&, const Event*) {
        auto self = std::static_pointer_cast<POIDetailCardController>(weak.lock());
        if (self) self->detailBusStopClickEvent(line);
      });
    }
  }
  return cell;
}

// Has to give the height of the very row cellAt returns for the same indices, so it divides the
// sections in the same way. Section and row must be ones the table was told of by the two counting
// methods.
double POIDetailCardController::heightAt(int section, int row) {
  if (static_cast<size_t>(section) >= sections_.size()) return detailSource_ ? detailSource_->heightInFlexSection(row) : 0;
  if (section == fixSectionIndex_) return detailSource_->heightForFixSection(row);
  const auto& cell = sections_[section][row];
  if (cell == phoneCell_) return kPhoneRowHeight;
  if (cell == discountCell_ || cell == detailCell_) return kTextRowHeight;
  // For the address this is the height updateUI computed; for the street picture and the comment
  // rows it is the one given to makeCell.
  return cell->frame().height();
}

// Subway stops have their lines in the fixed section, bus stops in the flexible one, so the type
// of the detail source decides which method gets the line. The line is a zero-based index that
// does not count the header row; one out of range does nothing.
void POIDetailCardController::detailBusStopClickEvent(int line) {
  POIDetail::ControllerSlot next;
  bool back = false;
  if (auto* subway = dynamic_cast<SubwayStop*>(detailSource_.get())) {
    if (line >= 0 && static_cast<size_t>(line) < subway->lines().size()) back = subway->didSelectRowInFixSection(line, next);
  } else if (auto* bus = dynamic_cast<BusStop*>(detailSource_.get())) {
    if (line >= 0 && line < bus->numberOfRowsInFlexSection()) back = bus->didSelectRowInFlexSection(line, next);
  }
  if (back) backToMap(true);
}

void POIDetailCardController::tableDidSelectRow(int section, int row) {
  POIDetail::ControllerSlot next;
  // Tested before the list below, because the fixed section is also an entry of sections_. When
  // there is none the index is -1, which no tapped section equals.
  if (section == fixSectionIndex_ && detailSource_) {
    // The kind's section starts with its header row: the rows after it are its lines.
    if (row > 0 && detailSource_->didSelectRowInFixSection(row - 1, next)) backToMap(true);
    return;
  }
  if (static_cast<size_t>(section) >= sections_.size()) {
    // Likewise: the header row opens nothing, the rows after it hand their line's index.
    if (detailSource_ && row > 0 && detailSource_->didSelectRowInFlexSection(row - 1, next)) backToMap(true);
    return;
  }
  // These rows also have a background button that calls the same methods; this path serves a
  // selection of the row itself.
  const auto& cell = sections_[section][row];
  if (cell == phoneCell_) {
    makePhoneCallButtonEvent();
  } else if (cell == discountCell_) {
    discountButtonEvent();
  } else if (cell == detailCell_) {
    detailButtonEvent();
  }
}

// Cuts at semicolons only: "a;b;c" becomes "a;b", while one or two parts come back unchanged. A
// comma does not separate here, unlike in phoneChoices, so "a,b;c" stays whole.
std::string POIDetailCardController::phoneDisplayText(const std::string& phone) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = phone.find(';', start);
    parts.push_back(phone.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (parts.size() >= 3) return parts[0] + ";" + parts[1];
  return phone;
}

// Semicolons and commas both split, the first two parts are trimmed and later ones left out: "a;
// b, c" gives "a" and "b". Without a separator the number comes back alone and as it is, which
// tells makePhoneCall to skip the choice sheet.
std::vector<std::string> POIDetailCardController::phoneChoices(const std::string& phone) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : phone) {
    if (c == ';' || c == ',') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  if (parts.size() < 2) return {phone};
  return {trimWhitespaceAndNewlines(parts[0]), trimWhitespaceAndNewlines(parts[1])};
}

// "010-1234" becomes "0101234", and "400-123-45" becomes "400123,45". A comma in a dialled number
// is a pause, so the third part is sent after a short wait, as an extension needs.
std::string POIDetailCardController::dialText(const std::string& number) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = number.find('-', start);
    parts.push_back(number.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (parts.size() == 1) return number;
  if (parts.size() == 2) return parts[0] + parts[1];
  return parts[0] + parts[1] + "," + parts[2];
}

void POIDetailCardController::makePhoneCallButtonEvent() {
  if (!poi_) return;
  GVUserActionStatistics::accumulate("I_PD_TEL");
  makePhoneCall(poi_->phone().value_or(""));
}

namespace {
// Holds the card weakly, so an open sheet does not keep it alive and a tap after the card is gone
// does nothing. The button titles are the numbers themselves, so the title goes straight to
// callPhone.
class PhoneSheetDelegate : public ActionSheetDelegate {
 public:
  explicit PhoneSheetDelegate(std::weak_ptr<ViewController> card) : card_(std::move(card)) {}
  void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override {
    if (index == sheet.cancelButtonIndex() || index < 0) return;
    auto card = std::static_pointer_cast<POIDetailCardController>(card_.lock());
    if (card) card->callPhone(sheet.buttonTitleAtIndex(index));
  }

 private:
  std::weak_ptr<ViewController> card_;
};
}  // namespace

void POIDetailCardController::makePhoneCall(const std::string& phone) {
  const std::vector<std::string> choices = phoneChoices(phone);
  if (choices.size() < 2) {
    callPhone(phone);
    return;
  }
  // Delegate and sheet are kept in members because both must outlive this call: the tap comes
  // later.
  phoneSheetDelegate_ = std::make_shared<PhoneSheetDelegate>(weak_from_this());
  phoneSheet_ = std::make_shared<ActionSheet>("", phoneSheetDelegate_, "取消", std::nullopt);
  phoneSheet_->setTag(1);
  for (const std::string& choice : choices) phoneSheet_->addButtonWithTitle(choice);
  NavigationController* context = presentingContext();
  // Prefers the navigation controller's view as the host and falls back to the card's own when
  // there is no controller or its view has not loaded.
  View* host = context && context->isViewLoaded() ? context->view().get() : view().get();
  phoneSheet_->showInView(*host);
}

void POIDetailCardController::callPhone(const std::string& number) {
  Application::sharedApplication().openURL("telprompt://" + dialText(number));
}

NavigationController* POIDetailCardController::presentingContext() const {
  const PlaceCardServices& services = PlaceCardServices::shared();
  return services.presentingContext ? services.presentingContext() : nullptr;
}

void POIDetailCardController::pushScreen(const std::shared_ptr<ViewController>& screen) {
  if (NavigationController* context = presentingContext()) context->pushViewController(screen, true);
}

void POIDetailCardController::commentButtonEvent() {
  if (!poi_) return;
  GVUserActionStatistics::accumulate("I_PD_CMT_M");
  auto comments = std::make_shared<POICommentsController>();
  // Set before the push: the comments screen sends its request when its view loads, and only if it
  // has a place.
  comments->setPoi(poi_);
  pushScreen(comments);
}

void POIDetailCardController::openWebPage(const std::string& page) {
  auto browser = std::make_shared<GVWebBrowser>();
  // Callers must have checked poi_ first, as both button handlers do.
  browser->setUrlString(serverURL(kMobileWebServerSetting, "app/poi/" + page + "?pid=" + poi_->uid()));
  browser->setLeftButtonText("返回");
  browser->setPreLoadingTitle(poi_->name());
  browser->setUseNavigationBarAsWebViewControl(true);
  pushScreen(browser);
}

void POIDetailCardController::detailButtonEvent() {
  if (!poi_) return;
  GVUserActionStatistics::accumulate("I_PD_DET_CLK");
  openWebPage("detail.html");
}

void POIDetailCardController::discountButtonEvent() {
  if (!poi_) return;
  GVUserActionStatistics::accumulate("I_PD_DST_CLK");
  openWebPage("couponv1.html");
}

void POIDetailCardController::handleRoute() {
  GVUserActionStatistics::accumulate("I_PD_RT");
  openRouteSearchTo(poi_);
}

void POIDetailCardController::handleNavigation() {
  GVUserActionStatistics::accumulate("I_PD_NAV");
  const PlaceCardServices& services = PlaceCardServices::shared();
  if (!services.startNavigating) {
    logFeatureMissing("route navigation");
    return;
  }
  if (!poi_) return;
  // Stored before the navigation starts, so the code it launches can already read the flag.
  UserDefaults::standard().setBool(kRouteNavigationFromPoiDetail, true);
  services.startNavigating(pointInfoFromJsonPOIInfo(poi_));
}

namespace {
class FavoriteRemovalDelegate : public AlertViewDelegate {
 public:
  explicit FavoriteRemovalDelegate(std::weak_ptr<ViewController> card) : card_(std::move(card)) {}
  void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
    // Only index 1, the confirming button, on the alert with this tag leads to the removal;
    // cancelling leaves the favourite alone.
    if (alert.tag() != POIDetailCardController::kRemoveFavoriteAlertTag || index != 1) return;
    if (auto card = std::static_pointer_cast<POIDetailCardController>(card_.lock())) card->confirmFavoriteRemoval();
  }

 private:
  std::weak_ptr<ViewController> card_;
};
}  // namespace

void POIDetailCardController::handleFav() {
  GVUserActionStatistics::accumulate("I_PD_FAV_CLK");
  const PlaceCardServices& services = PlaceCardServices::shared();
  // All three hooks are required together: with only some of them a favourite could be added here
  // but not removed.
  if (!services.isFavorite || !services.addFavorite || !services.removeFavorite) {
    logFeatureMissing("favourites");
    return;
  }
  if (!poi_) return;
  if (services.isFavorite(*poi_)) {
    // A removal is asked first: the user may have tapped the filled star by mistake.
    favoriteAlertDelegate_ = std::make_shared<FavoriteRemovalDelegate>(weak_from_this());
    favoriteAlert_ = std::make_shared<AlertView>(std::string(), kRemoveFavoriteQuestion, favoriteAlertDelegate_,
                                                 std::string("取消"), std::vector<std::string>{"确定"});
    favoriteAlert_->setTag(kRemoveFavoriteAlertTag);
    favoriteAlert_->show();
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The add screen may finish long after this call, hence the weak hold; if the card is gone by
  // then, the callback does nothing.
  services.addFavorite(poi_, [weak] {
    if (auto self = std::static_pointer_cast<POIDetailCardController>(weak.lock())) self->favoriteAddToFinished();
  });
}

void POIDetailCardController::confirmFavoriteRemoval() {
  GVUserActionStatistics::accumulate("I_PD_FAV_C");
  const PlaceCardServices& services = PlaceCardServices::shared();
  if (poi_ && services.removeFavorite) services.removeFavorite(*poi_);
  updateCollectButtonState();
}

void POIDetailCardController::favoriteAddToFinished() {
  // The icon is refreshed before the pop, so the card has it ready when it reappears. If the user
  // left without saving, the new lookup simply gives the old icon again.
  updateCollectButtonState();
  if (NavigationController* context = presentingContext()) context->popViewControllerAnimated(true);
}

std::string POIDetailCardController::favoriteIconName() const {
  const PlaceCardServices& services = PlaceCardServices::shared();
  // Asked anew each time and not remembered, so the icon follows the favourites themselves. No
  // place or no hook counts as not a favourite.
  const bool favorite = poi_ && services.isFavorite && services.isFavorite(*poi_);
  return favorite ? "iconlist_favorite_active" : "iconlist_favorite";
}

void POIDetailCardController::updateCollectButtonState() {
  if (!favorateButton_ || !myLocationCollectButton_) return;
  Button* button = nullptr;
  // If only the ordinary button is visible, it gets the icon. If it is hidden, the
  // current-location button does, whatever its own state. If both are visible, as before updateUI
  // has handled a place, neither does.
  if (!favorateButton_->isHidden() && myLocationCollectButton_->isHidden()) {
    button = favorateButton_.get();
  } else if (favorateButton_->isHidden()) {
    button = myLocationCollectButton_.get();
  }
  if (!button) return;
  const ImageRef icon = imageNamed(favoriteIconName());
  button->setImage(icon, ControlStateNormal);
  button->setImage(icon, ControlStateHighlighted);
}

void POIDetailCardController::handleShare() {
  GVUserActionStatistics::accumulate("I_PD_SH");
  const PlaceCardServices& services = PlaceCardServices::shared();
  if (services.sharePlace && poi_) services.sharePlace(poi_);
}

void POIDetailCardController::handleStreetView() {
  GVUserActionStatistics::accumulate("I_PD_SV");
  // The card opens no screen here: the place goes out as the notification's object for those who
  // observe that name.
  NotificationCenter::defaultCenter().post(GVBaseStartStreetviewControllerFromPOINotification, poi_);
}

void POIDetailCardController::handleMapPictureButton() {
  GVUserActionStatistics::accumulate("I_PD_TMB");
  GVFocusAnnotation request;
  request.delaySeconds = 0.3;
  if (poi_) request.annotation = std::make_shared<GVPlaceAnnotation>(poi_);
  NotificationCenter::defaultCenter().post(GVFocusAnnotationNotification, request);
  backToMap(false);
}

// The card lives in its mini card, outside any navigation stack: going back to the map only
// tells the main screen the transition began and ended.
void POIDetailCardController::backToMap(bool flip) {
  if (!flip) return;
  NotificationCenter::defaultCenter().post(GVTransitionToMapCustomAnimationDidBeginNotification);
  NotificationCenter::defaultCenter().post(GVTransitionToMapCustomAnimationDidFinishNotification);
}

void POIDetailCardController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (!poi_) return;
  // The context is the cache key given with the request. The pointer form of any_cast yields null
  // for another type where the value form would throw.
  const auto* context = std::any_cast<std::string>(&item->context());
  if (!context) return;
  const std::shared_ptr<GVCache> cache = GVCache::sharedCache();
  if (item->cmd() == kPlaceDetailCommand) {
    if (*context != detailKey(*poi_)) return;
    const std::optional<std::string> text = item->responseString(true);
    if (!text || item->statusCode() != 200) {
      // Taking the placeholder out lets a later updateUI ask again. updateUI is not called here,
      // so a server that keeps failing is not asked in a loop.
      cache->removeObjectForKey(*context);
      return;
    }
    // Stored before updateUI, which reads only the cache; in the other order it would still find
    // the placeholder and show nothing new.
    cache->setCacheObject(*text, *context);
    updateUI();
  } else if (item->cmd() == kPlaceThumbnailCommand) {
    const auto svid = poi_->svid();
    if (!svid || *context != thumbnailKey(*svid)) return;
    // Data that make no picture leave the placeholder: the row stays away for this place.
    ImageRef picture = item->statusCode() == 200 ? Image::fromData(item->responseData()) : nullptr;
    if (!picture) return;
    cache->setCacheObject(picture, *context);
    updateUI();
  }
}

// Removes the placeholder when the key belongs to the place now on show. The rows stay as they
// are, and the next attempt waits for the next updateUI, such as the one when the card gets the
// focus again.
void POIDetailCardController::connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                                             const Error&) {
  if (!poi_) return;
  const auto* context = std::any_cast<std::string>(&item->context());
  if (!context) return;
  const auto svid = poi_->svid();
  if ((item->cmd() == kPlaceDetailCommand && *context == detailKey(*poi_)) ||
      (item->cmd() == kPlaceThumbnailCommand && svid && *context == thumbnailKey(*svid))) {
    GVCache::sharedCache()->removeObjectForKey(*context);
  }
}
