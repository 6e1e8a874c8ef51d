// The images the map engine asks for by name: the compass, the user-location marker in its
// states, its wave and compass rose, and the route colour texture.
#include <cmath>
#include <numbers>

#include "icons.hpp"

namespace imagegen {
namespace {

// Shared by the location dot, its direction pointer, the compass ring and the wave, so a change
// here recolours them together.
const Color kLocationBlue = Color::rgb255(40, 130, 240);

// The white disc goes down first and the coloured one covers its middle, leaving a 3-point white
// rim. At 24 points the discs are 22 and 16 across.
void dot(BitmapContext& c, Size s, Color fill) {
  c.setFillColor(Color::whiteColor());
  c.fillEllipse({1, 1, s.width - 2, s.height - 2});
  c.setFillColor(fill);
  c.fillEllipse({4, 4, s.width - 8, s.height - 8});
}

// An arrowhead pointing up with a notched foot. At 24 by 30 the tip is (12, 1), the wings are (20,
// 27) and (4, 27), and the notch is (12, 21), 6 points above the wings.
void pointer(BitmapContext& c, Size s, Color fill) {
  c.setFillColor(fill);
  c.beginPath();
  c.moveTo({s.width / 2, 1});
  c.lineTo({s.width - 4, s.height - 3});
  c.lineTo({s.width / 2, s.height - 9});
  c.lineTo({4, s.height - 3});
  c.closePath();
  c.fillPath();
}

// A ring with a red mark at the top. The ring's 2-point line covers y 2 to 4 at its top, and the
// triangle runs from y 0 to 9, so it must be drawn after the ring to lie over it.
void rose(BitmapContext& c, Size s, Color ring) {
  c.setStrokeColor(ring);
  c.setLineWidth(2);
  c.strokeEllipse({3, 3, s.width - 6, s.height - 6});
  c.setFillColor(Color::rgb255(220, 40, 40));
  c.beginPath();
  c.moveTo({s.width / 2, 0});
  c.lineTo({s.width / 2 + 5, 9});
  c.lineTo({s.width / 2 - 5, 9});
  c.closePath();
  c.fillPath();
}

}  // namespace

// Queues drawings that capture nothing: their colours are written in place or come from the
// namespace constant, so they can run after this function returns.
void addMapIcons(std::vector<Icon>& icons) {
  icons.push_back({"compass", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor().withAlpha(0.9));
                     c.fillEllipse({1, 1, s.width - 2, s.height - 2});
                     c.setStrokeColor(Color::rgb255(120, 120, 120));
                     c.strokeEllipse({1.5, 1.5, s.width - 3, s.height - 3});
                     // The tip value is a direction along y, which grows downwards: -1 puts the
                     // red tip at 20 - 15 = 5, and 1 puts the grey tip at 35. Both halves share
                     // the base from x 15 to 25 at y 20, so they meet as one needle.
                     for (const auto& [tip, colour] : {std::pair{-1.0, Color::rgb255(220, 40, 40)},
                                                       std::pair{1.0, Color::rgb255(90, 90, 90)}}) {
                       c.setFillColor(colour);
                       c.beginPath();
                       c.moveTo({s.width / 2, s.height / 2 + tip * 15});
                       c.lineTo({s.width / 2 + 5, s.height / 2});
                       c.lineTo({s.width / 2 - 5, s.height / 2});
                       c.closePath();
                       c.fillPath();
                     }
                   }});
  icons.push_back({"location", {24, 24}, [](BitmapContext& c, Size s) { dot(c, s, kLocationBlue); }});
  icons.push_back({"failure_location", {24, 24}, [](BitmapContext& c, Size s) { dot(c, s, Color::rgb255(150, 150, 150)); }});
  icons.push_back({"blue-eye_", {24, 24}, [](BitmapContext& c, Size s) { dot(c, s, Color::rgb255(30, 90, 220)); }});
  icons.push_back({"orange-eye_", {24, 24}, [](BitmapContext& c, Size s) { dot(c, s, Color::rgb255(250, 150, 30)); }});
  icons.push_back({"location_direction", {24, 30}, [](BitmapContext& c, Size s) { pointer(c, s, kLocationBlue); }});
  icons.push_back({"navi_marker_location", {32, 36}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor());
                     // Width is used for both sides to get a circle, since the image is 4 points
                     // taller than wide. It covers y 2 to 34, and the pointer drawn over it has
                     // its tip at y 1, just above the circle.
                     c.fillEllipse({0, 2, s.width, s.width});
                     pointer(c, s, Color::rgb255(30, 90, 220));
                   }});
  icons.push_back({"location_compass", {64, 64}, [](BitmapContext& c, Size s) { rose(c, s, kLocationBlue); }});
  icons.push_back({"navi_location_compass", {64, 64}, [](BitmapContext& c, Size s) {
                     rose(c, s, Color::rgb255(30, 90, 220));
                   }});
  // The wave fills the image edge to edge at an even 35% opacity, with no margin or rim.
  icons.push_back({"marker_location_wave", {96, 96}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kLocationBlue.withAlpha(0.35));
                     c.fillEllipse({0, 0, s.width, s.height});
                   }});
  // The route colour texture: six bands from top to bottom (other, red, yellow, green, dark blue,
  // blue); across, the line's profile: soft edges, a darker border and the colour in the core.
  icons.push_back({"color_texture", {32, 96}, [](BitmapContext& c, Size s) {
                     // The order of this array is the order of the bands down the texture, so
                     // moving an entry changes which rows carry which colour.
                     const Color bands[6] = {Color::rgb255(150, 150, 150), Color::rgb255(220, 40, 40),
                                             Color::rgb255(250, 200, 30), Color::rgb255(60, 190, 80),
                                             Color::rgb255(20, 60, 160), Color::rgb255(50, 120, 240)};
                     for (int band = 0; band < 6; ++band) {
                       // Band 2 covers y 32 to 48. Six bands of 16 fill the height of 96 exactly,
                       // so another band needs a taller image. Whole-number edges keep
                       // neighbouring colours from blending at either scale.
                       const double y = band * 16.0;
                       const Color core = bands[band];
                       // The border is the core at 60% brightness: a red of 220 becomes 132.
                       const Color border{core.red * 0.6, core.green * 0.6, core.blue * 0.6, 1.0};
                       // Three rectangles are painted from widest to narrowest, each covering the
                       // middle of the last; another order would hide the core. Across the 32
                       // points, the outermost point on each side stays half transparent, the next
                       // three are border, and x 4 to 28 is core.
                       c.setFillColor(border.withAlpha(0.5));
                       c.fillRect({0, y, s.width, 16});
                       c.setFillColor(border);
                       c.fillRect({1, y, s.width - 2, 16});
                       c.setFillColor(core);
                       c.fillRect({4, y, s.width - 8, 16});
                     }
                   }});
}

}  // namespace imagegen
