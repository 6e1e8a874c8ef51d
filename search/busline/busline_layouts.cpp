/*
 * Builds the bus-line view trees in code on a fixed 320 by 460 canvas and enters their builders in
 * the layout registry. Two small helpers supply the labels and buttons. Each screen builder
 * assembles its whole tree first and then, when it has an owner, stores the same shared views in
 * that owner's outlets, so the screen and the tree refer to the same objects.
 */
#include "search/busline/busline_layouts.hpp"

#include "platform/graphics/font.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/busline/busline_detail_view_controller.hpp"
#include "search/busline/busline_search_result_view_controller.hpp"
#include "widgets/gv_plain_label.hpp"

using namespace platform;

namespace {

// The design size in points. The tables carry masks that let them grow with the view; the header
// views are given none.
constexpr double kBuslineScreenWidth = 320, kBuslineScreenHeight = 460;
constexpr double kPageButtonWidth = 70, kPageButtonHeight = 36;
// Height kept for the detail header below the navigation bar. Its lowest view, the map button,
// ends at 72 + 30 = 102, which leaves 8 points above the station table.
constexpr double kDetailHeaderHeight = 110;
constexpr Color kBuslineGreyText = Color::rgb255(150, 152, 154);

std::shared_ptr<Label> buslineLabel(const Rect& frame, double size, const Color& color) {
  return gvPlainLabel(frame, Font::systemFont(size), color);
}

std::shared_ptr<Button> buslineButton(const Rect& frame, const char* title, const Color& color) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(title, ControlStateNormal);
  button->setTitleColor(color, ControlStateNormal);
  button->titleLabel().setFont(Font::systemFont(14));
  return button;
}

// The owner goes unused: a screen shows many of these rows, so single outlets could not hold their
// views.
std::shared_ptr<View> buslineDetailViewCell(Responder*) {
  using Screen = BuslineDetailViewController;
  // The identifier comes from the screen's constant, so a row built here and a reuse lookup under
  // that constant agree.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, Screen::kCellIdentifier);
  cell->setFrame(Rect(0, 0, kBuslineScreenWidth, Screen::kRowHeight));
  // Centred in the 60 point row: (60 - 30) / 2 = 15.
  auto badge = std::make_shared<ImageView>(Rect(12, 15, 30, 30));
  badge->setTag(Screen::kBadgeTag);
  // Shares the badge's frame exactly, so the number sits in the middle of the image.
  auto number = buslineLabel(Rect(12, 15, 30, 30), 13, Color::white(1));
  number->setTag(Screen::kNumberTag);
  number->setTextAlignment(TextAlignment::Center);
  auto name = buslineLabel(Rect(54, 15, 250, 30), 16, Screen::kTextColor);
  name->setTag(Screen::kNameTag);
  // The badge has to go in before the number, since later subviews are drawn on top and the image
  // would otherwise cover the digits.
  cell->contentView().addSubview(badge);
  cell->contentView().addSubview(number);
  cell->contentView().addSubview(name);
  return cell;
}

}  // namespace

// Builds the line list and its page cell. The page cell is not added to the returned view: it is
// reachable only through the owner's outlet, so without an owner just the table comes back.
std::shared_ptr<View> buslineSearchResultViewLayout(BuslineSearchResultViewController* owner) {
  using Screen = BuslineSearchResultViewController;
  auto view = std::make_shared<View>(Rect(0, 0, kBuslineScreenWidth, kBuslineScreenHeight));
  view->setBackgroundColor(Color::white(0.96));
  // Starts under the navigation bar and takes the remaining height; the bar itself is not built
  // here.
  auto table = std::make_shared<TableView>(
      Rect(0, GVNavigationBar::kHeight, kBuslineScreenWidth, kBuslineScreenHeight - GVNavigationBar::kHeight));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  table->setBackgroundColor(Color::white(0.96));
  view->addSubview(table);
  auto pageCell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "BuslinePageCell");
  pageCell->setFrame(Rect(0, 0, kBuslineScreenWidth, Screen::kRowHeight));
  pageCell->setSelectionStyle(TableViewCellSelectionStyleNone);
  const double buttonTop = (Screen::kRowHeight - kPageButtonHeight) / 2;
  const Color text = Color::rgb255(50, 52, 54);
  auto previous = buslineButton(Rect(10, buttonTop, kPageButtonWidth, kPageButtonHeight), "上一页", text);
  auto next = buslineButton(Rect(kBuslineScreenWidth - 10 - kPageButtonWidth, buttonTop, kPageButtonWidth, kPageButtonHeight),
                            "下一页", text);
  // Fills the space between the buttons with 10 points free on both sides: it starts at 70 + 20 =
  // 90, is 320 - 140 - 40 = 140 wide and ends at 230, while the next button starts at 240.
  auto indicator = buslineLabel(
      Rect(kPageButtonWidth + 20, buttonTop, kBuslineScreenWidth - 2 * kPageButtonWidth - 40, kPageButtonHeight), 16, text);
  indicator->setTextAlignment(TextAlignment::Center);
  pageCell->contentView().addSubview(previous);
  pageCell->contentView().addSubview(indicator);
  pageCell->contentView().addSubview(next);
  if (owner) {
    owner->resultView_ = table;
    owner->pageCtrlCell_ = pageCell;
    owner->prevPageButton_ = previous;
    owner->nextPageButton_ = next;
    owner->pageIndicator_ = indicator;
  }
  return view;
}

// Header positions are offsets from the bottom of the navigation bar, so a change of the bar's
// height moves the header and the table together.
std::shared_ptr<View> buslineDetailViewLayout(BuslineDetailViewController* owner) {
  using Screen = BuslineDetailViewController;
  auto view = std::make_shared<View>(Rect(0, 0, kBuslineScreenWidth, kBuslineScreenHeight));
  view->setBackgroundColor(Color::white(0.96));
  const double top = GVNavigationBar::kHeight;
  auto name = buslineLabel(Rect(12, top + 6, 200, 24), 18, Screen::kTextColor);
  auto fromTo = buslineLabel(Rect(12, top + 32, 296, 20), 14, kBuslineGreyText);
  auto lengthAndFare = buslineLabel(Rect(12, top + 54, 296, 20), 14, kBuslineGreyText);
  // The captions hold fixed text and need no outlet. Each is 20 wide and its time label follows
  // directly, here at 12 + 20 = 32.
  auto startCaption = buslineLabel(Rect(12, top + 78, 20, 20), 14, kBuslineGreyText);
  startCaption->setText("首");
  auto startTime = buslineLabel(Rect(32, top + 78, 60, 20), 14, Screen::kTextColor);
  auto endCaption = buslineLabel(Rect(100, top + 78, 20, 20), 14, kBuslineGreyText);
  endCaption->setText("末");
  auto endTime = buslineLabel(Rect(120, top + 78, 60, 20), 14, Screen::kTextColor);
  auto reverse = buslineButton(Rect(220, top + 4, 90, 30), "反向线路", Screen::kFocusColor);
  auto map = buslineButton(Rect(220, top + 72, 90, 30), "地图", Screen::kFocusColor);
  // The labels go in before the buttons, so a button lies on top wherever their frames meet.
  for (const auto& label : {name, fromTo, lengthAndFare, startCaption, startTime, endCaption, endTime}) view->addSubview(label);
  view->addSubview(reverse);
  view->addSubview(map);
  auto stations = std::make_shared<TableView>(
      Rect(0, top + kDetailHeaderHeight, kBuslineScreenWidth, kBuslineScreenHeight - top - kDetailHeaderHeight));
  stations->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  stations->setBackgroundColor(Color::white(0.96));
  view->addSubview(stations);
  // The outlets are private; the screen declares this builder a friend for these assignments.
  if (owner) {
    owner->nameLabel_ = name;
    owner->fromToLabel_ = fromTo;
    owner->timeLabel_ = lengthAndFare;
    owner->startTime_ = startTime;
    owner->endTime_ = endTime;
    owner->reverseLineButton_ = reverse;
    owner->mapButton_ = map;
    owner->lineStopTableView_ = stations;
  }
  return view;
}

// The screen layouts use the typed form because their builders take their own controller class;
// the row's builder takes a plain Responder.
void registerBusLineLayouts() {
  auto& registry = LayoutRegistry::shared();
  registry.registerLayoutForIfAbsent<BuslineSearchResultViewController>(BuslineSearchResultViewController::kLayout,
                                                                       buslineSearchResultViewLayout);
  registry.registerLayoutForIfAbsent<BuslineDetailViewController>(BuslineDetailViewController::kLayout, buslineDetailViewLayout);
  registry.registerLayoutIfAbsent(BuslineDetailViewController::kCellLayout, buslineDetailViewCell);
}
