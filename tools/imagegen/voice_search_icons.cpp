// The voice-search dialog: its panel, the microphone, the volume bar's track and fill, the
// buttons along its bottom edge and the time-out's warning sign.
#include "icons.hpp"

namespace imagegen {
namespace {

const Color kPanel = Color::rgb255(246, 246, 248);
const Color kLine = Color::rgb255(210, 210, 215);
const Color kBlue = Color::rgb255(0, 152, 240);
const Color kOrange = Color::rgb255(240, 150, 40);

// A button cell: the panel's colour with a hairline along its top (and its left for the right one).
void buttonCell(BitmapContext& c, Size s, bool leftEdge) {
  c.setFillColor(Color::rgb255(238, 238, 241));
  c.fillRect({0, 0, s.width, s.height});
  c.setFillColor(kLine);
  c.fillRect({0, 0, s.width, 1});
  // Just the right cell carries the dividing line, so two cells side by side show one line between
  // them and not a double one. The lines go on after the fill, which would cover them.
  if (leftEdge) c.fillRect({0, 0, 1, s.height});
}

}  // namespace

void addVoiceSearchIcons(std::vector<Icon>& icons) {
  icons.push_back({"voice_search_bg", {230, 216}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kPanel);
                     c.fillRoundedRect({0, 0, s.width, s.height}, 8);
                     c.setStrokeColor(kLine);
                     c.setLineWidth(1);
                     // The outline is inset by half a point so that its full 1-point width stays
                     // inside the bitmap, while the fill below it reaches the edge.
                     c.strokeRoundedRect({0.5, 0.5, s.width - 1, s.height - 1}, 8);
                   }});
  icons.push_back({"voice_search_input", {62, 85}, [](BitmapContext& c, Size s) {
                     const double cx = s.width / 2;
                     c.setFillColor(kBlue);
                     // The corner radius is half the width of 28, so the ends are full half
                     // circles. The capsule runs from y = 4 to 52.
                     c.fillRoundedRect({cx - 14, 4, 28, 48}, 14);
                     c.setStrokeColor(kBlue);
                     c.setLineWidth(4);
                     c.setLineCap(platform::LineCap::Round);
                     c.beginPath();
                     // The cradle's ends are level with y = 34, 22 points either side of the
                     // middle. Its stroke's inner edge is at 20, which leaves 6 points free beside
                     // the capsule's half width of 14.
                     c.addArc({cx, 34}, 22, 0, 3.14159265358979, false);
                     c.strokePath();
                     // The stem starts at 56, the arc's centre plus its radius (34 + 22), and ends
                     // at 72, where the foot's 4-point stroke around y = 74 begins. A new radius
                     // or centre means a new start here.
                     c.strokeLine({cx, 56}, {cx, 72});
                     c.strokeLine({cx - 14, 74}, {cx + 14, 74});
                   }});
  icons.push_back({"voice_search_progress_bg", {196, 10}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(218, 218, 222));
                     c.fillRoundedRect({0, 0, s.width, s.height}, 5);
                   }});
  // Size and corner radius equal the track's, so the fill covers the track exactly when laid over
  // it.
  icons.push_back({"voice_search_progress_inner", {196, 10}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kBlue);
                     c.fillRoundedRect({0, 0, s.width, s.height}, 5);
                   }});
  icons.push_back({"voice_search_button_sol", {230, 44}, [](BitmapContext& c, Size s) { buttonCell(c, s, false); }});
  // The two halves add up to the 230 points of the single button, which is also the panel's width.
  icons.push_back({"voice_search_button_l", {115, 44}, [](BitmapContext& c, Size s) { buttonCell(c, s, false); }});
  icons.push_back({"voice_search_button_r", {115, 44}, [](BitmapContext& c, Size s) { buttonCell(c, s, true); }});
  icons.push_back({"voice_search_alert", {81, 71}, [](BitmapContext& c, Size s) {
                     c.setFillColor(kOrange);
                     c.beginPath();
                     c.moveTo({s.width / 2, 4});
                     c.lineTo({s.width - 4, s.height - 4});
                     c.lineTo({4, s.height - 4});
                     c.closePath();
                     c.fillPath();
                     c.setFillColor(Color::whiteColor());
                     // The exclamation mark's bar, 6 wide, and its dot, 7 wide, are both centred
                     // on the triangle's axis. The bar ends at 48 and the dot starts at 53, well
                     // above the base at 67.
                     c.fillRoundedRect({s.width / 2 - 3, 24, 6, 24}, 3);
                     c.fillEllipse({s.width / 2 - 3.5, 53, 7, 7});
                   }});
}

}  // namespace imagegen
