/*
 * Shared pieces for route detail lists: fetching a row cell, finding the row a pressed button sits
 * in, and building and dressing the footer with its two buttons. The footer is made bare, with
 * titles and tags only; backgrounds and the favourite icon are applied by separate calls that find
 * the buttons by tag, so they can be repeated whenever the route changes. Nothing here keeps state
 * between calls.
 */
#include "route/cards/route_detail_cells.hpp"

#include "core/image_resize.hpp"
#include "platform/foundation/log.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/layout_registry.hpp"
#include "widgets/gv_color.hpp"

using namespace platform;

namespace {

constexpr double kFooterButtonMargin = 15, kFooterButtonTop = 10, kFooterButtonHeight = 40;

// Null when the tag is absent or belongs to a view that is not a button; callers then skip that
// button.
Button* footerButton(TableViewCell& footer, int tag) { return dynamic_cast<Button*>(footer.viewWithTag(tag)); }

}  // namespace

// Tries the table's reusable cells first, then the registered layout of the same name. made tells
// the caller that the cell is new and still needs its handlers. An unknown name is logged and
// gives a plain cell, also reported as made, so the table still gets a row, though one without the
// tagged views.
std::shared_ptr<TableViewCell> dequeueRouteDetailCell(TableView& table, const std::string& identifier, bool& made) {
  made = false;
  if (auto cell = table.dequeueReusableCellWithIdentifier(identifier)) return cell;
  made = true;
  if (auto cell = std::dynamic_pointer_cast<TableViewCell>(LayoutRegistry::shared().instantiate(identifier, nullptr))) return cell;
  log(LogLevel::Warning, "RouteDetailCells", "no cell layout " + identifier);
  return std::make_shared<TableViewCell>(TableViewCellStyleDefault, identifier);
}

// A button's centre is in its superview's coordinates, so the conversion starts from the
// superview; a detached button gives no row. The point is looked up at the time of the press, so
// the answer is right even after rows above were inserted or removed. The result can be a footer
// row, which the caller has to handle.
std::optional<int> routeDetailRowOfButton(const Button& button, TableView& table) {
  if (!button.superview()) return std::nullopt;
  const Point centre = button.superview()->convertPointToView(button.center(), &table);
  const auto path = table.indexPathForRowAtPoint(centre);
  if (!path || path->row < 0 || path->row >= table.numberOfRowsInSection(0)) return std::nullopt;
  return path->row;
}

// The two buttons share the width inside the margins and touch in the middle: at 320 each is (320
// - 30) / 2 = 145 wide, the first from 15 to 160 and the second from 160 to 305.
std::shared_ptr<TableViewCell> makeRouteDetailFooterCell(double width) {
  auto footer = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "RouteDetailFooterCell");
  footer->setFrame(Rect(0, 0, width, kRouteDetailFooterHeight));
  footer->setSelectionStyle(TableViewCellSelectionStyleNone);
  const double half = (width - 2 * kFooterButtonMargin) / 2;
  struct Half {
    int tag;
    double x;
    const char* title;
    unsigned resizing;
  };
  // Each button flexes in width and on its inner side, so the outer margin of 15 stays fixed as
  // the cell widens. The list wires presses through its own tag constants, which must equal the
  // tags set here.
  for (const Half& side : {Half{kRouteDetailFavoriteButtonTag, kFooterButtonMargin, "收藏", ViewAutoresizingFlexibleRightMargin},
                           Half{kRouteDetailShareButtonTag, kFooterButtonMargin + half, "分享", ViewAutoresizingFlexibleLeftMargin}}) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame(Rect(side.x, kFooterButtonTop, half, kFooterButtonHeight));
    button->setTag(side.tag);
    button->setAutoresizingMask(side.resizing | ViewAutoresizingFlexibleWidth);
    button->setTitle(side.title, ControlStateNormal);
    button->setTitleColor(GVColor::blackTextColor(), ControlStateNormal);
    footer->contentView().addSubview(button);
  }
  return footer;
}

// The images are stretched horizontally because the buttons' width follows the cell.
void dressRouteDetailFooterButtons(TableViewCell& footer) {
  if (Button* favorite = footerButton(footer, kRouteDetailFavoriteButtonTag)) {
    favorite->setBackgroundImage(ImageResize::xStretchImageWithName("routedetail_button_left_normal.png"), ControlStateNormal);
    favorite->setBackgroundImage(ImageResize::xStretchImageWithName("routedetail_button_left_press.png"), ControlStateHighlighted);
  }
  if (Button* share = footerButton(footer, kRouteDetailShareButtonTag)) {
    share->setBackgroundImage(ImageResize::xStretchImageWithName("routedetail_button_right_normal.png"), ControlStateNormal);
    share->setBackgroundImage(ImageResize::xStretchImageWithName("routedetail_button_right_press.png"), ControlStateHighlighted);
  }
}

// Both states get the same icon, so a press changes only the background.
void setRouteDetailFavoriteIcon(TableViewCell& footer, const std::string& imageName) {
  Button* favorite = footerButton(footer, kRouteDetailFavoriteButtonTag);
  if (!favorite) return;
  const ImageRef image = imageNamedIfPresent(imageName);
  favorite->setImage(image, ControlStateNormal);
  favorite->setImage(image, ControlStateHighlighted);
}
