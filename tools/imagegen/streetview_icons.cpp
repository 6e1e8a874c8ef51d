// The panorama view's images: the direction arrow (the view writes the compass text on it), the
// road strip, the loading scene's frames and floor, the name bubbles' background and icons, the
// link marker's pin and the logo.
#include <cmath>
#include <string>

#include "icons.hpp"

namespace imagegen {
namespace {

const Color kBlue = Color::rgb255(3, 121, 232);
const Color kRim = Color::rgb255(30, 60, 110);
constexpr double kPi = 3.14159265358979;
// Put in front of the icon names that belong to the bundle. The two bubble pictures at the end are
// added without it.
constexpr const char* kBundle = "VURNStreetView.bundle/";

// A chevron pointing up the image (ahead), white with a dark rim, on a round plate.
void arrow(BitmapContext& c, Size s) {
  c.setFillColor(Color::whiteColor().withAlpha(0.85));
  c.fillEllipse({4, 4, s.width - 8, s.height - 8});
  c.setStrokeColor(kRim);
  c.setLineWidth(2);
  c.strokeEllipse({4, 4, s.width - 8, s.height - 8});
  c.setFillColor(kBlue.withAlpha(0.35));
  c.beginPath();
  // The triangle takes only the upper part of the plate. At 64 points it runs from y 7.7 down to
  // 23, which leaves the middle and the lower half free.
  c.moveTo({s.width / 2, s.height * 0.12});
  c.lineTo({s.width * 0.8, s.height * 0.36});
  c.lineTo({s.width * 0.2, s.height * 0.36});
  c.closePath();
  c.fillPath();
}

// The loading scene: a spinner of twelve spokes, the bright one moving with the frame.
void loadingFrame(BitmapContext& c, Size s, int frame) {
  c.setFillColor(Color::rgb255(214, 222, 232));
  c.fillRect({0, 0, s.width, s.height});
  c.setLineCap(platform::LineCap::Round);
  c.setLineWidth(3);
  const double cx = s.width / 2, cy = s.height / 2;
  for (int spoke = 0; spoke < 12; ++spoke) {
    const double angle = spoke * kPi / 6;
    // The integer division turns frames 0 to 31 into the bright spoke 0 to 11, and age counts how
    // many spokes behind it this one lies. Adding 12 keeps the value from going negative before
    // the remainder. For frame 8 the bright spoke is 3: spoke 3 has age 0, spoke 2 has age 1 and
    // spoke 4 has age 11.
    const int age = ((frame * 12 / 32) - spoke + 12) % 12;
    // Opacity falls from 1 at age 0 to about 0.15 at age 11, so even the oldest spoke stays
    // faintly visible.
    c.setStrokeColor(kBlue.withAlpha(1.0 - age / 13.0));
    c.strokeLine({cx + std::cos(angle) * 8, cy + std::sin(angle) * 8}, {cx + std::cos(angle) * 16, cy + std::sin(angle) * 16});
  }
}

}  // namespace

void addStreetViewIcons(std::vector<Icon>& icons) {
  const std::string bundle = kBundle;
  icons.push_back({bundle + "street_arrow", {64, 64}, arrow, true});
  icons.push_back({bundle + "street_road", {32, 32}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::whiteColor().withAlpha(0.3));
                     c.fillRect({0, 0, s.width, s.height});
                     c.setFillColor(Color::whiteColor().withAlpha(0.85));
                     // The edge lines run the full height and nothing marks the top or bottom, so
                     // copies laid end to end join into one strip.
                     c.fillRect({0, 0, 3, s.height});
                     c.fillRect({s.width - 3, 0, 3, s.height});
                   }});
  // The count must match the 32 in loadingFrame. Frame 31 lights spoke 11 and frame 0 lights spoke
  // 0, so the loop closes; with 40 frames it would stop at spoke 2 and then jump back.
  for (int frame = 0; frame < 32; ++frame) {
    icons.push_back({bundle + "loading/loading" + std::to_string(frame), {64, 64},
                     [frame](BitmapContext& c, Size s) { loadingFrame(c, s, frame); }});
  }
  icons.push_back({bundle + "loading/loading_ground", {64, 64}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(140, 146, 152));
                     c.fillRect({0, 0, s.width, s.height});
                     c.setFillColor(Color::rgb255(96, 100, 106));
                     c.fillRect({0, 0, s.width, 2});
                     c.fillRect({0, 0, 2, s.height});
                   }});
  icons.push_back({bundle + "ic_streetscape", {20, 20}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(Color::whiteColor());
                     c.setLineWidth(2);
                     c.strokeEllipse({2, 2, s.width - 4, s.height - 4});
                     c.setFillColor(Color::whiteColor());
                     c.fillEllipse({s.width / 2 - 3, s.height / 2 - 3, 6, 6});
                   }});
  icons.push_back({bundle + "linkpoi", {24, 32}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kBlue);
                     c.beginPath();
                     // The arc goes from (2, 11) to (22, 11) around (12, 11). The line to the tip
                     // at (12, 31) and closePath, which returns to (2, 11), add the two straight
                     // sides.
                     c.addArc({s.width / 2, 11}, 10, kPi, 0, false);
                     c.lineTo({s.width / 2, s.height - 1});
                     c.closePath();
                     c.fillPath();
                     c.setFillColor(Color::whiteColor());
                     c.fillEllipse({s.width / 2 - 4, 7, 8, 8});
                   },
                   true});
  icons.push_back({bundle + "sv_streetview_logo", {72, 18}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::black().withAlpha(0.35));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 4);
                     c.setFillColor(Color::whiteColor());
                     c.fillEllipse({4, 4, 10, 10});
                     // A plain bar stands in the place of lettering; its middle, y 9, is level
                     // with that of the dot.
                     c.fillRect({18, 7, s.width - 24, 4});
                   }});
  // The name bubbles' background (stretched with caps 27 and 13) and their "enter" sign.
  icons.push_back({"toast-for-sv", {56, 26}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::black().withAlpha(0.7));
                     // The corner radius of 6 is smaller than both caps, so the corners lie
                     // outside the part that stretches and keep their shape.
                     c.fillRoundedRect({0, 0, s.width, s.height}, 6);
                   }});
  icons.push_back({"bubble_icon_enter", {12, 12}, [](BitmapContext& c, Size s) {
                     c.setStrokeColor(Color::whiteColor());
                     c.setLineWidth(2);
                     c.beginPath();
                     c.moveTo({4, 2});
                     c.lineTo({s.width - 3, s.height / 2});
                     c.lineTo({4, s.height - 2});
                     c.strokePath();
                   }});
}

}  // namespace imagegen
