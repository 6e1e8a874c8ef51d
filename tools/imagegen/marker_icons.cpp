// The marker layer's images: the five pieces of the callout bubble (normal and pressed), the
// larger marker that marks the tapped place while its card shows, and the place-search markers
// (numbered results 1 to 10, the centre of a search around a point, the small dots).
#include "icons.hpp"

namespace imagegen {
namespace {

const Color kBubbleFill = Color::rgb255(252, 252, 252);
const Color kBubblePressed = Color::rgb255(214, 224, 238);
const Color kBubbleEdge = Color::rgb255(170, 170, 170);

// Every piece is as tall as the bubble; the body spans rows 1 to 55 and the triangle's tip
// reaches row 62, five rows above the bottom.
constexpr double kPieceHeight = 67;
constexpr double kBodyTop = 1;
constexpr double kBodyBottom = 55;
constexpr double kTipY = 62;
constexpr double kRadius = 8;

// The body as seen through a piece whose left edge sits at `left` on a bubble `width` wide.
void body(BitmapContext& c, double left, double width, bool pressed) {
  c.setFillColor(kBubbleEdge);
  c.fillRoundedRect({left, kBodyTop - 1, width, kBodyBottom - kBodyTop + 2}, kRadius + 1);
  c.setFillColor(pressed ? kBubblePressed : kBubbleFill);
  c.fillRoundedRect({left + 1, kBodyTop, width - 2, kBodyBottom - kBodyTop}, kRadius);
}


// The segments (a to g, clockwise from the top, g in the middle) lit for each digit.
constexpr const char* kSegments[10] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgcde", "abc", "abcdefg", "abcdfg"};

// A digit of simple bars in the box (x, y, w, h).
void digit(BitmapContext& c, int value, double x, double y, double w, double h) {
  const double t = 2;  // bar thickness
  const double mid = y + (h - t) / 2;
  for (const char* s = kSegments[value]; *s; ++s) {
    switch (*s) {
      case 'a': c.fillRect({x, y, w, t}); break;
      case 'b': c.fillRect({x + w - t, y, t, h / 2}); break;
      case 'c': c.fillRect({x + w - t, y + h / 2, t, h / 2}); break;
      case 'd': c.fillRect({x, y + h - t, w, t}); break;
      case 'e': c.fillRect({x, y + h / 2, t, h / 2}); break;
      case 'f': c.fillRect({x, y, t, h / 2}); break;
      case 'g': c.fillRect({x, mid, w, t}); break;
    }
  }
}

// A round marker centred in the image, edged darker.
void disc(BitmapContext& c, Size s, double radius, Color edge, Color fill) {
  const double cx = s.width / 2, cy = s.height / 2;
  c.setFillColor(edge);
  c.fillEllipse({cx - radius, cy - radius, 2 * radius, 2 * radius});
  c.setFillColor(fill);
  c.fillEllipse({cx - radius + 1.5, cy - radius + 1.5, 2 * radius - 3, 2 * radius - 3});
}

void triangle(BitmapContext& c, Size s, bool pressed) {
  body(c, -40, s.width + 80, pressed);
  const double mid = s.width / 2;
  c.setFillColor(kBubbleEdge);
  c.beginPath();
  c.moveTo({mid - 11, kBodyBottom});
  c.lineTo({mid, kTipY + 0.5});
  c.lineTo({mid + 11, kBodyBottom});
  c.closePath();
  c.fillPath();
  c.setFillColor(pressed ? kBubblePressed : kBubbleFill);
  c.beginPath();
  c.moveTo({mid - 10, kBodyBottom - 1});
  c.lineTo({mid, kTipY - 1});
  c.lineTo({mid + 10, kBodyBottom - 1});
  c.closePath();
  c.fillPath();
}

void addPiece(std::vector<Icon>& icons, const std::string& name, double width,
              void (*draw)(BitmapContext&, Size, bool)) {
  for (bool pressed : {false, true}) {
    icons.push_back({name + (pressed ? "_press" : ""), {width, kPieceHeight},
                     [draw, pressed](BitmapContext& c, Size s) { draw(c, s, pressed); }});
  }
}

}  // namespace

void addMarkerIcons(std::vector<Icon>& icons) {
  addPiece(icons, "bubble_left", 14, [](BitmapContext& c, Size s, bool pressed) { body(c, 0, s.width + 40, pressed); });
  addPiece(icons, "bubble_middle", 1, [](BitmapContext& c, Size s, bool pressed) { body(c, -40, s.width + 80, pressed); });
  addPiece(icons, "bubble_right", 14, [](BitmapContext& c, Size s, bool pressed) { body(c, -40, s.width + 40, pressed); });
  addPiece(icons, "bubble_triangle", 26, triangle);
  // A pin whose point is the bottom centre: a round head on a tapering point.
  icons.push_back({"marker_selected", {34, 46}, [](BitmapContext& c, Size s) {
                     const double mid = s.width / 2, r = 15;
                     for (const auto& [inset, colour] : {std::pair{0.0, Color::rgb255(160, 30, 20)},
                                                         std::pair{1.5, Color::rgb255(232, 64, 44)}}) {
                       c.setFillColor(colour);
                       c.fillEllipse({mid - r - 1 + inset, inset, 2 * (r + 1 - inset), 2 * (r + 1 - inset)});
                       c.beginPath();
                       c.moveTo({mid - 11 + inset, r + 12});
                       c.lineTo({mid, s.height - inset * 2});
                       c.lineTo({mid + 11 - inset, r + 12});
                       c.closePath();
                       c.fillPath();
                     }
                     c.setFillColor(Color::whiteColor());
                     c.fillEllipse({mid - 6, r + 1 - 6, 12, 12});
                   }});
  // Numbered results: the number in white on a blue disc whose centre is the place (16, 16).
  for (int number = 1; number <= 10; ++number) {
    icons.push_back({"marker_poi_" + std::to_string(number), {32, 32}, [number](BitmapContext& c, Size s) {
                       disc(c, s, 12, Color::rgb255(20, 70, 150), Color::rgb255(52, 120, 220));
                       c.setFillColor(Color::whiteColor());
                       if (number < 10) {
                         digit(c, number, 12.5, 10, 7, 12);
                       } else {
                         digit(c, 1, 8.5, 10, 6, 12);
                         digit(c, 0, 16.5, 10, 7, 12);
                       }
                     }});
  }
  // The centre of a search around a point: a ringed red disc.
  icons.push_back({"marker_poi_center", {28, 28}, [](BitmapContext& c, Size s) {
                     disc(c, s, 13, Color::rgb255(160, 30, 20), Color::whiteColor());
                     disc(c, s, 8, Color::rgb255(160, 30, 20), Color::rgb255(232, 64, 44));
                   }});
  // The other places of a search: a small dot in the middle of a 32-point square.
  icons.push_back({"marker_poi_sub", {32, 32}, [](BitmapContext& c, Size s) {
                     disc(c, s, 5, Color::rgb255(20, 70, 150), Color::rgb255(90, 150, 235));
                   }});
}

}  // namespace imagegen
