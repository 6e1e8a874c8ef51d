// The layouts of the transit route card's head and of its detail list.
#include "route/cards/transit/transit_route_layouts.hpp"

#include "platform/graphics/font.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/layout_registry.hpp"
#include "route/cards/route_detail_cells.hpp"
#include "route/cards/transit/bus_route_detail_header_view_controller.hpp"
#include "route/cards/transit/bus_route_detail_view_controller.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_label_image_label_view.hpp"
#include "widgets/gv_plain_label.hpp"

using namespace platform;

namespace {

// Used for the thin line under the head and for the bottom line of walking rows.
const Color kTransitHeadLine = Color::rgb255(220, 220, 220);

// Takes no touches, so a separator does not catch a tap meant for the view around it.
std::shared_ptr<View> transitHeadSeparator(View& parent, const Rect& frame) {
  auto separator = std::make_shared<View>(frame);
  separator->setBackgroundColor(Color::rgb255(190, 190, 190));
  separator->setUserInteractionEnabled(false);
  parent.addSubview(separator);
  return separator;
}

using TransitList = BusRouteDetailViewController;
// Frames are worked out for this width; when a cell is made wider, the views with a resizing mask
// follow and the others stay where they are.
constexpr double kTransitCellWidth = 320;

// The tag is how the list finds the label again when it fills a row. The frame is in the
// coordinates of parent, which for names is the name area and not the cell.
std::shared_ptr<Label> transitCellLabel(View& parent, int tag, const Rect& frame, double size, const Color& color,
                                        bool bold = false) {
  auto label = transitLabel(parent, frame, size, color, bold);
  label->setTag(tag);
  return label;
}

std::shared_ptr<ImageView> transitCellImage(View& parent, int tag, const Rect& frame) {
  auto image = std::make_shared<ImageView>(frame);
  image->setTag(tag);
  // Walking rows have their icon above the row's button, so the icon must let taps through.
  image->setUserInteractionEnabled(false);
  parent.addSubview(image);
  return image;
}

// The identifier given here must be the name the layout is registered under, as the list asks for
// its cells by that one name.
std::shared_ptr<TableViewCell> transitCell(const char* identifier, double height) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
  cell->setFrame(Rect(0, 0, kTransitCellWidth, height));
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  return cell;
}

// A stretch of the station column; the list colours and places it per row.
void addTransitColumn(View& content, int tag, const Rect& frame) {
  // Gets no colour here; until the list colours it, nothing is drawn.
  auto column = std::make_shared<View>(frame);
  column->setTag(tag);
  column->setUserInteractionEnabled(false);
  content.addSubview(column);
}

// Comes without an action: rowCell in the list finds the button by its tag and wires it once per
// new cell.
std::shared_ptr<Button> transitCellButton(View& content, int tag, const Rect& frame, unsigned resizing) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTag(tag);
  button->setFrame(frame);
  button->setAutoresizingMask(resizing);
  content.addSubview(button);
  return button;
}

// A row of a bus route, `height` points high: station marker and kind icon, the name (with the
// entrance or exit beside a subway station), the line, its time and length or its direction and
// stops, the other lines; the name button and the two fold buttons.
std::shared_ptr<View> transitRowCell(const char* identifier, double height) {
  using L = TransitList;
  auto cell = transitCell(identifier, height);
  View& content = cell->contentView();
  // What the text column leaves between the station marks and the fold button: 320 - 64 - 48 =
  // 208.
  const double textWidth = kTransitCellWidth - L::kTextX - L::kFoldWidth;
  addTransitColumn(content, L::kColumnAboveTag, Rect(L::kColumnX, 0, L::kColumnWidth, L::kMarkCentre));
  // The two stretches meet at y 18, the centre of the 24-point marker placed from y 6. The marker
  // is added after them and so covers the joint.
  addTransitColumn(content, L::kColumnBelowTag, Rect(L::kColumnX, L::kMarkCentre, L::kColumnWidth, height - L::kMarkCentre));
  transitCellImage(content, L::kTitleImageTag, Rect(10, 6, 24, 24));
  transitCellImage(content, L::kTypeImageTag, Rect(38, 8, 20, 20));
  // Holds the name and the exit together, so that the list can divide this view's width between
  // them. It grows with the cell, and the list reads the current width from it.
  auto nameArea = std::make_shared<View>(Rect(L::kTextX, 4, textWidth, 26));
  nameArea->setTag(L::kNameAreaTag);
  nameArea->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  nameArea->setUserInteractionEnabled(false);
  content.addSubview(nameArea);
  transitCellLabel(*nameArea, L::kNameTag, Rect(0, 0, textWidth, 26), 16, GVColor::blackTextColor(), true);
  // Starts with no width; the list sizes it for subway stations once the width of the name is
  // known.
  transitCellLabel(*nameArea, L::kExitTag, Rect(0, 0, 0, 26), 13, GVColor::darkTextColor());
  transitCellLabel(content, L::kNameDiscriptionTag, Rect(L::kTextX, 32, textWidth, 20), 14, GVColor::blueTextColor());
  transitCellLabel(content, L::kTimeAndDistTag, Rect(L::kTextX, 54, textWidth, 18), 13, GVColor::darkTextColor());
  // Lies on the same spot as the time and length label, and the list hides it when a row has no
  // direction to show.
  auto direction = std::make_shared<GVLabelImageLabelView>(Rect(L::kTextX, 54, textWidth, 18));
  direction->setTag(L::kDirectionTag);
  direction->setUserInteractionEnabled(false);
  content.addSubview(direction);
  // Ends at y 94, below the 88 points of a ride's layout. The list makes the row 102 high when
  // this text is present.
  transitCellLabel(content, L::kOtherInfoTag, Rect(L::kTextX, 76, textWidth, 18), 12, GVColor::grayTextColor());
  // The buttons are added last, so they lie above the texts and get the taps. The three do not
  // overlap: this one covers the top 30 points up to x 272.
  transitCellButton(content, L::kNameButtonTag, Rect(0, 0, kTransitCellWidth - L::kFoldWidth, 30), ViewAutoresizingFlexibleWidth);
  // Keeps its width of 48 and moves with the right edge when the cell is wider than 320.
  transitCellButton(content, L::kFoldButtonTag, Rect(kTransitCellWidth - L::kFoldWidth, 0, L::kFoldWidth, 44),
                    ViewAutoresizingFlexibleLeftMargin);
  // Covers the text below the name, from y 30 to the bottom, and grows with the row, so a ride
  // stretched to 102 points can be tapped down to its end.
  transitCellButton(content, L::kSecondFoldButtonTag, Rect(L::kTextX, 30, textWidth, height - 30),
                    ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  return cell;
}

// A row of a walking route: the action icon, the text (two lines at most) and the distance, a
// line at the bottom, and one button over the row.
std::shared_ptr<View> transitWalkRowCell(const char* identifier) {
  using L = TransitList;
  // The height of a row without wrapped text; the list raises it to 95 when one of the texts takes
  // two lines.
  auto cell = transitCell(identifier, 76);
  View& content = cell->contentView();
  // Added first, so the icon and the texts are drawn above it. It has the fold button's tag, but
  // for these two identifiers the list wires it to the walk's own action.
  transitCellButton(content, L::kFoldButtonTag, Rect(0, 0, kTransitCellWidth, 76),
                    ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  transitCellImage(content, L::kRowImageTag, Rect(14, 22, 32, 32));
  // The label is 248 wide and starts one line high; the list sets the height to 17 or 50 once it
  // has measured the text.
  transitCellLabel(content, L::kNameTag, Rect(56, 14, kTransitCellWidth - 72, 17), 16, GVColor::blackTextColor())->setNumberOfLines(2);
  transitCellLabel(content, L::kNameDiscriptionTag, Rect(56, 40, kTransitCellWidth - 72, 17), 13, GVColor::darkTextColor())
      ->setNumberOfLines(2);
  // Sits on the last point of the 76; the list moves it when the row is higher.
  auto line = std::make_shared<View>(Rect(56, 75, kTransitCellWidth - 56, 1));
  line->setTag(L::kBottomLineTag);
  line->setBackgroundColor(kTransitHeadLine);
  line->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  content.addSubview(line);
  return cell;
}

// A walking step: the column line, the action icon, the step's text and its distance.
std::shared_ptr<View> routeDetailUnfoldWalkCell(Responder*) {
  using L = TransitList;
  // Must stay equal to the height the list returns for a walking step.
  auto cell = transitCell("RouteDetailUnfoldWalkCell", 38);
  View& content = cell->contentView();
  transitCellImage(content, L::kRowImageTag, Rect(L::kColumnX, 0, L::kColumnWidth, 38));
  transitCellImage(content, L::kTitleImageTag, Rect(L::kTextX, 9, 20, 20));
  // Runs from x 90 for 166 points and so ends at 256, exactly where the distance begins.
  transitCellLabel(content, L::kNameTag, Rect(L::kTextX + 26, 4, kTransitCellWidth - L::kTextX - 90, 30), 13, GVColor::blackTextColor());
  auto distance =
      transitCellLabel(content, L::kNameDiscriptionTag, Rect(kTransitCellWidth - 64, 4, 52, 30), 12, GVColor::darkTextColor());
  // Right alignment and a flexible left margin keep the distances in one line along the right edge
  // at any cell width.
  distance->setTextAlignment(TextAlignment::Right);
  distance->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  return cell;
}

// A stop passed: the column line, the stop's mark and its name.
std::shared_ptr<View> routeDetailUnfoldBusCell(Responder*) {
  using L = TransitList;
  // Must stay equal to the list's height for a stop. The column fills it completely, so stops
  // below each other form one line.
  auto cell = transitCell("RouteDetailUnfoldBusCell", 16);
  View& content = cell->contentView();
  addTransitColumn(content, L::kColumnBelowTag, Rect(L::kColumnX, 0, L::kColumnWidth, 16));
  // Eight points high from y 4, which centres the mark in the row of 16.
  transitCellImage(content, L::kRowImageTag, Rect(L::kTextX, 4, 8, 8));
  // Starts at x 78, 6 points after the mark, and ends at 304, which leaves a margin of 16 on the
  // right.
  transitCellLabel(content, L::kNameTag, Rect(L::kTextX + 14, 0, kTransitCellWidth - L::kTextX - 30, 16), 12, GVColor::darkTextColor());
  return cell;
}

}  // namespace

// The label is already in parent when it is returned; callers need the result just to tag it or to
// keep it as an outlet.
std::shared_ptr<Label> transitLabel(View& parent, const Rect& frame, double size, const Color& color, bool bold) {
  auto label = gvPlainLabel(frame, Font::named(bold ? "Helvetica-Bold" : "Helvetica", size), color);
  parent.addSubview(label);
  return label;
}

// Builds the head for a card, or with a null owner the same views with no outlets set and a tap
// that does nothing.
std::shared_ptr<View> busRouteDetailHeaderLayout(BusRouteDetailHeaderViewController* owner) {
  using Card = BusRouteDetailHeaderViewController;
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  root->setBackgroundColor(Color::whiteColor());
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  auto headerView = std::make_shared<View>(Rect(0, 0, width, Card::kHeadHeight));
  headerView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  headerView->setBackgroundColor(Color::whiteColor());
  root->addSubview(headerView);

  // A tap on the head asks the container to expand or shrink the card.
  std::weak_ptr<ViewController> weak = owner ? owner->weak_from_this() : std::weak_ptr<ViewController>();
  // Added before the bus and walk views and so lies under them. It still gets the taps, because
  // those views have user interaction switched off.
  auto topButton = Button::buttonWithType(ButtonType::Custom);
  topButton->setFrame(headerView->bounds());
  topButton->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // The card keeps this button, so the closure holds the card weakly to avoid a circle. Without an
  // owner the weak pointer is empty and the lock fails.
  topButton->addTarget(owner, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
    if (auto card = std::static_pointer_cast<BusRouteDetailHeaderViewController>(weak.lock())) card->buttonClickEvent(static_cast<Button*>(&sender));
  });
  headerView->addSubview(topButton);

  auto busView = std::make_shared<View>(Rect(0, 0, width, Card::kHeadHeight));
  busView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  busView->setUserInteractionEnabled(false);
  headerView->addSubview(busView);
  auto timeLabel = transitLabel(*busView, Rect(12, 12, 80, 22), 17, GVColor::blackTextColor(), true);
  auto firstSeparationImageView = transitHeadSeparator(*busView, Rect(0, 16, 1, 14));
  auto totalDistLabel = transitLabel(*busView, Rect(0, 12, 80, 22), 15, GVColor::darkTextColor());
  auto secondSeparationImageView = transitHeadSeparator(*busView, Rect(0, 16, 1, 14));
  auto distanceLabelInBus = transitLabel(*busView, Rect(0, 12, 80, 22), 15, GVColor::darkTextColor());
  // A child of the head and not of busView, so hiding busView leaves it visible; it has to be
  // hidden on its own.
  auto picTextView = std::make_shared<GVPicTextView>(Rect(12, 42, width - 24, 36));
  picTextView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  picTextView->setUserInteractionEnabled(false);
  headerView->addSubview(picTextView);

  // Shares the top of the head with busView and starts hidden, so that the two sets of labels do
  // not show over each other.
  auto walkView = std::make_shared<View>(Rect(0, 0, width, 40));
  walkView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  walkView->setUserInteractionEnabled(false);
  walkView->setHidden(true);
  headerView->addSubview(walkView);
  auto walkTimeLabel = transitLabel(*walkView, Rect(12, 12, 120, 22), 17, GVColor::blackTextColor(), true);
  auto distanceLabelInWalk = transitLabel(*walkView, Rect(140, 12, width - 152, 22), 15, GVColor::darkTextColor());

  // The line under the head: thin while the list rests at its top, thick once it scrolls.
  auto thinShadowImageView = std::make_shared<View>(Rect(0, Card::kHeadHeight - 1, width, 1));
  thinShadowImageView->setBackgroundColor(kTransitHeadLine);
  thinShadowImageView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  root->addSubview(thinShadowImageView);
  // Starts at the same y as the thin line but is 4 points high. It begins hidden, which matches a
  // list at rest; the list's scrolling then swaps the two.
  auto thickShadowImageView = std::make_shared<View>(Rect(0, Card::kHeadHeight - 1, width, 4));
  thickShadowImageView->setBackgroundColor(Color::rgb255(200, 200, 200));
  thickShadowImageView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  thickShadowImageView->setHidden(true);
  root->addSubview(thickShadowImageView);
  // The outlets are set together at the end, when all the views exist. With no owner, the view
  // tree alone keeps them alive.
  if (owner) {
    owner->headerView_ = headerView;
    owner->topButton_ = topButton;
    owner->busView_ = busView;
    owner->timeLabel_ = timeLabel;
    owner->firstSeparationImageView_ = firstSeparationImageView;
    owner->totalDistLabel_ = totalDistLabel;
    owner->secondSeparationImageView_ = secondSeparationImageView;
    owner->distanceLabelInBus_ = distanceLabelInBus;
    owner->picTextView_ = picTextView;
    owner->walkView_ = walkView;
    owner->walkTimeLabel_ = walkTimeLabel;
    owner->distanceLabelInWalk_ = distanceLabelInWalk;
    owner->thinShadowImageView_ = thinShadowImageView;
    owner->thickShadowImageView_ = thickShadowImageView;
  }
  return root;
}

std::shared_ptr<View> busRouteDetailViewLayout(BusRouteDetailViewController* owner) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 400));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(Color::whiteColor());
  auto table = std::make_shared<TableView>(root->bounds());
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // The table draws no separators, as bus rows are joined by the station column and walking rows
  // bring their own bottom line.
  table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  root->addSubview(table);
  // Not added to the root: the list hands it to the table as its last row. Without an owner it is
  // dropped when this function returns.
  auto footer = makeRouteDetailFooterCell(kTransitCellWidth);
  if (owner) {
    owner->table_ = table;
    owner->footer_ = footer;
  }
  return root;
}

// Can run again for each new list, because a name that is already registered keeps its first
// layout.
void registerTransitRouteLayouts() {
  auto& registry = LayoutRegistry::shared();
  registry.registerLayoutForIfAbsent<BusRouteDetailHeaderViewController>(BusRouteDetailHeaderViewController::kLayout,
                                                                        busRouteDetailHeaderLayout);
  registry.registerLayoutForIfAbsent<BusRouteDetailViewController>(BusRouteDetailViewController::kLayout,
                                                                  busRouteDetailViewLayout);
  struct Row {
    const char* identifier;
    double height;
  };
  // These heights repeat those in heightOfRow and have to change together with them. The bus row
  // has its lower height of 88 here, the one without other lines.
  for (const Row& row : {Row{"RouteDetailWalkCell", 80}, Row{"RouteDetailBusCell", 88}, Row{"RouteDetailSubWayCell", 92},
                         Row{"RouteDetailStartCell", 92}, Row{"RouteDetailEndCell", 32}}) {
    // The row is copied into the closure, because the loop's array is gone when the layout is
    // built. Its identifier points to a string literal, which lasts as long as the program.
    registry.registerLayoutIfAbsent(row.identifier, [row](Responder*) { return transitRowCell(row.identifier, row.height); });
  }
  // One layout under two names gives two separate stocks of cells, so a row with fixed label
  // places does not get a cell whose labels were moved for wrapped text.
  for (const char* identifier : {"RouteDetailWalkInWalk", "RouteDetailPointInWalk"}) {
    registry.registerLayoutIfAbsent(identifier, [identifier](Responder*) { return transitWalkRowCell(identifier); });
  }
  // These two layouts have a fixed height and ignore the owner, so the plain functions can be
  // registered directly.
  registry.registerLayoutIfAbsent("RouteDetailUnfoldWalkCell", routeDetailUnfoldWalkCell);
  registry.registerLayoutIfAbsent("RouteDetailUnfoldBusCell", routeDetailUnfoldBusCell);
}
