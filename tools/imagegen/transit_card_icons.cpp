// The transit route card and its list: the station marks of the left column, the kind icons of
// walks, buses and the metro, the walking steps' turns, the fold arrows, the stop dots, the
// separator and arrow of the summary lines, and the favourite button's star.
#include <cmath>
#include <numbers>
#include <string>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

const Color kWalkGrey = Color::rgb255(150, 150, 155);
const Color kBusBlue = Color::rgb255(46, 123, 228);
const Color kMetroPurple = Color::rgb255(160, 60, 170);
const Color kStartGreen = Color::rgb255(52, 168, 83);
const Color kEndRed = Color::rgb255(226, 68, 54);
const Color kTransferOrange = Color::rgb255(240, 140, 30);

// Draws a disc with a character centred on it. `inset` is the margin around the disc, and the font
// follows the icon's width: 24 points give a size of 10.08, 20 points give 8.4.
void lettered(BitmapContext& c, Size s, Color fill, const char* text, double inset) {
  c.setFillColor(fill);
  c.fillEllipse({inset, inset, s.width - 2 * inset, s.height - 2 * inset});
  auto font = platform::Font::boldSystemFont(s.width * 0.42);
  // The text is measured with the same font it is drawn with, and half the leftover space goes on
  // each side. Text larger than the icon would get a negative origin and spill over evenly.
  const Size size = platform::sizeOfText(text, *font);
  c.setFillColor(Color::white(1));
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

// A station on the column: a ring in the line's colour around a white middle.
void station(BitmapContext& c, Size s, Color ring, double size) {
  // `size` is the ring's diameter, centred in the icon whatever the icon's own size: 16 in a
  // 24-point mark starts at 4. The white disc is 3 points in on every side, so 16 leaves a
  // 10-point middle and 12 leaves 6. A diameter of 6 or less would leave no middle at all.
  const Rect r{(s.width - size) / 2, (s.height - size) / 2, size, size};
  c.setFillColor(ring);
  c.fillEllipse(r);
  c.setFillColor(Color::white(1));
  c.fillEllipse({r.x() + 3, r.y() + 3, r.width() - 6, r.height() - 6});
}

// A change of line: two half rings, the line before above and the next one below.
void change(BitmapContext& c, Size s, Color above, Color below) {
  const double size = 18;
  const Rect r{(s.width - size) / 2, (s.height - size) / 2, size, size};
  // Each half is the full disc drawn through a clip. The save and restore pairs matter because a
  // clip can only shrink: without the first restore the lower clip would meet the upper one in
  // nothing, and without the second the white middle would lose its top half.
  c.save();
  c.clipToRect({0, 0, s.width, s.height / 2});
  c.setFillColor(above);
  c.fillEllipse(r);
  c.restore();
  c.save();
  c.clipToRect({0, s.height / 2, s.width, s.height / 2});
  c.setFillColor(below);
  c.fillEllipse(r);
  c.restore();
  // The middle is painted after both halves with no clip in force, which turns them into a ring 4
  // points thick: 18 across outside and 10 inside.
  c.setFillColor(Color::white(1));
  c.fillEllipse({r.x() + 4, r.y() + 4, r.width() - 8, r.height() - 8});
}

// Draws a shaft up from the bottom edge to a bend, then a leg in the new direction with a filled
// head. `degrees` counts from straight ahead, positive to the right; with `around` it is ignored
// and a U-turn to the left is drawn.
void turn(BitmapContext& c, Size s, double degrees, bool around) {
  c.setStrokeColor(kWalkGrey);
  c.setFillColor(kWalkGrey);
  c.setLineWidth(2.2);
  c.setLineCap(platform::LineCap::Round);
  const Point base{s.width / 2, s.height - 3};
  const Point bend{s.width / 2, s.height / 2 + 1};
  const double radians = degrees * std::numbers::pi / 180;
  // Angle 0 has to point up the icon, where y gets smaller, so x takes the sine and y the negated
  // cosine. In a 20-point icon the bend is (10, 11): 0 degrees gives the tip (10, 4), 90 gives
  // (17, 11) and -90 gives (3, 11).
  const Point tip{bend.x + std::sin(radians) * 7, bend.y - std::cos(radians) * 7};
  c.beginPath();
  c.moveTo(base);
  c.lineTo(bend);
  if (around) {
    // The arc starts at the bend itself, since its centre is one radius to the left, and ends 6
    // points left of it. The line then goes down 4 points, so the shaft and the return leg are
    // parallel.
    c.addArc({bend.x - 3, bend.y}, 3, 0, std::numbers::pi, true);
    c.lineTo({bend.x - 6, bend.y + 4});
  } else {
    c.lineTo(tip);
  }
  c.strokePath();
  // For a U-turn the head sits 2 points beyond the end of the return leg and points down, at angle
  // pi; otherwise it sits on the leg's tip and takes the leg's angle.
  const Point head = around ? Point{bend.x - 6, bend.y + 6} : tip;
  const double direction = around ? std::numbers::pi : radians;
  c.beginPath();
  // The head's point lies 2 points ahead of `head`, and its two back corners lie 4 points away at
  // 2.5 radians, about 143 degrees, to either side. Straight ahead from (10, 4) that gives the
  // point (10, 2) and corners near (7.6, 7.2) and (12.4, 7.2).
  c.moveTo({head.x + std::sin(direction) * 2, head.y - std::cos(direction) * 2});
  c.lineTo({head.x + std::sin(direction - 2.5) * 4, head.y - std::cos(direction - 2.5) * 4});
  c.lineTo({head.x + std::sin(direction + 2.5) * 4, head.y - std::cos(direction + 2.5) * 4});
  c.closePath();
  c.fillPath();
}

void chevron(BitmapContext& c, Size s, bool down) {
  c.setStrokeColor(kWalkGrey);
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  // The middle point is lower than the ends for a downward chevron and higher for an upward one.
  // At height 24 the two levels are 9.6 and 14.4, so both directions fill the same area.
  const double y0 = down ? s.height * 0.4 : s.height * 0.6, y1 = down ? s.height * 0.6 : s.height * 0.4;
  c.moveTo({s.width * 0.3, y0});
  c.lineTo({s.width * 0.5, y1});
  c.lineTo({s.width * 0.7, y0});
  c.strokePath();
}

void star(BitmapContext& c, Size s, bool filled) {
  c.beginPath();
  for (int i = 0; i < 10; ++i) {
    // Even steps lie on the outer radius and odd ones on the inner, which makes five points out of
    // ten corners. The first is at -pi/2, straight up, and each step turns 36 degrees.
    const double r = i % 2 ? 3.6 : 8.5;
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    // The centre is lowered by 1 because a five-pointed star reaches 8.5 above its centre but just
    // 6.9 below. In the 22-point icon this leaves about 3.5 points free at the top and 3.1 at the
    // bottom.
    const Point p{s.width / 2 + r * std::cos(a), s.height / 2 + 1 + r * std::sin(a)};
    if (i == 0) {
      c.moveTo(p);
    } else {
      c.lineTo(p);
    }
  }
  c.closePath();
  // The inactive star is filled with white, not left hollow, so the background doesn't show
  // through it.
  c.setFillColor(filled ? Color::rgb255(250, 196, 40) : Color::white(1));
  c.setStrokeColor(filled ? Color::rgb255(200, 140, 10) : kWalkGrey);
  c.setLineWidth(1.2);
  c.fillAndStrokePath();
}

}  // namespace

void addTransitCardIcons(std::vector<Icon>& icons) {
  const Size mark{24, 24};
  icons.push_back({"routedetailstart", mark, [](BitmapContext& c, Size s) { lettered(c, s, kStartGreen, "起", 1); }});
  icons.push_back({"routedetailend", mark, [](BitmapContext& c, Size s) { lettered(c, s, kEndRed, "终", 1); }});
  icons.push_back({"walk_in_list", mark, [](BitmapContext& c, Size s) { station(c, s, kWalkGrey, 12); }});
  icons.push_back({"routedetail_busbottom", mark, [](BitmapContext& c, Size s) { station(c, s, kBusBlue, 16); }});
  icons.push_back({"routedetail_bustop", mark, [](BitmapContext& c, Size s) { station(c, s, kBusBlue, 16); }});
  // The upper half keeps the line's own colour and the lower half takes the transfer orange; the
  // metro's transfer mark follows the same pattern.
  icons.push_back({"routedetail_bustransfer", mark, [](BitmapContext& c, Size s) { change(c, s, kBusBlue, kTransferOrange); }});
  icons.push_back({"routedetail_subbottom", mark, [](BitmapContext& c, Size s) { station(c, s, kMetroPurple, 16); }});
  icons.push_back({"routedetail_subtop", mark, [](BitmapContext& c, Size s) { station(c, s, kMetroPurple, 16); }});
  icons.push_back({"routedetail_subtransfer", mark, [](BitmapContext& c, Size s) { change(c, s, kMetroPurple, kTransferOrange); }});

  // The kind icons are smaller than the column marks, so they use half the margin around the disc.
  const Size kind{20, 20};
  icons.push_back({"routedetail_icon_walk", kind, [](BitmapContext& c, Size s) { lettered(c, s, kWalkGrey, "步", 0.5); }});
  icons.push_back({"routedetail_icon_bus", kind, [](BitmapContext& c, Size s) { lettered(c, s, kBusBlue, "公", 0.5); }});
  icons.push_back({"routedetail_icon_sub", kind, [](BitmapContext& c, Size s) { lettered(c, s, kMetroPurple, "地", 0.5); }});

  // One row per turn icon. Left turns are the right turns with the sign changed, so a changed
  // angle should be changed in both. The U-turn's 0 is a filler, as `around` overrides it.
  struct Turn {
    const char* name;
    double degrees;
    bool around;
  };
  for (const Turn& t : {Turn{"go_straight_in_list_walk", 0, false}, Turn{"go_right_in_list_walk", 45, false},
                        Turn{"turn_right_in_list_walk", 90, false}, Turn{"turn_right_back_in_list_walk", 135, false},
                        Turn{"near_right_in_list_walk", 20, false}, Turn{"go_left_in_list_walk", -45, false},
                        Turn{"turn_left_in_list_walk", -90, false}, Turn{"turn_around_in_list_walk", 0, true},
                        Turn{"turn_left_back_in_list_walk", -135, false}, Turn{"near_left_in_list_walk", -20, false}}) {
    // The values are copied so that the lambda doesn't refer to `t`, whose list ends with the
    // loop.
    const double degrees = t.degrees;
    const bool around = t.around;
    icons.push_back({t.name, {20, 20}, [degrees, around](BitmapContext& c, Size s) { turn(c, s, degrees, around); }});
  }
  icons.push_back({"routedetail_unfold", {24, 24}, [](BitmapContext& c, Size s) { chevron(c, s, false); }});
  icons.push_back({"routedetail_packup", {24, 24}, [](BitmapContext& c, Size s) { chevron(c, s, true); }});
  icons.push_back({"routedetail_unfoldbus", {8, 8}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kBusBlue);
                     c.fillEllipse({1, 1, s.width - 2, s.height - 2});
                   }});
  icons.push_back({"routedetail_unfoldsub", {8, 8}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kMetroPurple);
                     c.fillEllipse({1, 1, s.width - 2, s.height - 2});
                   }});
  icons.push_back({"routedetail_walkline", {4, 38}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kWalkGrey);
                     // Dots of 3 points on a 6-point pitch leave gaps as long as the dots.
                     for (double y = 1; y < s.height; y += 6) c.fillEllipse({0.5, y, 3, 3});
                   }});
  icons.push_back({"routedetail_mini_line", {9, 16}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(200, 200, 205));
                     // The line takes the fifth of nine columns, so it is exactly centred, and
                     // stops 2 points short of the top and bottom.
                     c.fillRect({4, 2, 1, s.height - 4});
                   }});
  icons.push_back({"routedetail_mincard_arrow", {18, 14}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(kWalkGrey);
                     c.setLineWidth(1.6);
                     c.setLineCap(platform::LineCap::Round);
                     c.beginPath();
                     c.moveTo({3, s.height / 2});
                     c.lineTo({s.width - 4, s.height / 2});
                     // The pen is lifted here so that the head is a separate subpath. Its point
                     // repeats the shaft's end, (14, 7) in the 18 x 14 image, and the two must
                     // move together.
                     c.moveTo({s.width - 8, s.height / 2 - 4});
                     c.lineTo({s.width - 4, s.height / 2});
                     c.lineTo({s.width - 8, s.height / 2 + 4});
                     c.strokePath();
                   }});
  icons.push_back({"routedetail_bkbuttonpress", {20, 20}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(225, 232, 245));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 3);
                   }});
  icons.push_back({"iconlist_favorite", {22, 22}, [](BitmapContext& c, Size s) { star(c, s, false); }});
  icons.push_back({"iconlist_favorite_active", {22, 22}, [](BitmapContext& c, Size s) { star(c, s, true); }});
  // The card's navigation button while navigating: a blue arrowhead pointing ahead.
  icons.push_back({"iconlist_normal", {22, 22}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(40, 120, 220));
                     c.beginPath();
                     c.moveTo({s.width / 2, 2});
                     c.lineTo({s.width - 4, s.height - 3});
                     // The notch is 4 points above the two rear corners, which makes the triangle
                     // an arrowhead.
                     c.lineTo({s.width / 2, s.height - 7});
                     c.lineTo({4, s.height - 3});
                     c.closePath();
                     c.fillPath();
                   }});
}

}  // namespace imagegen
