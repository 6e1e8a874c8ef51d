// The traffic button and the floating tool bar's layer switches.
#include <cmath>
#include <numbers>

#include "icons.hpp"

namespace imagegen {
namespace {

const Color kNormalInk = Color::rgb255(110, 110, 115);
const Color kHighlightInk = Color::rgb255(40, 130, 240);

// Three road bands in the traffic colours, or in grey while traffic is off.
void trafficBands(BitmapContext& c, Size s, bool active) {
  c.setFillColor(Color::whiteColor().withAlpha(0.95));
  c.fillRoundedRect({1, 1, s.width - 2, s.height - 2}, 6);
  c.setStrokeColor(Color::rgb255(200, 200, 205));
  c.setLineWidth(1);
  c.strokeRoundedRect({1.5, 1.5, s.width - 3, s.height - 3}, 6);
  const Color colours[] = {Color::rgb255(36, 179, 48), Color::rgb255(237, 198, 0), Color::rgb255(229, 46, 46)};
  // The 8-point margins above and below leave the rest for three equal bands. At height 40 a band
  // is (40 - 16) / 3 = 8 points; one point is taken off at its top and bottom, so the bars are 6
  // high, start at 9, 17 and 25, and have 2-point gaps.
  const double band = (s.height - 16) / 3;
  for (int i = 0; i < 3; ++i) {
    c.setFillColor(active ? colours[i] : Color::rgb255(170, 170, 175));
    c.fillRoundedRect({s.width * 0.25, 8 + i * band + 1, s.width * 0.5, band - 2}, 2);
  }
}

// A round switch face with the layer's symbol drawn by `symbol` in the ink colour.
void switchFace(BitmapContext& c, Size s, bool highlighted, void (*symbol)(BitmapContext&, Size, Color)) {
  const Color ink = highlighted ? kHighlightInk : kNormalInk;
  // A highlighted face is a 12% tint of the ink, not an opaque fill, so the background shows
  // through it.
  c.setFillColor(highlighted ? kHighlightInk.withAlpha(0.12) : Color::white(0.96));
  c.fillEllipse({1, 1, s.width - 2, s.height - 2});
  c.setStrokeColor(ink);
  c.setLineWidth(2);
  c.strokeEllipse({2, 2, s.width - 4, s.height - 4});
  symbol(c, s, ink);
}

void trafficSymbol(BitmapContext& c, Size s, Color ink) {
  c.setFillColor(ink);
  const double width = 8;
  // On the 44-point face the housing runs from y = 10 to 34. The lamps start at 13, 19.5 and 26
  // and are 5 across, so the last ends at 31, 3 points above the bottom, just as the first starts
  // 3 points below the top.
  c.fillRoundedRect({(s.width - width) / 2, 10, width, s.height - 20}, 3);
  for (int i = 0; i < 3; ++i) {
    c.setFillColor(Color::whiteColor());
    c.fillEllipse({s.width / 2 - 2.5, 13 + i * 6.5, 5, 5});
  }
}

void threeDSymbol(BitmapContext& c, Size s, Color ink) {
  // A cube seen from above one corner.
  const double cx = s.width / 2, cy = s.height / 2;
  const double r = s.width * 0.24;
  // The six outer points form the cube's outline and `centre` is the corner nearest the viewer.
  // The half-radius steps make the top face a flat diamond of top, right, centre and left.
  const Point top{cx, cy - r}, left{cx - r, cy - r / 2}, right{cx + r, cy - r / 2}, centre{cx, cy};
  const Point bottom{cx, cy + r}, lowLeft{cx - r, cy + r / 2}, lowRight{cx + r, cy + r / 2};
  c.setStrokeColor(ink);
  c.setLineWidth(2);
  c.beginPath();
  c.moveTo(top);
  c.lineTo(right);
  c.lineTo(lowRight);
  c.lineTo(bottom);
  c.lineTo(lowLeft);
  c.lineTo(left);
  c.closePath();
  // After the outline is closed, moveTo starts new subpaths for the three inner edges that meet at
  // the centre. One strokePath then draws them together with the outline.
  c.moveTo(left);
  c.lineTo(centre);
  c.lineTo(right);
  c.moveTo(centre);
  c.lineTo(bottom);
  c.strokePath();
}

void satelliteSymbol(BitmapContext& c, Size s, Color ink) {
  const double cx = s.width / 2, cy = s.height / 2;
  c.setFillColor(ink);
  // The body, turned a little, with two panels.
  c.fillRect({cx - 4, cy - 4, 8, 8});
  // Each panel starts 2 points away from the 8-point body, so the three parts stay apart although
  // they share one colour.
  c.fillRect({cx - 15, cy - 3, 9, 6});
  c.fillRect({cx + 6, cy - 3, 9, 6});
  c.setStrokeColor(ink);
  c.setLineWidth(1.5);
  c.beginPath();
  // The arc's ends lie at 18 and 72 degrees, to the lower right of the body.
  c.addArc({cx + 2, cy + 2}, 12, std::numbers::pi * 0.1, std::numbers::pi * 0.4, false);
  c.strokePath();
}

}  // namespace

void addToolBarIcons(std::vector<Icon>& icons) {
  icons.push_back({"icon_traffic_normal", {40, 40}, [](BitmapContext& c, Size s) { trafficBands(c, s, false); }});
  icons.push_back({"icon_traffic_active", {40, 40}, [](BitmapContext& c, Size s) { trafficBands(c, s, true); }});
  // The tool bar's panel: a white card with a soft edge, its right end left for the more button.
  icons.push_back({"bg_float_tool_bar", {312, 102}, [](BitmapContext& c, Size s) {
                     // The soft edge is a faint dark copy painted first and set lower than the
                     // card. It ends at y = 102 and the card at 99, so a 3-point strip shows below
                     // and a 1-point one at each side.
                     c.setFillColor(Color::white(0, 0.12));
                     c.fillRoundedRect({0, 2, s.width - 56, s.height - 2}, 8);
                     c.setFillColor(Color::whiteColor().withAlpha(0.97));
                     c.fillRoundedRect({1, 1, s.width - 58, s.height - 4}, 8);
                     c.setStrokeColor(Color::rgb255(215, 215, 220));
                     c.setLineWidth(1);
                     // The card is 256 points wide: three cells of 80 between margins of 8. The
                     // separators therefore stand at 8 + 80 = 88 and 8 + 160 = 168. The 80.0 makes
                     // the products doubles, as the braced point needs.
                     for (int i = 1; i < 3; ++i) {
                       c.beginPath();
                       c.moveTo({8 + i * 80.0, 16});
                       c.lineTo({8 + i * 80.0, s.height - 16});
                       c.strokePath();
                     }
                   }});
  struct Switch {
    const char* name;
    void (*symbol)(BitmapContext&, Size, Color);
  };
  // Each entry yields a plain icon and a "_highlighted" one from the same symbol function, so a
  // new layer needs one more entry here and one drawing function.
  for (const Switch& layer : {Switch{"icon_float_traffic", trafficSymbol}, Switch{"icon_float_3d", threeDSymbol},
                              Switch{"icon_float_satellite", satelliteSymbol}}) {
    // The function pointer is copied out so the lambdas hold it by value; `layer` refers into a
    // temporary list that ends with the loop, while the icons live on in the vector.
    auto symbol = layer.symbol;
    icons.push_back({layer.name, {44, 44}, [symbol](BitmapContext& c, Size s) { switchFace(c, s, false, symbol); }});
    icons.push_back({std::string(layer.name) + "_highlighted", {44, 44},
                     [symbol](BitmapContext& c, Size s) { switchFace(c, s, true, symbol); }});
  }
}

}  // namespace imagegen
