// Car navigation: the manoeuvre icons of the guidance screen, the roadside signs (toll, service
// area, cameras, speed limits), and the driving notice's buttons
// (the navigation route's start and end marks are the route result's).
#include <cmath>
#include <numbers>
#include <string>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

// White serves both as the road colour of the manoeuvre icons and as the face of the round signs.
const Color kWhite = Color::white(1);
const Color kGreen = Color::rgb255(52, 168, 83);
const Color kRed = Color::rgb255(226, 68, 54);
const Color kBlue = Color::rgb255(46, 123, 228);
const Color kAmber = Color::rgb255(245, 170, 30);

// A road that comes up from the bottom and leaves at `degrees` (clockwise from straight on),
// with an arrow head; `uTurn` bends it all the way back.
void manoeuvre(BitmapContext& c, Size s, double degrees, bool uTurn = false) {
  // Draws the road as one stroked path that stops at the base of the arrow head, then fills the
  // head as a separate triangle. Lengths are mostly shares of the size; the numbers below are for
  // the 80-point icon.
  const double w = s.width, h = s.height;
  // The bend is at (40, 44), a little below the middle.
  const Point junction{w / 2, h * 0.55};
  c.setStrokeColor(kWhite);
  c.setLineWidth(w * 0.12);
  c.setLineJoin(platform::LineJoin::Round);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  c.moveTo({w / 2, h - 4});
  c.lineTo(junction);
  Point tip;
  double angle = 0;
  if (uTurn) {
    c.lineTo({w / 2, h * 0.25});
    // The stem has been drawn up to (40, 20), which is where the arc about (28, 20) with radius 12
    // begins, so the two join without a gap. The arc ends at (16, 20), straight above the tip.
    c.addArc({w / 2 - w * 0.15, h * 0.25}, w * 0.15, 0, std::numbers::pi, true);
    tip = {w / 2 - w * 0.3, h * 0.55};
    // With y growing downwards, a quarter turn points down, so the head at (16, 44) faces back the
    // way the road came.
    angle = std::numbers::pi / 2;
  } else {
    // Angle 0 points right in drawing coordinates, so 90 degrees are taken off to make 0 mean
    // straight up. A turn of 90 gives angle 0 and the tip (70.4, 44); a turn of 0 gives (40,
    // 13.6). Negative degrees go left.
    const double radians = degrees * std::numbers::pi / 180;
    angle = radians - std::numbers::pi / 2;
    tip = {junction.x + std::cos(angle) * w * 0.38, junction.y + std::sin(angle) * h * 0.38};
  }
  // The base lies 11.2 points behind the tip. Ending the road here keeps its 9.6-point line and
  // round end from blunting the point of the head.
  const Point base{tip.x - std::cos(angle) * w * 0.14, tip.y - std::sin(angle) * w * 0.14};
  c.lineTo(base);
  c.strokePath();
  c.setFillColor(kWhite);
  c.beginPath();
  c.moveTo(tip);
  // The other two corners lie 11.2 points to either side of the base, at right angles to the
  // direction of travel, so the head is 22.4 points wide.
  c.lineTo({base.x + std::cos(angle + std::numbers::pi / 2) * w * 0.14, base.y + std::sin(angle + std::numbers::pi / 2) * w * 0.14});
  c.lineTo({base.x + std::cos(angle - std::numbers::pi / 2) * w * 0.14, base.y + std::sin(angle - std::numbers::pi / 2) * w * 0.14});
  c.closePath();
  c.fillPath();
}

// A roundabout with the exit numbered.
void roundabout(BitmapContext& c, Size s, const std::string& exit) {
  // The ring's box takes its height from the width, which keeps it a circle. At 80 points it spans
  // x 20 to 60 and y 16 to 56, and the approach road runs from y 76 up to its lower edge.
  const double w = s.width, h = s.height;
  c.setStrokeColor(kWhite);
  c.setLineWidth(w * 0.08);
  c.strokeEllipse({w * 0.25, h * 0.2, w * 0.5, w * 0.5});
  c.strokeLine({w / 2, h - 4}, {w / 2, h * 0.2 + w * 0.5});
  // An empty exit leaves the ring blank, which is how the icon for entering the roundabout is
  // made.
  if (exit.empty()) return;
  auto font = platform::Font::boldSystemFont(w * 0.3);
  const Size size = platform::sizeOfText(exit, *font);
  c.setFillColor(kWhite);
  platform::drawText(c, exit, Point{(w - size.width) / 2, h * 0.2 + (w * 0.5 - size.height) / 2}, *font);
}

// The flag is drawn after the pole so that its edge covers the line. At 80 points the pole runs
// from y 12 to 72 at x 24, and the flag's point is at (64, 24).
void goal(BitmapContext& c, Size s) {
  const double w = s.width, h = s.height;
  c.setStrokeColor(kWhite);
  c.setLineWidth(w * 0.06);
  c.strokeLine({w * 0.3, h * 0.15}, {w * 0.3, h * 0.9});
  c.setFillColor(kRed);
  c.beginPath();
  c.moveTo({w * 0.3, h * 0.15});
  c.lineTo({w * 0.8, h * 0.3});
  c.lineTo({w * 0.3, h * 0.45});
  c.closePath();
  c.fillPath();
}

// A round sign with a rim and a word or number in it.
void sign(BitmapContext& c, Size s, const Color& rim, const Color& fill, const Color& ink, const std::string& text) {
  // The rim is what the fill leaves showing of a larger disc. At 60 points the fill starts 7.2 in
  // and the rim disc 1 in, so the rim is 6.2 thick.
  c.setFillColor(rim);
  c.fillEllipse({1, 1, s.width - 2, s.height - 2});
  c.setFillColor(fill);
  c.fillEllipse({s.width * 0.12, s.height * 0.12, s.width * 0.76, s.height * 0.76});
  // The size counts bytes, not characters. A two-character Chinese word is 6 bytes in UTF-8 and
  // gets the smaller font, 13.2 points on a 60-point sign, while "120" is 3 bytes and gets 18.
  auto font = platform::Font::boldSystemFont(s.width * (text.size() > 3 ? 0.22 : 0.3));
  const Size size = platform::sizeOfText(text, *font);
  c.setFillColor(ink);
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

void screenButton(BitmapContext& c, Size s, const Color& fill) {
  c.setFillColor(fill);
  c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 6);
}

}  // namespace

// Queues the drawings for main to run later. The names are put together from fixed stems and
// numbers, so renaming a stem or changing a loop's range changes which files are written.
void addNavigationIcons(std::vector<Icon>& icons) {
  const Size icon{80, 80};
  struct Turn {
    const char* name;
    double degrees;
  };
  for (const Turn& t : {Turn{"navi_icon_front", 0}, Turn{"navi_icon_left", -90}, Turn{"navi_icon_right", 90},
                        Turn{"navi_icon_left_front", -45}, Turn{"navi_icon_front_left", -25}, Turn{"navi_icon_left_1", -30},
                        Turn{"navi_icon_left_2", -15}, Turn{"navi_icon_right_front", 45}, Turn{"navi_icon_front_right", 25},
                        Turn{"navi_icon_right_1", 30}, Turn{"navi_icon_right_2", 15}, Turn{"navi_icon_left_back", -135},
                        Turn{"navi_icon_left_1_back", -150}, Turn{"navi_icon_right_back", 135},
                        Turn{"navi_icon_right_1_back", 150}}) {
    // Copied out so that the lambda holds a plain number; t refers to an entry of a temporary list
    // that ends with the loop.
    const double degrees = t.degrees;
    icons.push_back({t.name, icon, [degrees](BitmapContext& c, Size s) { manoeuvre(c, s, degrees); }});
  }
  // The angle of 0 is ignored here, because the U-turn branch sets its own tip and direction.
  icons.push_back({"navi_icon_back", icon, [](BitmapContext& c, Size s) { manoeuvre(c, s, 0, true); }});
  icons.push_back({"navi_icon_island_in", icon, [](BitmapContext& c, Size s) { roundabout(c, s, ""); }});
  // Exits 1 to 7 get an image each; a higher number has none.
  for (int exit = 1; exit <= 7; ++exit) {
    icons.push_back({"navi_icon_island_" + std::to_string(exit), icon,
                     [exit](BitmapContext& c, Size s) { roundabout(c, s, std::to_string(exit)); }});
  }
  icons.push_back({"navi_icon_goal", icon, [](BitmapContext& c, Size s) { goal(c, s); }});

  const Size signSize{60, 60};
  icons.push_back({"navi_info_toll", signSize, [](BitmapContext& c, Size s) { sign(c, s, kBlue, kWhite, kBlue, "收费"); }});
  icons.push_back({"navi_info_rest", signSize, [](BitmapContext& c, Size s) { sign(c, s, kGreen, kWhite, kGreen, "服务"); }});
  icons.push_back({"navi_info_camera", signSize, [](BitmapContext& c, Size s) { sign(c, s, kAmber, kWhite, kRed, "监控"); }});
  icons.push_back({"navi_info_light", signSize, [](BitmapContext& c, Size s) { sign(c, s, kAmber, kWhite, kRed, "红灯"); }});
  // Both ends are included, giving eleven signs from 20 to 120 in steps of ten.
  for (int limit = 20; limit <= 120; limit += 10) {
    icons.push_back({"navi_info_speed_" + std::to_string(limit), signSize,
                     [limit](BitmapContext& c, Size s) { sign(c, s, kRed, kWhite, Color::black(), std::to_string(limit)); }});
  }

  // The two states differ only in the grey of the fill, 0.9 against 0.7 when pressed.
  icons.push_back({"button_screen_normal", {40, 40}, [](BitmapContext& c, Size s) { screenButton(c, s, Color::white(0.9)); }});
  icons.push_back({"button_screen_press", {40, 40}, [](BitmapContext& c, Size s) { screenButton(c, s, Color::white(0.7)); }});
}

}  // namespace imagegen
