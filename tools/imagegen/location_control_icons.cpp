// The locate-me button's and the navigation tool bar's icons.
#include <cmath>
#include <numbers>

#include "icons.hpp"

namespace imagegen {
namespace {

const Color kIconGrey = Color::rgb255(90, 90, 90);
const Color kIconBlue = Color::rgb255(40, 130, 240);
const Color kNeedleRed = Color::rgb255(225, 50, 50);

// The arrow of a followed position, pointing up, inside `s` with a margin.
void arrow(BitmapContext& c, Size s, double margin, const Color& fill) {
  c.setFillColor(fill);
  c.beginPath();
  c.moveTo({s.width / 2, margin});
  c.lineTo({s.width - margin, s.height - margin});
  c.lineTo({s.width / 2, s.height - margin - s.height / 5});
  c.lineTo({margin, s.height - margin});
  c.closePath();
  c.fillPath();
}

// A crosshair: a ring with four ticks and a dot (the position not followed).
void crosshair(BitmapContext& c, Size s, const Color& colour) {
  const double w = s.width, h = s.height;
  c.setStrokeColor(colour);
  c.setLineWidth(2);
  c.strokeEllipse({5, 5, w - 10, h - 10});
  c.strokeLine({w / 2, 1}, {w / 2, 7});
  c.strokeLine({w / 2, h - 7}, {w / 2, h - 1});
  c.strokeLine({1, h / 2}, {7, h / 2});
  c.strokeLine({w - 7, h / 2}, {w - 1, h / 2});
  c.setFillColor(colour);
  c.fillEllipse({w / 2 - 3, h / 2 - 3, 6, 6});
}

// A compass needle, red to the north, in a ring (the map turns with the heading).
void compass(BitmapContext& c, Size s, const Color& ring, const Color& south) {
  const double w = s.width, h = s.height;
  c.setStrokeColor(ring);
  c.setLineWidth(2);
  c.strokeEllipse({2, 2, w - 4, h - 4});
  for (const auto& [tip, colour] : {std::pair{-1.0, kNeedleRed}, std::pair{1.0, south}}) {
    c.setFillColor(colour);
    c.beginPath();
    c.moveTo({w / 2, h / 2 + tip * (h / 2 - 5)});
    c.lineTo({w / 2 + 4, h / 2});
    c.lineTo({w / 2 - 4, h / 2});
    c.closePath();
    c.fillPath();
  }
}

// The navigation tool bar's button backing: a rounded panel, resizable around its middle.
void naviButton(BitmapContext& c, Size s, const Color& fill) {
  c.setFillColor(fill);
  c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 8);
  c.setStrokeColor(Color::whiteColor().withAlpha(0.45));
  c.setLineWidth(1);
  c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 8);
}

}  // namespace

void addLocationControlIcons(std::vector<Icon>& icons) {
  icons.push_back({"icon_map_location", {26, 26}, [](BitmapContext& c, Size s) { crosshair(c, s, kIconGrey); }});
  icons.push_back({"icon_map_position", {26, 26}, [](BitmapContext& c, Size s) { arrow(c, s, 3, kIconBlue); }});
  icons.push_back({"icon_map_compass", {26, 26}, [](BitmapContext& c, Size s) { compass(c, s, kIconBlue, kIconGrey); }});
  icons.push_back({"navi_icon_location", {32, 32}, [](BitmapContext& c, Size s) {
                     arrow(c, s, 5, Color::whiteColor());
                   }});
  icons.push_back({"navi_icon_normal", {32, 32}, [](BitmapContext& c, Size s) {
                     compass(c, s, Color::whiteColor(), Color::whiteColor());
                   }});
  icons.push_back({"navi_button", {30, 30}, [](BitmapContext& c, Size s) {
                     naviButton(c, s, Color::rgb255(45, 120, 220));
                   }});
  icons.push_back({"navi_button_press", {30, 30}, [](BitmapContext& c, Size s) {
                     naviButton(c, s, Color::rgb255(25, 85, 170));
                   }});
}

}  // namespace imagegen
