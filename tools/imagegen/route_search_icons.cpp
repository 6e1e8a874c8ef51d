// The route search screens: the mode control's icons, the exchange button, the buttons and panels
// of the lists and the choice list, the history and position marks, the preference tags and the
// map point picker's pin.
#include <cmath>
#include <numbers>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

const Color kGreyInk = Color::rgb255(120, 120, 125);
const Color kBlue = Color::rgb255(46, 123, 228);

// The glyph has a fixed size of 18 by 20 and is only centred in the image, not scaled. In the 50
// by 38 mode icon its corner is at (16, 9), the body ends at y 26 and the wheels at 28, so they
// show 2 points below it.
void busGlyph(BitmapContext& c, Size s, Color ink) {
  const double w = 18, h = 20, x = (s.width - w) / 2, y = (s.height - h) / 2;
  c.setFillColor(ink);
  c.fillRoundedRect({x, y, w, h - 3}, 3);
  c.setFillColor(Color::white(1, 0.9));
  c.fillRect({x + 3, y + 3, w - 6, 6});
  // The window changed the fill colour, so the ink has to be set again before the wheels.
  c.setFillColor(ink);
  c.fillEllipse({x + 2, y + h - 6, 5, 5});
  c.fillEllipse({x + w - 7, y + h - 6, 5, 5});
}

// Built from overlapping filled shapes of one colour, so the joins do not show. In a 50 by 38
// image the cabin spans y 12 to 18, the body starts at 18 where the cabin ends and stops at 26,
// and the wheels reach down to 29.
void carGlyph(BitmapContext& c, Size s, Color ink) {
  const double w = 24, x = (s.width - w) / 2, y = s.height / 2 - 7;
  c.setFillColor(ink);
  c.beginPath();
  c.moveTo({x + 5, y + 6});
  c.lineTo({x + 8, y});
  c.lineTo({x + w - 8, y});
  c.lineTo({x + w - 5, y + 6});
  c.closePath();
  c.fillPath();
  c.fillRoundedRect({x, y + 6, w, 8}, 2);
  c.fillEllipse({x + 3, y + 11, 6, 6});
  c.fillEllipse({x + w - 9, y + 11, 6, 6});
}

// The figure is fixed in size and placed from its top, which is 8 in an image 38 high: head from 8
// to 13, neck at 15, hip at 23, feet at 30. The round caps add another 1.25 points below the feet.
void walkGlyph(BitmapContext& c, Size s, Color ink) {
  const double cx = s.width / 2, top = s.height / 2 - 11;
  c.setFillColor(ink);
  c.fillEllipse({cx - 2.5, top, 5, 5});
  c.setStrokeColor(ink);
  c.setLineWidth(2.5);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  c.moveTo({cx, top + 7});
  c.lineTo({cx - 1, top + 15});
  c.lineTo({cx - 5, top + 22});
  // Goes back to the hip to start the second leg; the next moveTo starts the arms at one hand. All
  // limbs are subpaths of one stroke, so they share its width and caps.
  c.moveTo({cx - 1, top + 15});
  c.lineTo({cx + 4, top + 22});
  c.moveTo({cx - 5, top + 12});
  c.lineTo({cx, top + 9});
  c.lineTo({cx + 5, top + 13});
  c.strokePath();
}

// The plate is inset by half a point so that the 1-point edge, which straddles its outline, stays
// whole inside the image.
void flatButton(BitmapContext& c, Size s, bool pressed) {
  c.setFillColor(pressed ? Color::rgb255(225, 232, 245) : Color::white(1));
  c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 4);
  c.setStrokeColor(Color::rgb255(200, 200, 205));
  c.setLineWidth(1);
  c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 4);
}

// The font stays at 12 points and nothing shrinks the text to fit, so the caller has to choose an
// image wide enough for its words. The plate is 4 points narrower than the image: 48 for the
// three-character tag and 60 for the four-character ones.
void tag(BitmapContext& c, Size s, Color colour, const char* text) {
  c.setFillColor(colour);
  c.fillRoundedRect({2, 4, s.width - 4, s.height - 8}, 4);
  c.setFillColor(Color::white(1));
  auto font = platform::Font::systemFont(12);
  const Size size = platform::sizeOfText(text, *font);
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

}  // namespace

// Appends the icons in a fixed order without touching what the list already holds. Many of the
// drawings use fixed coordinates, so changing the size in such an entry means adjusting its points
// as well.
void addRouteSearchIcons(std::vector<Icon>& icons) {
  struct Mode {
    const char* name;
    void (*glyph)(BitmapContext&, Size, Color);
  };
  // The three glyph functions share one signature, so the table can hold them as plain pointers.
  // Every mode gives two icons that differ only in ink: grey under its own name and blue with
  // "_press" added.
  for (const Mode& mode : {Mode{"segment_bus", busGlyph}, Mode{"segment_car", carGlyph}, Mode{"segment_walk", walkGlyph}}) {
    // Copied out of the table so that the lambdas hold the pointer itself and do not depend on the
    // temporary table after the loop.
    auto glyph = mode.glyph;
    icons.push_back({mode.name, {50, 38}, [glyph](BitmapContext& c, Size s) { glyph(c, s, kGreyInk); }});
    icons.push_back({std::string(mode.name) + "_press", {50, 38},
                     [glyph](BitmapContext& c, Size s) { glyph(c, s, kBlue); }});
  }
  // The control lays the selection over its buttons: a bar under the chosen icon.
  icons.push_back({"segment_select", {50, 38}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kBlue);
                     // The bar covers y 34 to 37 of the 38 points. The lowest glyph, the walker,
                     // ends at about 31.25, so the bar never touches the icon above it.
                     c.fillRoundedRect({8, s.height - 4, s.width - 16, 3}, 1.5);
                   }});
  icons.push_back({"button_exchange", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(kBlue);
                     c.setLineWidth(2);
                     c.setLineCap(platform::LineCap::Round);
                     c.beginPath();
                     // Two arrows with a single barb each, one up at x 15 and one down at x 25.
                     // The second is the first turned by half about the centre (20, 20): (10, 15)
                     // becomes (30, 25). Keep that symmetry when moving a point.
                     c.moveTo({15, 30});
                     c.lineTo({15, 10});
                     c.lineTo({10, 15});
                     c.moveTo({25, 10});
                     c.lineTo({25, 30});
                     c.lineTo({30, 25});
                     c.strokePath();
                   }});
  icons.push_back({"button_route_normal", {20, 44}, [](BitmapContext& c, Size s) { flatButton(c, s, false); }});
  icons.push_back({"button_route_press", {20, 44}, [](BitmapContext& c, Size s) { flatButton(c, s, true); }});
  icons.push_back({"button_style1_left_normal", {20, 64}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::white(1));
                     c.fillRect({0, 0, s.width, s.height});
                     c.setFillColor(Color::rgb255(225, 225, 230));
                     // A divider on the right edge that stops 12 points short of top and bottom,
                     // so it spans y 12 to 52. The pressed picture has no such line.
                     c.fillRect({s.width - 1, 12, 1, s.height - 24});
                   }});
  icons.push_back({"button_style1_left_press", {20, 64}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(235, 240, 248));
                     c.fillRect({0, 0, s.width, s.height});
                   }});
  icons.push_back({"route_alert_bg", {20, 20}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::white(1));
                     c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
                     c.setStrokeColor(Color::rgb255(190, 190, 195));
                     c.setLineWidth(1);
                     c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
                   }});
  icons.push_back({"titlebar_shadow_bg", {20, 2}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(215, 215, 220));
                     // The shadow is just two rows of 1 point, the darker one on top, so it fades
                     // downwards.
                     c.fillRect({0, 0, s.width, 1});
                     c.setFillColor(Color::rgb255(235, 235, 238));
                     c.fillRect({0, 1, s.width, 1});
                   }});
  icons.push_back({"route_no_result", {48, 48}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(200, 200, 205));
                     c.fillEllipse({4, 4, s.width - 8, s.height - 8});
                     c.setFillColor(Color::white(1));
                     // An exclamation mark: the bar runs from y 12 to 28 and the dot from 31 to
                     // 37, both centred on x 24.
                     c.fillRoundedRect({s.width / 2 - 2.5, 12, 5, 16}, 2);
                     c.fillEllipse({s.width / 2 - 3, 31, 6, 6});
                   }});
  icons.push_back({"icon_inputlist_history", {20, 20}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(kGreyInk);
                     c.setLineWidth(1.5);
                     c.strokeEllipse({2, 2, s.width - 4, s.height - 4});
                     c.beginPath();
                     // The hands of a clock meet at (10, 10), the centre of the ring. They are
                     // fixed numbers and fit only a 20-point image.
                     c.moveTo({10, 5.5});
                     c.lineTo({10, 10});
                     c.lineTo({13.5, 12});
                     c.strokePath();
                   }});
  icons.push_back({"icon_inputlist_location", {20, 20}, [](BitmapContext& c, Size s) {
                     // The pale disc goes first and the solid dot over it; both are centred on
                     // (10, 10), so the pale part shows as an even halo.
                     c.setFillColor(kBlue.withAlpha(0.25));
                     c.fillEllipse({1, 1, s.width - 2, s.height - 2});
                     c.setFillColor(kBlue);
                     c.fillEllipse({6, 6, 8, 8});
                   }});
  // The size is unused: the tick's points are absolute and belong to the 24-point image.
  icons.push_back({"list_select", {24, 24}, [](BitmapContext& c, Size) {
                     c.setStrokeColor(kBlue);
                     c.setLineWidth(2.5);
                     c.setLineCap(platform::LineCap::Round);
                     c.beginPath();
                     c.moveTo({5, 12});
                     c.lineTo({10, 17});
                     c.lineTo({19, 7});
                     c.strokePath();
                   }});
  icons.push_back({"tag_1", {52, 28}, [](BitmapContext& c, Size s) { tag(c, s, Color::rgb255(240, 120, 40), "推荐"); }});
  icons.push_back({"tag_2", {52, 28}, [](BitmapContext& c, Size s) { tag(c, s, Color::rgb255(90, 170, 60), "少步行"); }});
  icons.push_back({"tag_3", {52, 28}, [](BitmapContext& c, Size s) { tag(c, s, Color::rgb255(60, 140, 220), "快"); }});
  icons.push_back({"tag_subway", {64, 28}, [](BitmapContext& c, Size s) { tag(c, s, Color::rgb255(200, 60, 60), "地铁优先"); }});
  icons.push_back({"tag_bus", {64, 28}, [](BitmapContext& c, Size s) { tag(c, s, Color::rgb255(40, 150, 120), "公交优先"); }});
  icons.push_back({"icon_point_picker", {24, 32}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(230, 70, 60));
                     c.fillEllipse({s.width / 2 - 10, 1, 20, 20});
                     c.beginPath();
                     // The triangle's upper corners lie inside the disc, so no step shows where
                     // the shapes meet. The disc has centre (12, 11) and radius 10, and at y 15 it
                     // is about 9.2 wide to each side, while the triangle reaches only 8. The tip
                     // is at (12, 31).
                     c.moveTo({s.width / 2 - 8, 15});
                     c.lineTo({s.width / 2 + 8, 15});
                     c.lineTo({s.width / 2, s.height - 1});
                     c.closePath();
                     c.fillPath();
                     c.setFillColor(Color::white(1));
                     // The white hole is 8 points wide and shares the disc's centre, (12, 11).
                     c.fillEllipse({s.width / 2 - 4, 7, 8, 8});
                   }});
}

}  // namespace imagegen
