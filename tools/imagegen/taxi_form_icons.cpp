// The taxi forms: the verification and order buttons, the tip selector's segments, marker and
// separators, the input panel's bar and keyboard, the voice toast's panel, waves and cancel sign.
#include <cmath>

#include "icons.hpp"

namespace imagegen {
namespace {

const Color kBlue = Color::rgb255(46, 123, 228);
const Color kBlueDark = Color::rgb255(30, 96, 190);
const Color kLine = Color::rgb255(200, 200, 205);
const Color kGold = Color::rgb255(236, 170, 40);

// Fill and outline share one rectangle, inset by half a point, so the 1-point stroke covers
// exactly the outermost point and isn't cut off by the bitmap's edge. On a 30 x 40 button it runs
// from 0.5 to 29.5 across. The fill goes first, because the stroke has to cover its rim.
void roundedButton(BitmapContext& c, Size s, Color fill, Color border) {
  c.setFillColor(fill);
  c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
  c.setStrokeColor(border);
  c.setLineWidth(1);
  c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
}

// A coin with the segment's stack height: one coin for no tip up to four for the largest.
void coins(BitmapContext& c, Size s, int count) {
  // Coins are laid from the bottom up, each 4 points higher and 8 tall, so every new one hides the
  // upper half of the one below. At height 28 the centres are 20, 16, 12 and 8; a fifth would be
  // centred on 4 and its outline would cross the top edge. A count of 0 draws nothing.
  const double cx = s.width / 2;
  for (int i = 0; i < count; ++i) {
    const double y = s.height - 8 - i * 4;
    c.setFillColor(kGold);
    c.fillEllipse({cx - 9, y - 4, 18, 8});
    c.setStrokeColor(Color::rgb255(190, 130, 20));
    c.setLineWidth(1);
    c.strokeEllipse({cx - 9, y - 4, 18, 8});
  }
}

// Draws `arcs` concentric quarter arcs spreading from a point 2 points inside one edge: the right
// edge for a left wave, the left edge for a right one. The radii are 6, 11 and 16. In the 20-point
// width the third arc of a left wave reaches x = 18 - 16 = 2, less half the stroke, so three is
// the most that fits.
void wave(BitmapContext& c, Size s, int arcs, bool left) {
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(2.5);
  c.setLineCap(platform::LineCap::Round);
  const double x = left ? s.width - 2 : 2;
  for (int i = 0; i < arcs; ++i) {
    const double radius = 6 + i * 5;
    c.beginPath();
    // Angle pi points left, so the ends at 0.75 pi and 1.25 pi lie an eighth of a turn either side
    // of it. The other branch does the same around angle 0, which points right.
    if (left) {
      c.addArc({x, s.height / 2}, radius, M_PI * 0.75, M_PI * 1.25, false);
    } else {
      c.addArc({x, s.height / 2}, radius, -M_PI * 0.25, M_PI * 0.25, false);
    }
    c.strokePath();
  }
}

}  // namespace

void addTaxiFormIcons(std::vector<Icon>& icons) {
  icons.push_back({"taxi_verify_button", {30, 40}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::whiteColor(), kLine);
                   }});
  icons.push_back({"taxi_settings_button", {30, 48}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, kBlue, kBlueDark);
                   }});
  // The pressed form passes the dark blue for the border as well as the fill, so the outline
  // merges into the face. The size must match the normal button's, or the button would change
  // shape when pressed.
  icons.push_back({"taxi_settings_button_press", {30, 48}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, kBlueDark, kBlueDark);
                   }});
  icons.push_back({"around_button", {30, 32}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::rgb255(250, 250, 250), kLine);
                   }});
  icons.push_back({"taxi_segment_left", {36, 28}, [](BitmapContext& c, Size s) { coins(c, s, 1); }});
  icons.push_back({"taxi_segment_middle", {36, 28}, [](BitmapContext& c, Size s) { coins(c, s, 2); }});
  icons.push_back({"taxi_segment_right", {36, 28}, [](BitmapContext& c, Size s) { coins(c, s, 4); }});
  icons.push_back({"taxi_segment_select", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(kBlue);
                     // Round the coins only: the segment's title sits just above them.
                     c.setLineWidth(2);
                     // The circle is 28 points across, from 6 to 34 in the 40-point square, and
                     // its 2-point stroke covers 5 to 35.
                     c.strokeEllipse({6, 6, s.width - 12, s.height - 12});
                   }});
  icons.push_back({"taxi_segment_spliteline", {37, 2}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kLine);
                     // Just the upper of the two rows is painted, which gives a 1-point line in a
                     // 2-point high image.
                     c.fillRect({0, 0, s.width, 1});
                   }});
  icons.push_back({"taxi_bg", {20, 56}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(248, 248, 248, 0.96));
                     c.fillRect({0, 0, s.width, s.height});
                     // The top hairline is painted after the background, which would otherwise
                     // cover it.
                     c.setFillColor(kLine);
                     c.fillRect({0, 0, s.width, 1});
                   }});
  icons.push_back({"taxi_icon_keyboard", {26, 18}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(Color::rgb255(90, 90, 90));
                     c.setLineWidth(1.5);
                     c.strokeRoundedRect({1, 1, s.width - 2, s.height - 2}, 3);
                     c.setFillColor(Color::rgb255(90, 90, 90));
                     for (int row = 0; row < 2; ++row) {
                       // Five keys of 2.5 points on a 4-point pitch span 4 to 22.5, inside the
                       // outline's 1 to 25. The literal 4.0 keeps each sum a double, since a
                       // braced initializer doesn't accept an int variable where a floating-point
                       // value is wanted.
                       for (int key = 0; key < 5; ++key) c.fillRect({4.0 + key * 4, 4.0 + row * 4, 2.5, 2.5});
                     }
                     // The space bar sits on the same pitch as the key rows: they start at 4 and
                     // 8, this one at 12.
                     c.fillRect({7, 12, 12, 2.5});
                   }});
  icons.push_back({"info_bg", {20, 20}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgba(0, 0, 0, 0.72));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 8);
                   }});
  // Both sides get the numbers 1 to 3, and the number in the name is also the count of arcs drawn.
  // The lambdas copy `arcs`, because the loop variable is gone by the time a stored icon is drawn.
  for (int arcs = 1; arcs <= 3; ++arcs) {
    icons.push_back({"taxi_toast_voice_left" + std::to_string(arcs), {20, 28},
                     [arcs](BitmapContext& c, Size s) { wave(c, s, arcs, true); }});
    icons.push_back({"taxi_toast_voice_right" + std::to_string(arcs), {20, 28},
                     [arcs](BitmapContext& c, Size s) { wave(c, s, arcs, false); }});
  }
  icons.push_back({"taxi_toast_voice_cancel", {48, 48}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(Color::whiteColor());
                     c.setLineWidth(4);
                     c.setLineCap(platform::LineCap::Round);
                     c.beginPath();
                     // The path runs along y = 10 to x = 14.4, takes the arc and returns along y =
                     // 34. The arc's centre at y = 22 with radius 12 puts its two ends exactly on
                     // those lines, so changing one of the four values means changing the others.
                     c.moveTo({s.width * 0.7, 10});
                     c.lineTo({s.width * 0.3, 10});
                     c.addArc({s.width * 0.3, 22}, 12, -M_PI / 2, M_PI / 2, true);
                     c.lineTo({s.width * 0.7, 34});
                     c.strokePath();
                     // Two short strokes meet at the upper line's right end (33.6, 10) and form an
                     // arrowhead pointing right.
                     c.strokeLine({s.width * 0.7, 10}, {s.width * 0.6, 4});
                     c.strokeLine({s.width * 0.7, 10}, {s.width * 0.6, 16});
                   }});
  icons.push_back({"taxi_toast_bg_red", {20, 28}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(204, 52, 48));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 4);
                   }});
}

}  // namespace imagegen
