// The marker layer's images: the five pieces of the callout bubble (normal and pressed) and the
// larger marker that marks the tapped place while its card shows.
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
}

}  // namespace imagegen
