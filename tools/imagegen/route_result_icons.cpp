// The route on the map and its cards: the route's marks (start, end, stations, transfers, walks,
// footbridges, underpasses, car parks), the turn arrows of the segment pager and the step list,
// and the arrows of the lists and the overview page.
#include <cmath>
#include <numbers>
#include <string>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

// These constants sit in an unnamed namespace, so they have internal linkage: other icon files can
// define their own kRed or kBlue with different values, and a change here leaves those pictures
// alone.
const Color kGreen = Color::rgb255(52, 168, 83);
const Color kRed = Color::rgb255(226, 68, 54);
const Color kBlue = Color::rgb255(46, 123, 228);
const Color kMetro = Color::rgb255(160, 60, 170);
const Color kGrey = Color::rgb255(120, 120, 125);
const Color kOrange = Color::rgb255(240, 140, 30);

// A round badge with a white rim and one character in the middle.
void badge(BitmapContext& c, Size s, Color fill, const char* text) {
  // The rim is not a stroke but the part of the white disc that the coloured one leaves uncovered.
  // At 26 points the white disc is 25 wide and the coloured one 21, which leaves a ring 2 points
  // wide, so the white disc has to be drawn first.
  c.setFillColor(Color::white(1));
  c.fillEllipse({0.5, 0.5, s.width - 1, s.height - 1});
  c.setFillColor(fill);
  c.fillEllipse({2.5, 2.5, s.width - 5, s.height - 5});
  // The font scales with the badge, 11.7 points for a width of 26. The text is then measured and
  // centred on the whole image, which shares its centre with both discs.
  auto font = platform::Font::boldSystemFont(s.width * 0.45);
  const Size size = platform::sizeOfText(text, *font);
  c.setFillColor(Color::white(1));
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

// An arrow pointing up turned by `degrees` clockwise, with a stem from the bottom centre; a turn
// around draws a hook.
void turnArrow(BitmapContext& c, Size s, double degrees, bool around, Color ink) {
  // All lengths are given for an image 60 points wide and scaled by this factor, so one routine
  // serves both sizes: the 6-unit stem is 6 points wide at 60 and 3.2 at 32.
  const double unit = s.width / 60;
  c.setStrokeColor(ink);
  c.setFillColor(ink);
  c.setLineWidth(6 * unit);
  c.setLineCap(platform::LineCap::Round);
  const Point base{s.width / 2, s.height - 8 * unit};
  const Point bend{s.width / 2, s.height / 2 + 2 * unit};
  const double radians = degrees * std::numbers::pi / 180;
  const double length = 20 * unit;
  // Zero degrees is up and y grows downwards, hence sine for x and minus cosine for y. At 60
  // points the bend is at (30, 32): 0 degrees puts the tip at (30, 12), 90 at (50, 32) and -90 at
  // (10, 32).
  const Point tip{bend.x + std::sin(radians) * length, bend.y - std::cos(radians) * length};
  c.beginPath();
  c.moveTo(base);
  c.lineTo(bend);
  if (around) {
    // The arc starts exactly on the bend and ends 16 units to its left, at (14, 32) for 60 points,
    // from where the hook runs down to (14, 44). The degrees play no part in this branch.
    c.addArc({bend.x - 8 * unit, bend.y}, 8 * unit, 0, std::numbers::pi, true);
    c.lineTo({bend.x - 16 * unit, bend.y + 12 * unit});
  } else {
    c.lineTo(tip);
  }
  c.strokePath();
  // For the hook the head lies 6 units beyond the end of the line, so that the triangle, which
  // reaches back about 8 units, still overlaps the stroke.
  const Point head = around ? Point{bend.x - 16 * unit, bend.y + 18 * unit} : tip;
  const double direction = around ? std::numbers::pi : radians;
  const double wing = 10 * unit;
  c.beginPath();
  // The point lies 4 units ahead of the head position and the two wings 10 units from it, 2.5
  // radians (about 143 degrees) to either side. With the head at (30, 12) and direction 0 that
  // gives (30, 8) and wings near (24, 20) and (36, 20), which hide the round end of the stem.
  c.moveTo({head.x + std::sin(direction) * 4 * unit, head.y - std::cos(direction) * 4 * unit});
  c.lineTo({head.x + std::sin(direction - 2.5) * wing, head.y - std::cos(direction - 2.5) * wing});
  c.lineTo({head.x + std::sin(direction + 2.5) * wing, head.y - std::cos(direction + 2.5) * wing});
  c.closePath();
  c.fillPath();
}

void chevron(BitmapContext& c, Size s, bool down) {
  c.setStrokeColor(kGrey);
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  // Both directions use the same two heights, swapped. At 20 by 20 the down chevron runs (6, 7.6),
  // (10, 12.4), (14, 7.6), since the larger y is the lower one.
  const double y0 = down ? s.height * 0.38 : s.height * 0.62, y1 = down ? s.height * 0.62 : s.height * 0.38;
  c.moveTo({s.width * 0.3, y0});
  c.lineTo({s.width * 0.5, y1});
  c.lineTo({s.width * 0.7, y0});
  c.strokePath();
}

}  // namespace

// Appends to the list without clearing it. Each entry pairs a name and a size with a drawing
// function, and that function takes its measurements from the size it is handed when called.
void addRouteResultIcons(std::vector<Icon>& icons) {
  struct Mark {
    const char* name;
    Color fill;
    const char* text;
  };
  for (const Mark& mark : {Mark{"start_point_in_map", kGreen, "起"}, Mark{"end_point_in_map", kRed, "终"},
                           Mark{"bus_station_in_map", kBlue, "公"}, Mark{"metro_station_in_map", kMetro, "地"},
                           Mark{"transfer_in_map", kOrange, "换"}, Mark{"walk_in_map", kGrey, "步"},
                           Mark{"walk_bridge_in_map", kGrey, "桥"}, Mark{"walk_underground_in_map", kGrey, "隧"},
                           Mark{"icon_parking", kBlue, "P"}}) {
    // The lambda must capture these copies and not the loop's reference, because the table is a
    // temporary that is gone after the loop. Copying the text pointer is enough, as it points to a
    // string literal.
    const Color fill = mark.fill;
    const char* text = mark.text;
    icons.push_back({mark.name, {26, 26}, [fill, text](BitmapContext& c, Size s) { badge(c, s, fill, text); }});
  }
  struct Turn {
    const char* prefix;
    double degrees;
    bool around;
  };
  // Positive degrees turn right and negative ones left, so left and right partners differ only in
  // sign. Each row yields two icons, a dark one of 60 points ending in "pv" and a blue one of 32
  // ending in "list_2".
  for (const Turn& turn : {Turn{"go_straight_in_", 0, false}, Turn{"go_right_in_", 45, false},
                           Turn{"turn_right_in_", 90, false}, Turn{"turn_right_back_in_", 135, false},
                           Turn{"near_right_in_", 20, false}, Turn{"go_left_in_", -45, false},
                           Turn{"turn_left_in_", -90, false}, Turn{"turn_around_in_", 0, true},
                           Turn{"turn_left_back_in_", -135, false}, Turn{"near_left_in_", -20, false},
                           Turn{"island_in_", 60, false}}) {
    const double degrees = turn.degrees;
    const bool around = turn.around;
    icons.push_back({std::string(turn.prefix) + "pv", {60, 60},
                     [degrees, around](BitmapContext& c, Size s) { turnArrow(c, s, degrees, around, Color::rgb255(40, 40, 45)); }});
    icons.push_back({std::string(turn.prefix) + "list_2", {32, 32},
                     [degrees, around](BitmapContext& c, Size s) { turnArrow(c, s, degrees, around, kBlue); }});
  }
  for (const char* side : {"left", "right"}) {
    for (bool pressed : {false, true}) {
      // The side goes only into the name; the left and right plates are drawn alike and carry no
      // arrow.
      icons.push_back({std::string("routedetail_button_") + side + (pressed ? "_press" : "_normal"), {20, 40},
                       [pressed](BitmapContext& c, Size s) {
                         c.setFillColor(pressed ? Color::rgb255(225, 232, 245) : Color::white(1));
                         // The half-point inset centres the 1-point edge on 0.5, so it covers
                         // exactly the outermost point instead of being cut in half by the image
                         // border.
                         c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 4);
                         c.setStrokeColor(Color::rgb255(200, 200, 205));
                         c.setLineWidth(1);
                         c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 4);
                       }});
    }
  }
  icons.push_back({"icon_traffic_light", {14, 14}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(90, 90, 95));
                     c.fillRoundedRect({3, 0, s.width - 6, s.height}, 2);
                     const Color lamps[] = {kRed, kOrange, kGreen};
                     for (int i = 0; i < 3; ++i) {
                       c.setFillColor(lamps[i]);
                       // The lamps start at y 1, 5.2 and 9.4, so the last one ends at 13.4, just
                       // inside the 14-point housing.
                       c.fillEllipse({5, 1 + i * 4.2, 4, 4});
                     }
                   }});
  icons.push_back({"icon_car_group", {24, 24}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(kBlue);
                     c.setLineWidth(3);
                     c.strokeEllipse({3, 3, s.width - 6, s.height - 6});
                   }});
  icons.push_back({"list_up", {20, 20}, [](BitmapContext& c, Size s) { chevron(c, s, false); }});
  icons.push_back({"list_down", {20, 20}, [](BitmapContext& c, Size s) { chevron(c, s, true); }});
  icons.push_back({"arrow_list", {22, 22}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(kGrey);
                     c.setLineWidth(2);
                     c.setLineCap(platform::LineCap::Round);
                     c.beginPath();
                     c.moveTo({4, s.height / 2});
                     c.lineTo({s.width - 5, s.height / 2});
                     // A second moveTo starts a new subpath, so the head is not joined to the
                     // shaft by a stray line, yet one stroke call draws both.
                     c.moveTo({s.width - 10, s.height / 2 - 5});
                     c.lineTo({s.width - 5, s.height / 2});
                     c.lineTo({s.width - 10, s.height / 2 + 5});
                     c.strokePath();
                   }});
}

}  // namespace imagegen
