/*
 * Builds the list of named images, each an entry with a size in points and a function that draws
 * it. Nothing is painted while the list is built: the stored functions run later, when they are
 * handed a context and a size, so they keep what they need by value or read constants of this
 * file. allIcons adds its own entries first and then passes the same vector through the add
 * functions declared in the header. The small drawing helpers set colours, line widths and caps on
 * the context and mostly leave them set, so each drawing has to choose its own before it paints.
 */
#include "icons.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace imagegen {

// Offsets are fixed points around the centre, so the glyph does not scale: it covers 7 points to
// either side, 8 above and 7 below, plus the line's thickness. The shaft and the head's corner
// both end at y + 3 and have to move together. White and a line width of 2 stay set on the context
// afterwards.
void trayArrow(BitmapContext& c, Point centre) {
  const double x = centre.x, y = centre.y;
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(2);
  c.strokeLine({x, y - 8}, {x, y + 3});
  c.beginPath();
  c.moveTo({x - 4, y - 1});
  c.lineTo({x, y + 3});
  c.lineTo({x + 4, y - 1});
  c.strokePath();
  c.strokeLine({x - 7, y + 7}, {x + 7, y + 7});
}

// Paints one flat band per device pixel row, so the number of bands follows the context's scale. A
// rectangle 48 points high at 2× gets 96 bands of half a point each. A height of zero gives no
// bands and paints nothing.
void verticalGradient(BitmapContext& c, const Rect& r, Color top, Color bottom) {
  // Rounding up covers a fractional last row, at the price of a last band that can reach past the
  // rectangle: 2.5 points at 1× give three bands, ending at 3.
  int steps = static_cast<int>(std::ceil(r.height() * c.scale()));
  for (int i = 0; i < steps; ++i) {
    // Dividing by steps - 1 makes the first band exactly the top colour and the last exactly the
    // bottom one. A single band would divide zero by zero, hence the guard, and takes the top
    // colour.
    double t = steps > 1 ? static_cast<double>(i) / (steps - 1) : 0;
    // Alpha is blended like the other channels, which is what lets a shadow fade out.
    c.setFillColor({top.red + (bottom.red - top.red) * t, top.green + (bottom.green - top.green) * t,
                    top.blue + (bottom.blue - top.blue) * t, top.alpha + (bottom.alpha - top.alpha) * t});
    c.fillRect({r.x(), r.y() + i / c.scale(), r.width(), 1 / c.scale()});
  }
}

// Everything is measured upward from the tip in multiples of the radius, so the pin can be placed
// by the spot it marks. The head's centre lies 2 radii above the tip and its top 3 radii above:
// with radius 16 the pin is 48 points high.
void mapPin(BitmapContext& c, Point tip, double radius, Color color) {
  c.setFillColor(color);
  c.beginPath();
  c.moveTo(tip);
  // The triangle's upper corners lie about 0.89 radii from the head's centre, inside the disc, so
  // they are hidden once the head is drawn.
  c.lineTo({tip.x - radius * 0.8, tip.y - radius * 1.6});
  c.lineTo({tip.x + radius * 0.8, tip.y - radius * 1.6});
  c.closePath();
  c.fillPath();
  c.fillEllipse({tip.x - radius, tip.y - radius * 3, 2 * radius, 2 * radius});
  c.setFillColor(Color::whiteColor());
  // The dot is 0.8 radii wide and starts 2.4 radii above the tip, which puts its centre on that of
  // the head.
  c.fillEllipse({tip.x - radius * 0.4, tip.y - radius * 2.4, radius * 0.8, radius * 0.8});
}

namespace {

// The browser buttons use the first three for their pressed, normal and disabled states; the blue
// also marks the selected page dot.
const Color kBlue = Color::rgb255(31, 111, 200);
const Color kDark = Color::rgb255(80, 80, 80);
const Color kFaint = Color::rgb255(192, 192, 192);
const Color kStar = Color::rgb255(255, 153, 0);

void roundedButton(BitmapContext& c, Size s, Color top, Color bottom, Color border) {
  // The half-point inset lets a one-point line centred on this rectangle lie wholly inside the
  // picture. A 40 × 44 button gets a body of 39 × 43.
  Rect r = Rect(0, 0, s.width, s.height).insetBy(0.5, 0.5);
  c.save();
  c.beginPath();
  c.addRoundedRect(r, 5);
  // The gradient is made of plain rectangles, so the clip is what rounds its corners.
  c.clip();
  verticalGradient(c, r, top, bottom);
  // The clip has to go before the border is stroked, or it would cut off the outer half of the
  // line.
  c.restore();
  c.setStrokeColor(border);
  c.strokeRoundedRect(r, 5);
}

void chevron(BitmapContext& c, Size s, Color color, bool left) {
  c.setStrokeColor(color);
  c.setLineWidth(2.5);
  c.setLineCap(platform::LineCap::Round);
  c.setLineJoin(platform::LineJoin::Round);
  // x0 is the side of the two open ends and x1 that of the point; the two cases mirror each other
  // about the middle. In 24 points the left chevron goes from x 14.4 to 8.4, the right one from
  // 9.6 to 15.6.
  double x0 = s.width * (left ? 0.6 : 0.4), x1 = s.width * (left ? 0.35 : 0.65);
  c.beginPath();
  c.moveTo({x0, s.height * 0.22});
  c.lineTo({x1, s.height * 0.5});
  c.lineTo({x0, s.height * 0.78});
  c.strokePath();
}

void refreshGlyph(BitmapContext& c, Size s, Color color) {
  constexpr double pi = std::numbers::pi;
  Point centre{s.width / 2, s.height / 2};
  double radius = s.width * 0.3;
  c.setStrokeColor(color);
  c.setLineWidth(2.2);
  c.setLineCap(platform::LineCap::Round);
  c.beginPath();
  // The two end angles are 1.8π, or 324°, apart, which leaves 36° between them near the top for
  // the ring's gap.
  c.addArc(centre, radius, -pi * 0.35, pi * 1.45, true);
  c.strokePath();
  // Arrow head at the arc's start, pointing along it.
  double a = -pi * 0.35;
  // The angle repeats the arc's first one, so both must change together. In 24 points the radius
  // is 7.2 and this point falls at about (15.3, 5.6).
  Point tip{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
  c.setFillColor(color);
  c.beginPath();
  // The head's corners are fixed offsets in points, unlike the ring, which scales with the width.
  // Another icon size would need them adjusted.
  c.moveTo({tip.x + 3.5, tip.y - 1});
  c.lineTo({tip.x - 2.5, tip.y - 4});
  c.lineTo({tip.x - 1, tip.y + 3});
  c.closePath();
  c.fillPath();
}

// Both diagonals run between 28% and 72% of each side, 6.7 to 17.3 in 24 points, and the round
// caps add half the line width at the ends.
void crossGlyph(BitmapContext& c, Size s, Color color) {
  c.setStrokeColor(color);
  c.setLineWidth(2.5);
  c.setLineCap(platform::LineCap::Round);
  c.strokeLine({s.width * 0.28, s.height * 0.28}, {s.width * 0.72, s.height * 0.72});
  c.strokeLine({s.width * 0.72, s.height * 0.28}, {s.width * 0.28, s.height * 0.72});
}

// Takes its radii from the width, so the star nearly fills the picture: in 12 points the outer
// radius is 6 and the inner 2.7. The centre is half a point low because the lower tips reach less
// far than the top one, giving a span of about y 0.5 to 11.4.
void star(BitmapContext& c, Size s, Color color) {
  constexpr double pi = std::numbers::pi;
  Point centre{s.width / 2, s.height / 2 + 0.5};
  double outer = s.width / 2, inner = outer * 0.45;
  c.setFillColor(color);
  c.beginPath();
  for (int i = 0; i < 10; ++i) {
    double r = i % 2 ? inner : outer;
    double a = -pi / 2 + i * pi / 5;
    Point p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
    if (i == 0) c.moveTo(p); else c.lineTo(p);
  }
  c.closePath();
  c.fillPath();
}

// Adds four glyphs for each of three states, twelve entries in all, with names such as
// "icon_stop_browser_press".
void browserIcons(std::vector<Icon>& icons) {
  struct State { const char* suffix; Color color; } states[] = {
      {"normal", kDark}, {"press", kBlue}, {"disable", kFaint}};
  for (const auto& state : states) {
    // A local copy for the lambdas to capture; the states array is gone by the time they draw.
    Color color = state.color;
    std::string suffix = state.suffix;
    icons.push_back({"icon_previous_browser_" + suffix, {24, 24},
                     [color](BitmapContext& c, Size s) { chevron(c, s, color, true); }});
    icons.push_back({"icon_nextpage_browser_" + suffix, {24, 24},
                     [color](BitmapContext& c, Size s) { chevron(c, s, color, false); }});
    icons.push_back({"icon_refresh_browser_" + suffix, {24, 24},
                     [color](BitmapContext& c, Size s) { refreshGlyph(c, s, color); }});
    icons.push_back({"icon_stop_browser_" + suffix, {24, 24},
                     [color](BitmapContext& c, Size s) { crossGlyph(c, s, color); }});
  }
}

}  // namespace

// Returns a newly built list on each call. Entries keep the order in which they are added, this
// file's own first.
std::vector<Icon> allIcons() {
  std::vector<Icon> icons;
  // Navigation bar: a light bar with a hairline at its foot (the grey titles and buttons sit on
  // it), and the shadow under it.
  icons.push_back({"title_bg", {320, 48}, [](BitmapContext& c, Size s) {
                     verticalGradient(c, {0, 0, s.width, s.height}, Color::rgb255(250, 250, 250),
                                      Color::rgb255(238, 239, 242));
                     c.setFillColor(Color::rgb255(200, 202, 208));
                     // Painted after the gradient, so it covers the lowest half point of it: one
                     // pixel row at 2×.
                     c.fillRect({0, s.height - 0.5, s.width, 0.5});
                   }});
  icons.push_back({"title_shadow", {320, 3}, [](BitmapContext& c, Size s) {
                     // Only the alpha changes. At 2× the three points make six bands, with alphas
                     // 0.25, 0.2, 0.15, 0.1, 0.05 and 0.
                     verticalGradient(c, {0, 0, s.width, s.height}, Color::black().withAlpha(0.25),
                                      Color::black().withAlpha(0));
                   }});
  // Marker text bubble: white with a grey border and a pointer under the left cap.
  icons.push_back({"popup_2", {46, 32}, [](BitmapContext& c, Size s) {
                     c.setShadow({0, 1}, 1.5, Color::black().withAlpha(0.3));
                     c.setFillColor(Color::whiteColor());
                     c.beginPath();
                     // Body and pointer go into one path, so a single fill casts a single shadow.
                     // The body ends at y 24, the pointer starts at 23.5 and its tip is at 30,
                     // which leaves room below for the shadow.
                     c.addRoundedRect({1, 1, s.width - 2, s.height - 9}, 5);
                     c.moveTo({10, s.height - 8.5});
                     c.lineTo({15, s.height - 2});
                     c.lineTo({20, s.height - 8.5});
                     c.closePath();
                     c.fillPath();
                     // Without this the border would cast a shadow of its own.
                     c.clearShadow();
                     c.setStrokeColor(Color::rgb255(170, 170, 170));
                     c.strokeRoundedRect({1.5, 1.5, s.width - 3, s.height - 10}, 5);
                   }});
  icons.push_back({"blank", {16, 16}, [](BitmapContext&, Size) {}});  // an invisible marker
  // The point-of-interest icon atlases the map's label textures take their icons from: 128 squares
  // of 16 points side by side, icons 1 to 20 category discs in the colours of the renderer's
  // sample atlas (tools/render_tiles/make_poi_icons.py); navigation mode's discs are darker.
  for (const auto& atlas : {std::pair{"poi_icon", 1.0}, std::pair{"poi_icon_navi", 0.8}}) {
    const double shade = atlas.second;  // a plain name: clang 14 cannot capture a structured binding
    icons.push_back({atlas.first, {128 * 16, 16}, [shade](BitmapContext& c, Size) {
                       static const int kCategories[20][3] = {
                           {0xE5, 0x39, 0x35}, {0xD8, 0x1B, 0x60}, {0x1E, 0x88, 0xE5}, {0x43, 0xA0, 0x47},
                           {0x6D, 0x4C, 0x41}, {0x39, 0x49, 0xAB}, {0xF4, 0x51, 0x1E}, {0xFB, 0x8C, 0x00},
                           {0x8E, 0x24, 0xAA}, {0x00, 0x89, 0x7B}, {0x5E, 0x35, 0xB1}, {0xC0, 0xCA, 0x33},
                           {0x00, 0xAC, 0xC1}, {0x7C, 0xB3, 0x42}, {0xFF, 0xB3, 0x00}, {0x54, 0x6E, 0x7A},
                           {0xEC, 0x40, 0x7A}, {0x1A, 0x23, 0x7E}, {0x2E, 0x7D, 0x32}, {0xAD, 0x14, 0x57}};
                       for (int i = 1; i <= 20; ++i) {
                         const auto& rgb = kCategories[i - 1];
                         // Square 0 stays empty, because icon i begins at 16 × i: icon 1 at x 16,
                         // icon 20 at x 320. The squares after it are left unpainted too.
                         const double x = i * 16.0;
                         c.setFillColor(Color::whiteColor());
                         c.fillEllipse({x + 0.5, 0.5, 15, 15});
                         // The shade scales each channel, so 200 becomes 160 in the navigation
                         // atlas; the white ring and dot are the same in both.
                         c.setFillColor(Color::rgb255(rgb[0] * shade, rgb[1] * shade, rgb[2] * shade));
                         c.fillEllipse({x + 2, 2, 12, 12});
                         c.setFillColor(Color::whiteColor());
                         // Ring, disc and dot share the centre x + 8, y 8, so a change of diameter
                         // needs a matching change of offset.
                         c.fillEllipse({x + 5.8, 5.8, 4.4, 4.4});
                       }
                     }});
  }
  icons.push_back({"bg_browser_tools_bar", {320, 43}, [](BitmapContext& c, Size s) {
                     verticalGradient(c, {0, 0, s.width, s.height}, Color::rgb255(250, 250, 250),
                                      Color::rgb255(228, 228, 228));
                     c.setFillColor(Color::rgb255(180, 180, 180));
                     // The hairline is at the top here, on the edge opposite to the one title_bg
                     // has.
                     c.fillRect({0, 0, s.width, 0.5});
                   }});
  browserIcons(icons);
  // Action sheets and the option panel.
  // The custom sheet: a light panel; confirm and cancel buttons light with a coloured or grey
  // edge, so the blue titles read on both.
  icons.push_back({"actionsheet_bg", {40, 40}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(244, 245, 247, 0.97));
                     c.fillRect({0, 0, s.width, s.height});
                     c.setFillColor(Color::rgb255(200, 202, 208));
                     c.fillRect({0, 0, s.width, 1});
                   }});
  icons.push_back({"actionsheet_button_ok", {40, 44}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::whiteColor(), Color::rgb255(240, 246, 253), Color::rgb255(45, 125, 215));
                   }});
  icons.push_back({"actionsheet_button_cancel", {40, 44}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::whiteColor(), Color::rgb255(238, 238, 240), Color::rgb255(180, 182, 188));
                   }});
  icons.push_back({"actionsheet_button_press", {40, 44}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::rgb255(214, 226, 242), Color::rgb255(198, 212, 232),
                                   Color::rgb255(150, 165, 190));
                   }});
  icons.push_back({"action_bg", {61, 61}, [](BitmapContext& c, Size s) {
                     c.setShadow({0, 1}, 3, Color::black().withAlpha(0.35));
                     c.setFillColor(Color::rgb255(248, 248, 248));
                     // The margin of 3 points leaves room for the shadow, which the picture's edge
                     // would otherwise cut off.
                     c.fillRoundedRect({3, 3, s.width - 6, s.height - 6}, 8);
                   }});
  // Sheet buttons: 30-point caps either side of one stretched column.
  icons.push_back({"action_button", {61, 44}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::whiteColor(), Color::rgb255(236, 236, 236), Color::rgb255(190, 190, 190));
                   }});
  icons.push_back({"action_button_press", {61, 44}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::rgb255(220, 226, 235), Color::rgb255(200, 208, 220),
                                   Color::rgb255(160, 170, 185));
                   }});
  icons.push_back({"action_button_main", {61, 44}, [](BitmapContext& c, Size s) {
                     roundedButton(c, s, Color::whiteColor(), Color::rgb255(244, 246, 250), Color::rgb255(205, 210, 218));
                   }});
  // Page indicator dots, rating stars and the pull-to-refresh arrow.
  icons.push_back({"control_page_normal", {7, 7}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(200, 200, 200));
                     // A disc 6 points wide, centred in the 7-point picture; the selected dot has
                     // the same geometry, so only the colour differs between them.
                     c.fillEllipse({0.5, 0.5, s.width - 1, s.height - 1});
                   }});
  icons.push_back({"control_page_select", {7, 7}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kBlue);
                     c.fillEllipse({0.5, 0.5, s.width - 1, s.height - 1});
                   }});
  icons.push_back({"icon_score_bright", {12, 12}, [](BitmapContext& c, Size s) { star(c, s, kStar); }});
  icons.push_back({"icon_score_dark", {12, 12}, [](BitmapContext& c, Size s) { star(c, s, Color::rgb255(210, 210, 210)); }});
  icons.push_back({"icon_score_bright_half", {12, 12}, [](BitmapContext& c, Size s) {
                     // The whole grey star goes down first, and then the bright one over its left
                     // half. Both use the same size and so the same outline, which makes the
                     // halves meet exactly at x 6.
                     star(c, s, Color::rgb255(210, 210, 210));
                     c.save();
                     // Limits only the second star; the restore below lifts the limit again.
                     c.clipToRect({0, 0, s.width / 2, s.height});
                     star(c, s, kStar);
                     c.restore();
                   }});
  icons.push_back({"down", {22, 22}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(Color::rgb255(120, 120, 120));
                     c.setLineWidth(2.5);
                     c.setLineCap(platform::LineCap::Round);
                     c.setLineJoin(platform::LineJoin::Round);
                     c.strokeLine({s.width / 2, 3}, {s.width / 2, s.height - 4});
                     c.beginPath();
                     // The wings start at (5, 12) and (17, 12) and meet at (11, 18), where the
                     // shaft ends as well.
                     c.moveTo({s.width / 2 - 6, s.height - 10});
                     c.lineTo({s.width / 2, s.height - 4});
                     c.lineTo({s.width / 2 + 6, s.height - 10});
                     c.strokePath();
                   }});
  // From here on each call appends its family to the same vector. A new family needs a declaration
  // in the header and a call here, or its images are missing from the list.
  addMapIcons(icons);
  addWidgetIcons(icons);
  addListIcons(icons);
  addOfflineListIcons(icons);
  addMarkerIcons(icons);
  // These entries set onlyAt2x, which the ones added directly in this file leave at false.
  addIntroducePictures(icons);
  addZoomControlIcons(icons);
  addLocationControlIcons(icons);
  addToolBarIcons(icons);
  addRouteSearchIcons(icons);
  addSearchResultIcons(icons);
  addRouteResultIcons(icons);
  addAccountIcons(icons);
  addTransitCardIcons(icons);
  addVoiceSearchIcons(icons);
  addNearbyIcons(icons);
  addTransitLineIcons(icons);
  addStreetViewIcons(icons);
  addNavigationIcons(icons);
  addTaxiIcons(icons);
  addTaxiFormIcons(icons);
  addAboutPictures(icons);
  addStreetViewScreenIcons(icons);
  addLocationShareIcons(icons);
  return icons;
}

}  // namespace imagegen
