/*
 * Turns a route into table rows and builds their cells: updateUI fills items_ from the route, and
 * the table callbacks then choose a height and a cell builder by the type held in the entry. The
 * row after the last entry is the footer, so an empty list still has one row. Cells are reused, so
 * the builders also clear or reset what the previous row left behind. Two station sentences pass
 * from one bus row to later ones while cells are built, which makes the order of building matter.
 * Scrolling goes on to the card container through the header, when one is set.
 */
#include "route/cards/transit/bus_route_detail_view_controller.hpp"

#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/string_format.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "route/cards/route_detail_cells.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_rows.hpp"
#include "route/cards/transit/transit_route_layouts.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_label_image_label_view.hpp"

using namespace platform;

namespace {

using List = BusRouteDetailViewController;
constexpr const char* kDetailTag = "BusRouteDetailViewController";
constexpr Color kRowGrey{0.96484375, 0.96484375, 0.96484375, 1};
// Widest text, in points, that heightOfRow takes as one line; it runs without a cell, so it has no
// label to measure against.
constexpr double kWideText = 250;

// A missing tag or a view of another class makes the cast null and the call does nothing, so one
// builder can fill layouts that lack some of the labels.
void setText(View& cell, int tag, const std::string& text) {
  if (auto* label = dynamic_cast<Label*>(cell.viewWithTag(tag))) label->setText(text);
}

// An empty name takes the image away, so a reused cell does not keep the icon of the row it showed
// before.
void setImage(View& cell, int tag, const std::string& name) {
  if (auto* image = dynamic_cast<ImageView*>(cell.viewWithTag(tag))) image->setImage(name.empty() ? nullptr : imageNamedIfPresent(name));
}

// The view copies the cell's bounds as they are now, so the cell needs its frame before this call.
void greyBackground(TableViewCell& cell) {
  auto background = std::make_shared<View>(cell.bounds());
  background->setBackgroundColor(kRowGrey);
  cell.setBackgroundView(background);
}

// The station column on the left: each row draws its stretch of line in the colour of what
// happens there (the ride's line, or a walk), with the station mark where the line meets it.
Color lineColour(const std::string& typeImage) {
  // The colour follows the icon's file name. Any other name, the empty one included, gets the grey
  // of a walk.
  if (typeImage == "routedetail_icon_bus.png") return Color::rgb255(46, 123, 228);
  if (typeImage == "routedetail_icon_sub.png") return Color::rgb255(160, 60, 170);
  return Color::rgb255(200, 200, 205);
}

// No colour means no line: the column is hidden but still gets its frame. It is shown again once a
// later row passes a colour.
void placeColumn(View& content, int tag, const Rect& frame, const std::optional<Color>& colour) {
  View* column = content.viewWithTag(tag);
  if (!column) return;
  column->setFrame(frame);
  column->setHidden(!colour);
  if (colour) column->setBackgroundColor(*colour);
}

// The part of the sentence after the last mention of the station: the entrance or exit it names;
// nothing when the sentence does not mention the station.
std::optional<std::string> exitTextAfter(const std::string& sentence, const std::string& station) {
  // An empty station has to be turned away here, because rfind would find it at the end of the
  // sentence and give an empty text instead of nothing.
  if (sentence.empty() || station.empty()) return std::nullopt;
  const size_t at = sentence.rfind(station);
  if (at == std::string::npos) return std::nullopt;
  std::string rest = sentence.substr(at + station.size());
  // Shortens "出口" to "口". In UTF-8 a character here takes 3 bytes, so 6 bytes are replaced by 3
  // and the search goes on just behind the new character. With station "西单" and sentence
  // "步行至西单A出口", rest is "A出口", the match is at 1, rest becomes "A口" and the next search starts at
  // 4, its end.
  for (size_t found = rest.find("出口"); found != std::string::npos; found = rest.find("出口", found + 3)) {
    rest.replace(found, 6, "口");
  }
  return rest;
}

}  // namespace

// The toggle's callback holds a plain this, so the toggle must not be used after the list is gone.
BusRouteDetailViewController::BusRouteDetailViewController()
    : ViewController(kLayout),
      favoriteToggle_(std::make_shared<RouteFavoriteToggle>([this] { updateCollectButton(); })) {
  // The layouts have to be registered before the view loads. Later lists find them present and
  // leave them as they are.
  registerTransitRouteLayouts();
}

BusRouteDetailViewController::~BusRouteDetailViewController() {
  // There is no table if the view was not loaded. Otherwise both links are cut, so a table that
  // someone else still holds does not call into a destroyed list.
  if (table_) {
    table_->setDataSource({});
    table_->setDelegate({});
  }
}

// Needs the list to be owned by a shared_ptr, as shared_from_this throws otherwise, and the layout
// to have set table_ and footer_, which are used here without a check.
void BusRouteDetailViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<BusRouteDetailViewController>(shared_from_this());
  table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  // The list owns the footer, the footer its buttons, and the buttons these closures; a strong
  // pointer in them would close the circle and keep the list alive.
  std::weak_ptr<BusRouteDetailViewController> weak = self;
  struct FooterAction {
    int tag;
    void (BusRouteDetailViewController::*action)();
  };
  // Pairs a footer button's tag with the method it calls; a tag that is not found in the footer is
  // skipped.
  for (const FooterAction& footer : {FooterAction{kFavoriteButtonTag, &BusRouteDetailViewController::buttonCollectEvent},
                                     FooterAction{kShareButtonTag, &BusRouteDetailViewController::buttonSmsEvent}}) {
    if (auto* button = dynamic_cast<Button*>(footer_->viewWithTag(footer.tag))) {
      button->addTarget(this, ControlEventTouchUpInside, [weak, action = footer.action](Control&, const Event*) {
        if (auto list = weak.lock()) ((*list).*action)();
      });
    }
  }
  // A route given before loading was only stored, so its rows are built now.
  updateUI();
}

// Before the view is loaded this just keeps the route, and viewDidLoad builds the rows. A null
// route is allowed and leaves the footer alone in the table.
void BusRouteDetailViewController::setRoute(std::shared_ptr<JsonRoute> route) {
  assertMainThread("BusRouteDetailViewController::setRoute");
  route_ = std::move(route);
  if (isViewLoaded()) updateUI();
}

void BusRouteDetailViewController::updateUI() {
  // The row builders append to the list, so the old rows must go first.
  items_.clear();
  // The sentences belong to the old route; left in place, they could put its entrance or exit
  // beside a station of the new one.
  subwayStartString_.clear();
  subwayEndString_.clear();
  if (route_) {
    // A route that is neither kind adds no rows but still gets its footer buttons updated.
    if (route_->isTypeBus()) {
      updateRouteDetailDataForBus(*route_, items_);
    } else if (route_->isTypeWalk()) {
      updateRouteDetailDataForWalk(*route_, items_);
    }
    updateRouteDetailButtonsIconForBus();
  }
  // Comes last, since the table asks for counts, heights and cells from items_ as it now stands.
  if (table_) table_->reloadData();
}

// Zero until the layout has supplied the table.
Size BusRouteDetailViewController::contentSize() const { return table_ ? table_->contentSize() : Size(); }

int BusRouteDetailViewController::tableViewNumberOfRowsInSection(TableView&, int) { return static_cast<int>(items_.size()) + 1; }

// Gives the row height for the table and also for busCell, which draws the station column down to
// it.
double BusRouteDetailViewController::heightOfRow(int row) const {
  const int n = static_cast<int>(items_.size());
  // Checked before the list is indexed, because n is one past the last entry.
  if (row == n) return footer_ ? footer_->frame().height() : kRouteDetailFooterHeight;
  if (row < 0 || row > n) return 0;
  const BusRouteDetailEntry& entry = items_[static_cast<size_t>(row)];
  if (const auto* item = std::get_if<std::shared_ptr<BusRouteDetailItem>>(&entry)) {
    switch ((*item)->busRouteDetailType) {
      case BusRouteDetailItem::kWalk: return 80;
      // The other lines sit at y 76 and are 18 high, so they end at 94: too low for a row of 88,
      // within one of 102.
      case BusRouteDetailItem::kBus: return (*item)->otherInfo.empty() ? 88 : 102;
      case BusRouteDetailItem::kSubway:
      case BusRouteDetailItem::kStart: return 92;
      case BusRouteDetailItem::kEnd: return 32;
      default: return 0;
    }
  }
  if (const auto* item = std::get_if<std::shared_ptr<RouteDetailUnfoldItem>>(&entry)) {
    // These two heights repeat those of the step and stop layouts, 38 and 16.
    return (*item)->busRouteDetailUnfoldType == RouteDetailUnfoldItem::kWalkStep ? 38 : 16;
  }
  if (const auto* item = std::get_if<std::shared_ptr<WalkRouteDetailItem>>(&entry)) {
    // In type 1 the place text may wrap and in type 2 the distance text, so a different string is
    // measured for each. A wrapped row is 95 high, any other 76.
    const auto font = Font::systemFont(17);
    switch ((*item)->walkRouteDetailType) {
      case 1: return sizeOfText((*item)->walkText, *font).width > kWideText ? 95 : 76;
      case 2: return sizeOfText((*item)->walkDistance, *font).width > kWideText ? 95 : 76;
      default: return 76;
    }
  }
  if (const auto* item = std::get_if<std::shared_ptr<RouteDetailUnfoldSetItem>>(&entry)) {
    // The block's own frame sets the height, so it must have its final size before the table
    // reloads.
    return (*item)->view ? (*item)->view->frame().height() : 0;
  }
  return 0;
}

std::optional<double> BusRouteDetailViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) {
  return heightOfRow(path.row);
}

std::shared_ptr<TableViewCell> BusRouteDetailViewController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) {
  const int n = static_cast<int>(items_.size());
  const int row = path.row;
  // One footer cell serves all reloads; it is kept by the list and not taken from the reuse queue.
  if (row == n) return footer_;
  if (row < 0 || row > n) {
    // A row outside the list gets a blank cell, so items_ is not indexed out of range.
    log(LogLevel::Warning, kDetailTag, stringWithFormat("cellForRowAtIndexPath indexPath row = %d beyound bounds", {row}));
    return std::make_shared<TableViewCell>();
  }
  const BusRouteDetailEntry& entry = items_[static_cast<size_t>(row)];
  if (const auto* item = std::get_if<std::shared_ptr<BusRouteDetailItem>>(&entry)) return busCell(row, **item);
  if (const auto* item = std::get_if<std::shared_ptr<RouteDetailUnfoldItem>>(&entry)) return unfoldCell(**item);
  if (const auto* item = std::get_if<std::shared_ptr<WalkRouteDetailItem>>(&entry)) return walkCell(**item);
  // The three types tested above leave the step block. An entry of any further type would make
  // std::get throw, so a new one needs its own branch here and in heightOfRow.
  return unfoldSetCell(*std::get<std::shared_ptr<RouteDetailUnfoldSetItem>>(entry));
}

std::shared_ptr<TableViewCell> BusRouteDetailViewController::busCell(int row, const BusRouteDetailItem& item) {
  // The order must follow the kind numbers, because kind 1 takes the first name and kind 5 the
  // last. Other kinds fall back to the walk cell, which keeps the index within the array.
  static constexpr const char* kIdentifiers[] = {"RouteDetailWalkCell", "RouteDetailBusCell", "RouteDetailSubWayCell",
                                                 "RouteDetailStartCell", "RouteDetailEndCell"};
  const int32_t kind = item.busRouteDetailType;
  const std::string identifier = kind >= 1 && kind <= 5 ? kIdentifiers[kind - 1] : "RouteDetailWalkCell";
  // Taken from the entry and not from the cell, whose layout may be lower: a ride with other lines
  // is 102 high while its layout has 88.
  const double height = heightOfRow(row);
  std::shared_ptr<TableViewCell> cell = rowCell(identifier);
  View& content = cell->contentView();
  // Without steps or stops there is nothing to unfold, and both fold buttons are hidden.
  const bool foldable = !item.unfoldItemList.empty();
  if (auto* fold = dynamic_cast<Button*>(content.viewWithTag(kFoldButtonTag))) {
    fold->setHidden(!foldable);
    const std::string image = item.isUnfold ? "routedetail_unfold.png" : "routedetail_packup.png";
    // Both states get the same image, so a press does not bring back the one set for an earlier
    // row.
    fold->setImage(imageNamedIfPresent(image), ControlStateNormal);
    fold->setImage(imageNamedIfPresent(image), ControlStateHighlighted);
  }
  if (auto* second = content.viewWithTag(kSecondFoldButtonTag)) second->setHidden(!foldable);
  // Looks upwards for the nearest ride or walk, passing over unfolded steps and stops, as the line
  // entering this row has that one's colour. Row 0 finds none and draws no line above its mark.
  std::optional<Color> above;
  for (int i = row - 1; i >= 0 && !above; --i) {
    if (const auto* before = std::get_if<std::shared_ptr<BusRouteDetailItem>>(&items_[static_cast<size_t>(i)])) {
      above = lineColour((*before)->typeImage);
    }
  }
  placeColumn(content, kColumnAboveTag, Rect(kColumnX, 0, kColumnWidth, kMarkCentre), above);
  // Runs from the mark to the row's bottom, 62 points in a row of 80, to meet the next row's line.
  // The end row has none, as the route stops at its mark.
  placeColumn(content, kColumnBelowTag, Rect(kColumnX, kMarkCentre, kColumnWidth, height - kMarkCentre),
              kind == BusRouteDetailItem::kEnd ? std::nullopt : std::optional<Color>(lineColour(item.typeImage)));
  setImage(content, kTitleImageTag, item.titleImage);
  setImage(content, kTypeImageTag, item.typeImage);
  setText(content, kNameTag, item.name);
  setText(content, kNameDiscriptionTag, item.nameDiscription);
  setText(content, kTimeAndDistTag, item.timeAndDist);
  setText(content, kOtherInfoTag, item.otherInfo);
  if (auto* direction = dynamic_cast<GVLabelImageLabelView*>(content.viewWithTag(kDirectionTag))) {
    direction->setImageName("routedetail_mini_line.png");
    direction->setTitleList(item.directionAndStopNumber);
    direction->setIsForceStartMode(true);
    direction->setHidden(item.directionAndStopNumber.empty());
  }
  auto* name = dynamic_cast<Label*>(content.viewWithTag(kNameTag));
  auto* exit = dynamic_cast<Label*>(content.viewWithTag(kExitTag));
  auto* area = content.viewWithTag(kNameAreaTag);
  // The name and exit labels share the width of the name area, so all three views are needed.
  if (name && exit && area) {
    if (item.isSubStart || item.isSubEnd) {
      // The name shrinks to its text plus 5 so that the exit can follow after a gap of 8. In an
      // area of 208, a text of 60 gives a name 65 wide and an exit at x 73 that is 135 wide.
      const double nameWidth = sizeOfText(item.name, *name->font()).width + 5;
      name->setFrame(Rect(name->frame().x(), name->frame().y(), nameWidth, name->frame().height()));
      const auto found = exitTextAfter(item.isSubStart ? subwayStartString_ : subwayEndString_, item.name);
      // An entrance gets "进站" added, so "A口" reads "A口进站"; an exit stays as cut from the sentence.
      // A sentence that does not mention the station leaves the label empty.
      const std::string text = !found ? std::string() : item.isSubStart ? stringWithFormat("%@进站", {*found}) : *found;
      exit->setText(text);
      exit->setFrame(Rect(name->frame().x() + nameWidth + 8, exit->frame().y(), area->bounds().width() - nameWidth - 8,
                          exit->frame().height()));
    } else {
      // Undoes the narrowing that a subway row may have left on this reused cell, and removes its
      // exit text.
      name->setFrame(Rect(name->frame().x(), name->frame().y(), area->bounds().width(), name->frame().height()));
      exit->setText("");
    }
  }
  // Rows are configured from the top, so the sentence naming an entrance or exit comes first.
  if (!item.unFoldContent.empty()) {
    // Kept after this row's own labels are filled, for the rows configured next. "出站" is tested
    // first, so a sentence holding both words counts as the one for leaving.
    if (item.unFoldContent.find("出站") != std::string::npos) {
      subwayEndString_ = item.unFoldContent;
    } else if (item.unFoldContent.find("出口") != std::string::npos) {
      subwayStartString_ = item.unFoldContent;
    }
  }
  return cell;
}

std::shared_ptr<TableViewCell> BusRouteDetailViewController::walkCell(const WalkRouteDetailItem& item) {
  // Type 3 has its own identifier and so its own cells to reuse, although both identifiers are
  // built by the same layout.
  const std::string identifier = item.walkRouteDetailType == 3 ? "RouteDetailWalkInWalk" : "RouteDetailPointInWalk";
  std::shared_ptr<TableViewCell> cell = rowCell(identifier);
  View& content = cell->contentView();
  if (auto* icon = dynamic_cast<ImageView*>(content.viewWithTag(kRowImageTag))) icon->setImage(item.actionIcon());
  auto* text = dynamic_cast<Label*>(content.viewWithTag(kNameTag));
  auto* distance = dynamic_cast<Label*>(content.viewWithTag(kNameDiscriptionTag));
  // With either label missing, the row keeps its icon and the frames of its layout.
  if (!text || !distance) return cell;
  text->setText(item.walkText);
  distance->setText(item.walkDistance);
  double cellHeight = 76;
  if (item.walkRouteDetailType == 1) {
    // Decides whether the text wraps by the label's own width and font. A wrapped text from y 14
    // ends at 64 and puts the distance at 68 to 85, inside the 95 points; a single line ends at 31
    // and puts it at 35.
    const bool wide = text->frame().width() < sizeOfText(item.walkText, *text->font()).width;
    text->setFrame(Rect(text->frame().x(), text->frame().y(), text->frame().width(), wide ? 50 : 17));
    distance->setFrame(Rect(distance->frame().x(), text->frame().maxY() + 4, distance->frame().width(), 17));
    cellHeight = wide ? 95 : 76;
  } else if (item.walkRouteDetailType == 2) {
    // Here the text stays on one line and the distance may wrap: it starts at 14 + 17 + 8 = 39
    // and, 50 high, ends at 89.
    text->setFrame(Rect(text->frame().x(), text->frame().y(), text->frame().width(), 17));
    const bool wide = distance->frame().width() < sizeOfText(item.walkDistance, *distance->font()).width;
    distance->setFrame(Rect(distance->frame().x(), text->frame().maxY() + 8, distance->frame().width(), wide ? 50 : 17));
    cellHeight = wide ? 95 : 76;
  } else {
    text->setFrame(Rect(text->frame().x(), 14, text->frame().width(), 17));
    distance->setFrame(Rect(distance->frame().x(), 40, distance->frame().width(), 17));
  }
  // A reused cell may still have the other height, so it is set anew for each row.
  cell->setFrame(Rect(cell->frame().x(), cell->frame().y(), cell->frame().width(), cellHeight));
  // Keeps the line on the last point of the row, at y 75 or 94.
  if (auto* line = content.viewWithTag(kBottomLineTag)) line->setFrame(Rect(line->frame().x(), cellHeight - 1, line->frame().width(), 1));
  return cell;
}

// The texts and icon are written even when empty, which clears those of the step this cell showed
// before.
std::shared_ptr<TableViewCell> BusRouteDetailViewController::stepCell(const RouteDetailUnfoldItem& item) {
  std::shared_ptr<TableViewCell> cell = rowCell("RouteDetailUnfoldWalkCell");
  View& content = cell->contentView();
  setText(content, kNameTag, item.textInfo);
  setImage(content, kTitleImageTag, item.actionIconName());
  setText(content, kNameDiscriptionTag, item.distance);
  return cell;
}

std::shared_ptr<TableViewCell> BusRouteDetailViewController::unfoldCell(const RouteDetailUnfoldItem& item) {
  // Walking steps use another layout; whatever is left is a stop of a ride.
  if (item.busRouteDetailUnfoldType == RouteDetailUnfoldItem::kWalkStep) return stepCell(item);
  std::shared_ptr<TableViewCell> cell = rowCell("RouteDetailUnfoldBusCell");
  View& content = cell->contentView();
  setText(content, kNameTag, item.textInfo);
  const bool subway = item.busRouteDetailUnfoldType == RouteDetailUnfoldItem::kSubwayStation;
  // Covers the full 16 points of the row, so the line runs unbroken through the unfolded stops.
  // The fixed icon names just select the ride's colour in lineColour.
  placeColumn(content, kColumnBelowTag, Rect(kColumnX, 0, kColumnWidth, 16),
              lineColour(subway ? "routedetail_icon_sub.png" : "routedetail_icon_bus.png"));
  setImage(content, kRowImageTag, item.busRouteDetailUnfoldType == RouteDetailUnfoldItem::kSubwayStation ? "routedetail_unfoldsub.png"
                                                                                                 : "routedetail_unfoldbus.png");
  return cell;
}

// Builds its cell by hand instead of through rowCell, because its content is the block's
// ready-made view and no layout is registered for this identifier.
std::shared_ptr<TableViewCell> BusRouteDetailViewController::unfoldSetCell(const RouteDetailUnfoldSetItem& item) {
  const std::string identifier = "RouteDetailUnfoldSetItem";
  std::shared_ptr<TableViewCell> cell = table_->dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
    // Must come before greyBackground, which copies the cell's bounds.
    if (item.view) cell->setFrame(item.view->frame());
    cell->setBackgroundColor(Color::clear());
    cell->setSelectionStyle(TableViewCellSelectionStyleNone);
    greyBackground(*cell);
  }
  // A reused cell still holds the block of the row it showed last; without this the two would lie
  // on top of each other.
  if (auto* old = cell->contentView().viewWithTag(kStepBlockTag)) old->removeFromSuperview();
  if (item.view) {
    // Marks the block so that the next use of this cell can find and remove it.
    item.view->setTag(kStepBlockTag);
    cell->contentView().addSubview(item.view);
  }
  return cell;
}

std::shared_ptr<TableViewCell> BusRouteDetailViewController::rowCell(const std::string& identifier) {
  bool made = false;
  std::shared_ptr<TableViewCell> cell = dequeueRouteDetailCell(*table_, identifier, made);
  // A reused cell already has its button actions and background, so they are set up just once.
  if (!made) return cell;
  View& content = cell->contentView();
  // The closures live in the cells, which the table can keep, so they hold the list weakly and do
  // nothing once it is gone.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto wire = [&](int tag, void (BusRouteDetailViewController::*action)(Button&)) {
    auto* button = dynamic_cast<Button*>(content.viewWithTag(tag));
    if (!button) return;
    // The inner closure copies weak and action, since it runs long after this function's locals
    // are gone.
    button->addTarget(this, ControlEventTouchUpInside, [weak, action](Control& sender, const Event*) {
      if (auto list = std::static_pointer_cast<BusRouteDetailViewController>(weak.lock())) ((*list).*action)(static_cast<Button&>(sender));
    });
  };
  // These rows have one button over their whole area, under the tag that means folding elsewhere,
  // and they keep their plain background.
  if (identifier == "RouteDetailWalkInWalk" || identifier == "RouteDetailPointInWalk") {
    wire(kFoldButtonTag, &BusRouteDetailViewController::buttonWalkNameEvent);
    return cell;
  }
  // Step and stop cells also pass here. They have none of these buttons, so wire skips them and
  // they just get the grey background.
  wire(kNameButtonTag, &BusRouteDetailViewController::buttonBusNameEvent);
  wire(kFoldButtonTag, &BusRouteDetailViewController::buttonDetailEvent);
  wire(kSecondFoldButtonTag, &BusRouteDetailViewController::buttonDetailEvent);
  greyBackground(*cell);
  return cell;
}

void BusRouteDetailViewController::scrollViewDidScroll(ScrollView& scrollView) {
  // The header is a plain pointer that this list does not own, so whoever set it must reset it to
  // null before the header goes away.
  if (!header_) return;
  // At rest, or pulled down to a negative offset, the thin line shows; from the first point
  // scrolled up the thick one replaces it.
  const bool scrolled = scrollView.contentOffset().y > 0;
  if (auto* thick = header_->thickShadowImageView()) thick->setHidden(!scrolled);
  if (auto* thin = header_->thinShadowImageView()) thin->setHidden(scrolled);
  // The container is told about the header and not about this list, because the header is the card
  // it handles.
  if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerDidScroll(*header_, scrollView);
}

void BusRouteDetailViewController::scrollViewDidEndDraggingWillDecelerate(ScrollView& scrollView, bool decelerate) {
  if (!header_) return;
  if (GVCardViewControllerDelegate* container = header_->delegate()) {
    container->cardViewControllerDidEndDragging(*header_, scrollView, decelerate);
  }
}

void BusRouteDetailViewController::scrollViewWillBeginDecelerating(ScrollView& scrollView) {
  if (!header_) return;
  if (GVCardViewControllerDelegate* container = header_->delegate()) container->cardViewControllerWillBeginDecelerating(*header_, scrollView);
}
