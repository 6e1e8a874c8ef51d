/*
 * Builds the view trees of the step list in code: the root with its table, and one cell for each
 * kind of row. Registration puts each row builder into the shared LayoutRegistry under its reuse
 * identifier, and dequeueRouteDetailCell instantiates it when the table has no cell to reuse. The
 * builders place and style views but leave the route's data out; the list finds the views again by
 * tag and fills them. Frames are worked out for one fixed width and follow the real width through
 * autoresizing masks.
 */
#include "route/cards/car_route_detail_layouts.hpp"

#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/layout_registry.hpp"
#include "route/cards/car_route_detail_view_controller.hpp"
#include "route/cards/route_detail_cells.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_plain_label.hpp"

using namespace platform;

namespace {

using CarList = CarRouteDetailViewController;
// The width that the frames below are computed against. Views at the right edge subtract from it,
// so the arrow starts at 320 - 34 = 286 and its button at 320 - 48 = 272.
constexpr double kCarCellWidth = 320;

// The flexible width keeps the right margin fixed: a label at 44 that is 230 wide ends 46 short of
// the edge at any cell width.
std::shared_ptr<Label> carCellLabel(View& parent, int tag, const Rect& frame, double size, const Color& color) {
  auto label = gvPlainLabel(frame, Font::named("Helvetica", size), color);
  label->setTag(tag);
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  parent.addSubview(label);
  return label;
}

// The identifier has to be the string the list dequeues with, otherwise a cell that scrolled away
// is not found for reuse and another is built.
std::shared_ptr<TableViewCell> carCell(const char* identifier, double height) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
  cell->setFrame(Rect(0, 0, kCarCellWidth, height));
  return cell;
}

// The icon gets no tag because the list does not change it after the cell is built.
void addCarCellIcon(View& content, const Rect& frame, const char* image) {
  auto icon = std::make_shared<ImageView>(frame);
  icon->setImage(imageNamedIfPresent(image));
  content.addSubview(icon);
}

// The fold arrow at the right, with a clear button over it that the list wires to its row; the
// list sets the arrow's image and its y.
void addFoldArrow(View& content, double height) {
  // The y of 28 suits a row without an exit; placeArrow moves the arrow to 42 when the row shows
  // one.
  auto arrow = std::make_shared<ImageView>(Rect(kCarCellWidth - 34, 28, 20, 20));
  arrow->setTag(CarList::kArrowTag);
  arrow->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  content.addSubview(arrow);
  // Added after the arrow so that it lies on top and takes the touch. It is 48 wide against the
  // arrow's 20 and grows with the row, which gives a larger target.
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setTag(CarList::kDetailButtonTag);
  button->setFrame(Rect(kCarCellWidth - 48, 0, 48, height));
  button->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleHeight);
  content.addSubview(button);
}

// The start and end rows: the end's marker, the point's name and the arrow.
std::shared_ptr<View> carEndCell(const char* identifier, const char* marker) {
  auto cell = carCell(identifier, CarList::kEndRowHeight);
  View& content = cell->contentView();
  addCarCellIcon(content, Rect(12, 18, 24, 24), marker);
  carCellLabel(content, CarList::kNameTag, Rect(44, 20, kCarCellWidth - 90, 22), 17, GVColor::blackTextColor());
  addFoldArrow(content, CarList::kEndRowHeight);
  return cell;
}

std::shared_ptr<View> carRouteDetailStartCell(Responder*) {
  return carEndCell("CarRouteDetailStartCell", "start_point_in_map.png");
}

std::shared_ptr<View> carRouteDetailEndCell(Responder*) { return carEndCell("CarRouteDetailEndCell", "end_point_in_map.png"); }

// A road group: its name, the exit it is left by (two sizes of one text), its length, the arrow.
std::shared_ptr<View> carRouteDetailCell(Responder*) {
  auto cell = carCell("CarRouteDetailCell", CarList::kGroupWithExitHeight);
  View& content = cell->contentView();
  addCarCellIcon(content, Rect(12, 24, 24, 24), "icon_car_group.png");
  carCellLabel(content, CarList::kNameTag, Rect(44, 14, kCarCellWidth - 90, 22), 17, GVColor::blackTextColor());
  // Interaction is off so that a touch on the exit text reaches the row and selects it.
  auto exit = std::make_shared<GVAttributedTextLabel>(Rect(44, 40, kCarCellWidth - 90, 22));
  exit->setTag(CarList::kExitTag);
  exit->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  exit->setUserInteractionEnabled(false);
  content.addSubview(exit);
  // Starts in the space of the exit label, which covers y 40 to 62. groupCell hides the exit label
  // when there is no exit, and otherwise moves this one down to 66.
  carCellLabel(content, CarList::kDistanceTag, Rect(44, 44, kCarCellWidth - 90, 18), 13, GVColor::darkTextColor());
  addFoldArrow(content, CarList::kGroupWithExitHeight);
  return cell;
}

// A driving step: the turn icon, the step's sentence and its distance.
std::shared_ptr<View> carRouteDetailUnfoldCell(Responder*) {
  auto cell = carCell("CarRouteDetailUnfoldCell", CarList::kStepRowHeight);
  View& content = cell->contentView();
  // The step tags 201 and 302 equal the name and arrow tags of the other rows. They do not clash
  // because lookups stay within one cell, so a step cell must not gain a name label or an arrow.
  auto icon = std::make_shared<ImageView>(Rect(40, 22, 32, 32));
  icon->setTag(CarList::kStepIconTag);
  content.addSubview(icon);
  carCellLabel(content, CarList::kStepTextTag, Rect(80, 16, kCarCellWidth - 96, 22), 15, GVColor::blackTextColor());
  carCellLabel(content, CarList::kStepDistanceTag, Rect(80, 42, kCarCellWidth - 96, 18), 13, GVColor::darkTextColor());
  return cell;
}

}  // namespace

// The footer is not added to the root: the table receives it later as its last row, so only the
// owner keeps it alive. With a null owner it is dropped on return and the root holds just the
// table.
std::shared_ptr<View> carRouteDetailViewLayout(CarList* owner) {
  auto root = std::make_shared<View>(Rect(0, 0, kCarCellWidth, 400));
  root->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  auto table = std::make_shared<TableView>(root->bounds());
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  root->addSubview(table);
  auto footer = makeRouteDetailFooterCell(kCarCellWidth);
  if (owner) {
    owner->table_ = table;
    owner->footer_ = footer;
  }
  return root;
}

// Safe to repeat for every list made, since existing entries are kept. The row names must match
// the strings that groupCell and stepCell pass to rowCell.
void registerCarRouteDetailLayouts() {
  auto& registry = LayoutRegistry::shared();
  registry.registerLayoutForIfAbsent<CarList>(CarList::kLayout, std::function<std::shared_ptr<View>(CarList*)>(carRouteDetailViewLayout));
  registry.registerLayoutIfAbsent("CarRouteDetailStartCell", carRouteDetailStartCell);
  registry.registerLayoutIfAbsent("CarRouteDetailEndCell", carRouteDetailEndCell);
  registry.registerLayoutIfAbsent("CarRouteDetailCell", carRouteDetailCell);
  registry.registerLayoutIfAbsent("CarRouteDetailUnfoldCell", carRouteDetailUnfoldCell);
}
