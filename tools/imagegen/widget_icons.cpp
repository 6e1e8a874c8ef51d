/*
 * Builds the icons for callout bubbles, token pills, bar buttons and the loading box by appending
 * named entries to the caller's vector, each with a size and a function that draws it later.
 * Bubble icons are put together from two parts: a cell with its tint and separator, then a glyph
 * drawn around the cell's centre. Glyph functions share one signature, so one can be exchanged for
 * another or used outside a bubble, as the microphone is. Since drawing is deferred, the lambdas
 * hold copies of their colours and function pointers.
 */
#include <cmath>
#include <numbers>

#include "icons.hpp"

namespace imagegen {
namespace {

constexpr double pi = std::numbers::pi;
const Color kBubblePressed = Color::rgb255(214, 224, 238);
const Color kGlyph = Color::rgb255(31, 111, 200);
const Color kGlyphMuted = Color::rgb255(150, 150, 150);

// The accessory cell of a callout bubble (52 x 56). The bubble lays it 3 points below its top at
// either end, where the bubble's body shows through it: its body spans rows 1 to 55 of the
// bubble, rows -2 to 52 of the cell, inside an outline that runs along the cell's outer side. So
// the cell draws only inside rows 0 to 51 and 2 points clear of both sides: the glyph centred on
// the body, the pressed tint, and a separator on the side that faces the bubble's text.
constexpr double kBubbleCellBottom = 51;
// Names the edge of the cell that carries the line, not the end of the bubble where the cell
// stands: a cell at the left end has its separator on the right.
enum class Separator { Left, Right };

// The tint goes first and the separator after it, and the glyph is drawn by the caller on top of
// both. The separator runs from row 6 to 45, leaving 6 rows free at each end of the 51-row body.
void bubbleCell(BitmapContext& c, Size s, bool pressed, Separator separator) {
  if (pressed) {
    c.setFillColor(kBubblePressed);
    c.fillRoundedRect({2, 0, s.width - 4, kBubbleCellBottom}, 6);
  }
  c.setFillColor(Color::rgb255(210, 210, 210));
  c.fillRect({separator == Separator::Left ? 0 : s.width - 1, 6, 1, kBubbleCellBottom - 12});
}

// The vertical centre comes from the body's bottom, not the bitmap's height: 25.5 instead of 28 in
// a 52 x 56 cell. Using the height would make the glyphs sit too low in the bubble.
Point bubbleCellCentre(Size s) { return {s.width / 2, kBubbleCellBottom / 2}; }

void infoGlyph(BitmapContext& c, Point centre, Color color) {
  c.setStrokeColor(color);
  c.setLineWidth(2);
  c.strokeEllipse({centre.x - 10, centre.y - 10, 20, 20});
  c.setFillColor(color);
  // The dot starts 6.5 above the centre and the stem ends 6.5 below it, so the letter is centred
  // in the circle as a whole.
  c.fillEllipse({centre.x - 1.6, centre.y - 6.5, 3.2, 3.2});
  c.fillRect({centre.x - 1.4, centre.y - 1.5, 2.8, 8});
}

void messageGlyph(BitmapContext& c, Point centre, Color color) {
  c.setFillColor(color);
  c.fillRoundedRect({centre.x - 11, centre.y - 8, 22, 14}, 4);
  c.beginPath();
  // The tail starts at +5, one point inside the body that ends at +6, so no seam shows between the
  // two shapes.
  c.moveTo({centre.x - 5, centre.y + 5});
  c.lineTo({centre.x - 7, centre.y + 10});
  c.lineTo({centre.x + 1, centre.y + 5});
  c.closePath();
  c.fillPath();
  c.setFillColor(Color::whiteColor());
  // The dots stand 6 points apart around the middle. Their centres are at -1, which is the middle
  // of the body's span from -8 to +6.
  for (int i = -1; i <= 1; ++i) c.fillEllipse({centre.x + i * 6 - 1.5, centre.y - 2.5, 3, 3});
}

void phoneGlyph(BitmapContext& c, Point centre, Color color) {
  c.setStrokeColor(color);
  c.setLineWidth(5);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  c.addArc(centre, 8, pi * 0.75, pi * 1.75, true);
  c.strokePath();
  c.setFillColor(color);
  // Discs 8 across, wider than the 5-point stroke, cover the arc's two ends and form the handset's
  // ear and mouth pieces.
  c.fillEllipse({centre.x - 11, centre.y + 1, 8, 8});
  c.fillEllipse({centre.x + 1, centre.y - 11, 8, 8});
}

void routeGlyph(BitmapContext& c, Point centre, Color color) {
  c.setFillColor(color);
  c.beginPath();
  c.moveTo({centre.x, centre.y - 11});
  c.lineTo({centre.x + 11, centre.y});
  c.lineTo({centre.x, centre.y + 11});
  c.lineTo({centre.x - 11, centre.y});
  c.closePath();
  c.fillPath();
  // The turn arrow is drawn in white over the filled diamond, so it shows on a solid colour and is
  // lost if the order is changed. The shaft, with its bend at (-4, -1), and the head are stroked
  // as two paths.
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(2);
  c.setLineJoin(platform::LineJoin::Round);
  c.beginPath();
  c.moveTo({centre.x - 4, centre.y + 5});
  c.lineTo({centre.x - 4, centre.y - 1});
  c.lineTo({centre.x + 4, centre.y - 1});
  c.strokePath();
  c.beginPath();
  c.moveTo({centre.x + 1, centre.y - 4});
  c.lineTo({centre.x + 4.5, centre.y - 1});
  c.lineTo({centre.x + 1, centre.y + 2});
  c.strokePath();
}

void microphoneGlyph(BitmapContext& c, Point centre, Color color) {
  c.setFillColor(color);
  // A radius of half the 9-point width makes the capsule's ends round.
  c.fillRoundedRect({centre.x - 4.5, centre.y - 12, 9, 15}, 4.5);
  c.setStrokeColor(color);
  c.setLineWidth(2);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  c.addArc({centre.x, centre.y - 2}, 8, 0, pi, true);
  c.strokePath();
  c.strokeLine({centre.x, centre.y + 6}, {centre.x, centre.y + 11});
  c.strokeLine({centre.x - 5, centre.y + 11}, {centre.x + 5, centre.y + 11});
}

using Glyph = void (*)(BitmapContext&, Point, Color);

// The phone buttons stand at the bubble's left end, the others at its right.
void bubbleButton(std::vector<Icon>& icons, const std::string& name, Glyph glyph, Color color, bool withPressed,
                  Separator separator = Separator::Left) {
  const Size size{52, 56};
  // `glyph` is a plain function pointer, so copying it into the lambda leaves nothing that depends
  // on this call's parameters.
  icons.push_back({name, size, [glyph, color, separator](BitmapContext& c, Size s) {
                     bubbleCell(c, s, false, separator);
                     glyph(c, bubbleCellCentre(s), color);
                   }});
  if (!withPressed) return;
  icons.push_back({name + "_press", size, [glyph, color, separator](BitmapContext& c, Size s) {
                     bubbleCell(c, s, true, separator);
                     glyph(c, bubbleCellCentre(s), color);
                   }});
}

// A token's bubble: a pill of the kind's colour, stretched between its 15-point caps.
void tokenBubble(std::vector<Icon>& icons, const std::string& name, Color color) {
  icons.push_back({name, {31, 25}, [color](BitmapContext& c, Size s) {
                     c.setFillColor(color);
                     // The corners end at 0.5 + 11.5 = 12 points from the side, inside the
                     // 15-point caps. The one column between the caps is therefore free of curves
                     // and can be stretched.
                     c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 11.5);
                     c.setFillColor(Color::whiteColor().withAlpha(0.25));
                     // A paler band over the upper half gives the pill its sheen; it goes from 1.5
                     // to 13 and stays inside the coloured shape.
                     c.fillRoundedRect({2, 1.5, s.width - 4, s.height / 2 - 1}, 8);
                   }});
}

// A bar button: a rounded outline on the bar, 25-point caps either side of one stretched column.
void barButton(BitmapContext& c, Size s, bool pressed, bool back) {
  const Color fill = pressed ? Color::rgb255(200, 220, 245) : Color::rgb255(255, 255, 255, 0.9);
  const Color border = Color::rgb255(150, 170, 195);
  c.setFillColor(fill);
  c.setStrokeColor(border);
  c.setLineWidth(1);
  if (!back) {
    c.fillRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
    c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 5);
    return;
  }
  // The back button points left; filling ends the path, so it is traced again for the outline.
  const auto tracePointingLeft = [&] {
    c.beginPath();
    // The point of the arrow is at half the height, and every outer coordinate is half a point in
    // from the edge, so the 1-point outline stays inside the bitmap.
    c.moveTo({0.5, s.height / 2});
    c.lineTo({12, 0.5});
    c.lineTo({s.width - 5.5, 0.5});
    c.addArc({s.width - 5.5, 5.5}, 5, -pi / 2, 0, true);
    c.lineTo({s.width - 0.5, s.height - 5.5});
    c.addArc({s.width - 5.5, s.height - 5.5}, 5, 0, pi / 2, true);
    c.lineTo({12, s.height - 0.5});
    c.closePath();
  };
  tracePointingLeft();
  c.fillPath();
  tracePointingLeft();
  c.strokePath();
}

void loadingCross(BitmapContext& c, Size s) {
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(2.5);
  c.setLineCap(platform::LineCap::Round);
  // Both diagonals span the middle half of each side, 6 to 18 in the 24-point icon, and so cross
  // at its centre.
  c.strokeLine({s.width * 0.25, s.height * 0.25}, {s.width * 0.75, s.height * 0.75});
  c.strokeLine({s.width * 0.75, s.height * 0.25}, {s.width * 0.25, s.height * 0.75});
}

}  // namespace

void addWidgetIcons(std::vector<Icon>& icons) {
  bubbleButton(icons, "bubble_icon_info", infoGlyph, kGlyph, true);
  bubbleButton(icons, "bubble_message", messageGlyph, kGlyph, true);
  bubbleButton(icons, "bubble_phone", phoneGlyph, kGlyph, true, Separator::Right);
  // The muted pair uses the same glyph functions as the active buttons, so just the colour
  // differs. No pressed image is made for them, and a lookup of their names with "_press" finds
  // nothing from here.
  bubbleButton(icons, "bubble_nophone_message", messageGlyph, kGlyphMuted, false);
  bubbleButton(icons, "bubble_nophone_phone", phoneGlyph, kGlyphMuted, false, Separator::Right);
  bubbleButton(icons, "bubble_route", routeGlyph, kGlyph, true);
  icons.push_back({"taxi_icon_voice", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(255, 153, 0));
                     c.fillEllipse({1, 1, s.width - 2, s.height - 2});
                     // The glyph is passed white because it lies on the orange disc. Around y = 21
                     // it reaches from 9 to 33, inside the disc's 1 to 39.
                     microphoneGlyph(c, {s.width / 2, s.height / 2 + 1}, Color::whiteColor());
                   }});

  tokenBubble(icons, "tokenfield_start", Color::rgb255(0, 173, 0));
  tokenBubble(icons, "tokenfield_end", Color::rgb255(200, 0, 0));
  tokenBubble(icons, "tokenfield_location", Color::rgb255(41, 87, 255));
  tokenBubble(icons, "tokenfield_mark", Color::rgb255(105, 0, 189));

  icons.push_back({"title_button", {51, 32}, [](BitmapContext& c, Size s) { barButton(c, s, false, false); }});
  icons.push_back({"title_button_press", {51, 32}, [](BitmapContext& c, Size s) { barButton(c, s, true, false); }});
  icons.push_back({"title_button_back", {51, 32}, [](BitmapContext& c, Size s) { barButton(c, s, false, true); }});
  icons.push_back({"title_button_back_press", {51, 32}, [](BitmapContext& c, Size s) { barButton(c, s, true, true); }});

  icons.push_back({"loading_bg", {248, 64}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(20, 22, 26, 0.85));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 10);
                   }});
  icons.push_back({"loading_button_bg", {60, 64}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor().withAlpha(0.25));
                     // The divider is on the cell's left edge and stops 10 points short at the top
                     // and bottom, running from 10 to 54 in a cell as high as the loading box.
                     c.fillRect({0, 10, 1, s.height - 20});
                   }});
  icons.push_back({"loading_button_press_bg", {60, 64}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor().withAlpha(0.2));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 10);
                     c.fillRect({0, 0, 10, s.height});
                   }});
  icons.push_back({"loading_cancel", {24, 24}, [](BitmapContext& c, Size s) { loadingCross(c, s); }});
}

}  // namespace imagegen
