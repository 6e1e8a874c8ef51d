/*
 * Turns the fields of a deal into the short texts of its row and builds the deals screen's views
 * in code, under names that LayoutRegistry looks up. The filter bar builder hands its three
 * buttons to the owning screen, while the two cell builders ignore their owner and tag their
 * subviews so that the screen can find and fill them later. Registration has to come before the
 * screen loads its view or its table asks for a cell. Frames are laid out for a width of 320;
 * resizing masks and the screen's own layout adapt them.
 */
#include "deals/screens/gv_group_on_cells.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deals/screens/gv_group_on_main_view_controller.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/layout_registry.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "widgets/gv_color.hpp"

using namespace platform;

namespace {

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::shared_ptr<Label> label(const Rect& frame, double size, const Color& colour, int tag) {
  auto text = std::make_shared<Label>(frame);
  text->setFont(Font::systemFont(size));
  text->setTextColor(colour);
  text->setBackgroundColor(Color::clear());
  text->setTag(tag);
  return text;
}

std::shared_ptr<Button> filterButton(double x) {
  auto button = Button::buttonWithType(ButtonType::Custom);
  button->setFrame(Rect(x, 0, 106, 35));
  button->setTitleColor(Color::white(0.4), ControlStateNormal);
  return button;
}

}  // namespace

std::string groupOnPriceText(float price, const std::string& prefix) {
  // A whole price drops its decimals, so 58.0 reads 58 after the prefix. The 2e9 bound keeps the
  // cast within a 32-bit int; larger whole values go on to the decimal form.
  if (price == std::floor(price) && std::fabs(price) < 2e9f) return prefix + std::to_string(static_cast<int>(price));
  // One decimal when it says all that two do.
  const float one = std::strtof(format("%.1f", price).c_str(), nullptr);
  // Both texts are parsed back and compared: 58.5 gives 58.5 and 58.50, which are equal, so one
  // decimal is enough, while 58.04 gives 58.0 and 58.04, so two are kept.
  const float two = std::strtof(format("%.2f", price).c_str(), nullptr);
  return prefix + (one == two ? format("%.1f", price) : format("%.2f", price));
}

std::string groupOnDistanceText(int metres) {
  // The unit changes at 1000: 1000 reads 1.0公里 and 12345 reads 12.3公里.
  if (metres > 999) return format("%.1f", metres / 1000.0) + "公里";
  return std::to_string(metres) + "米";
}

// An absent field and an empty one count the same, so the result is never an empty string.
std::string groupOnTitleText(const GVTuanDealDetailInfo& deal) {
  if (deal.sTitle && !deal.sTitle->empty()) return *deal.sTitle;
  if (deal.sDescription && !deal.sDescription->empty()) return *deal.sDescription;
  return "团购";
}

std::string groupOnRegionText(const GVTuanDealDetailInfo& deal) {
  if (!deal.vRegions || deal.vRegions->empty()) return {};
  if (deal.vRegions->size() > 1) return "多商圈";
  // The single region may itself have no name; it then reads as empty, like a deal without
  // regions.
  return deal.vRegions->front().value_or("");
}

void registerGroupOnLayouts() {
  auto& registry = LayoutRegistry::shared();
  registry.registerLayoutFor<GVGroupOnMainViewController>(kGroupOnFilterLayout, [](GVGroupOnMainViewController* owner) {
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 35));
    bar->setBackgroundColor(Color::whiteColor());
    bar->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    // Three buttons of 106 and two lines of 1 fill the width: 3 * 106 + 2 = 320, with the lines in
    // the gaps at 106 and 213.
    std::shared_ptr<Button> buttons[3] = {filterButton(0), filterButton(107), filterButton(214)};
    for (const auto& button : buttons) bar->addSubview(button);
    // The screen's layoutViewForOrientation finds the lines by these tags and moves them to the
    // thirds of the real width.
    for (int tag : {101, 102}) {
      auto line = std::make_shared<View>(Rect(tag == 101 ? 106 : 213, 8, 1, 19));
      line->setBackgroundColor(Color::rgb255(221, 221, 221));
      line->setTag(tag);
      bar->addSubview(line);
    }
    auto bottom = std::make_shared<View>(Rect(0, 34, 320, 1));
    bottom->setBackgroundColor(Color::rgb255(221, 221, 221));
    bottom->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    bar->addSubview(bottom);
    // The order left to right is region, category, sorting, as connectFilterBar expects it.
    // Without an owner the bar is still built, but its buttons do nothing.
    if (owner) owner->connectFilterBar(bar, buttons[0], buttons[1], buttons[2]);
    return bar;
  });
  registry.registerLayout(kGroupOnDealCellLayout, [](Responder*) -> std::shared_ptr<View> {
    // The reuse identifier is the layout's own name, so the screen can dequeue and instantiate
    // with one constant.
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kGroupOnDealCellLayout);
    cell->setFrame(Rect(0, 0, 320, 97));
    View& content = cell->contentView();
    auto frame = std::make_shared<View>(Rect(10, 14, 90, 69));
    frame->setTag(GroupOnCellIconFrame);
    frame->setBackgroundColor(Color::whiteColor());
    auto icon = std::make_shared<ImageView>(Rect(1, 1, 88, 67));
    icon->setTag(GroupOnCellIcon);
    frame->addSubview(icon);
    content.addSubview(frame);
    auto title = label(Rect(110, 12, 200, 20), 15, GVColor::blackTextColor(), GroupOnCellTitle);
    title->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    content.addSubview(title);
    content.addSubview(label(Rect(110, 42, 60, 30), 24, Color::rgb255(252, 76, 78), GroupOnCellPrice));
    auto distance = label(Rect(250, 48, 60, 14), 12, GVColor::grayTextColor(), GroupOnCellDistance);
    // With a flexible left margin the label stays 10 from the right edge (250 + 60 = 310 of 320)
    // when the row gets wider.
    distance->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    content.addSubview(distance);
    content.addSubview(label(Rect(110, 72, 140, 14), 12, GVColor::grayTextColor(), GroupOnCellRegion));
    auto bought = label(Rect(250, 72, 60, 14), 12, GVColor::darkTextColor(), GroupOnCellBought);
    bought->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    bought->setTextAlignment(TextAlignment::Right);
    content.addSubview(bought);
    return cell;
  });
  registry.registerLayout(kGroupOnEmptyCellLayout, [](Responder*) -> std::shared_ptr<View> {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kGroupOnEmptyCellLayout);
    cell->setFrame(Rect(0, 0, 320, 200));
    cell->setBackgroundColor(Color::clear());
    auto text = label(Rect(0, 60, 320, 20), 15, Color::rgb255(223, 223, 224), GroupOnEmptyCellLabel);
    text->setTextAlignment(TextAlignment::Center);
    text->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
    cell->contentView().addSubview(text);
    return cell;
  });
}
