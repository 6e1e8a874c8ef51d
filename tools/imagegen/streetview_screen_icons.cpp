// The street-view screens' own images: the dark title bar and its buttons, the place bar's
// buttons and handle, the recommendation list's card frame and the street-view places' map pin.
#include <string>

#include "icons.hpp"

namespace imagegen {
namespace {

// A bar button for the dark title bar: a faint glass plate under a light rim.
void glassButton(BitmapContext& c, Size s, bool pressed) {
  const Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  c.setFillColor(Color::whiteColor().withAlpha(pressed ? 0.3 : 0.12));
  c.fillRoundedRect(body, 5);
  c.setStrokeColor(Color::whiteColor().withAlpha(0.5));
  c.setLineWidth(1);
  c.strokeRoundedRect(body, 5);
}

// A light button of the place bar; the 30-point caps keep its rounded ends when stretched.
void lightButton(BitmapContext& c, Size s, bool pressed) {
  const Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  c.setFillColor(pressed ? Color::rgb255(214, 228, 246) : Color::rgb255(248, 249, 250));
  c.fillRoundedRect(body, 5);
  c.setStrokeColor(Color::rgb255(186, 194, 204));
  c.setLineWidth(1);
  c.strokeRoundedRect(body, 5);
}

// The handle on top of the place bar: a tab with rounded top corners and a chevron that points
// the way the bar moves.
void handle(BitmapContext& c, Size s, bool pressed, bool opens) {
  c.setFillColor(pressed ? Color::rgb255(226, 230, 236) : Color::rgb255(250, 250, 251));
  c.beginPath();
  c.moveTo({0, s.height});
  c.lineTo({0, 6});
  c.addArc({6, 6}, 6, 3.14159265358979, 3.14159265358979 * 1.5, true);
  c.lineTo({s.width - 6, 0});
  c.addArc({s.width - 6, 6}, 6, 3.14159265358979 * 1.5, 3.14159265358979 * 2, true);
  c.lineTo({s.width, s.height});
  c.closePath();
  c.fillPath();
  c.setStrokeColor(Color::rgb255(110, 116, 124));
  c.setLineWidth(2);
  const double x = s.width / 2, y = s.height / 2 + 1, dx = 8, dy = opens ? -4 : 4;
  c.beginPath();
  c.moveTo({x - dx, y - dy});
  c.lineTo({x, y + dy});
  c.lineTo({x + dx, y - dy});
  c.strokePath();
}

// A recommendation's frame: a white card with a hairline edge; 25-point caps either side.
void cardFrame(BitmapContext& c, Size s, bool pressed) {
  const Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  c.setFillColor(pressed ? Color::rgb255(226, 236, 250) : Color::whiteColor());
  c.fillRoundedRect(body, 4);
  c.setStrokeColor(Color::rgb255(214, 218, 224));
  c.setLineWidth(1);
  c.strokeRoundedRect(body, 4);
}

}  // namespace

void addStreetViewScreenIcons(std::vector<Icon>& icons) {
  icons.push_back({"blackbar_nav", {320, 44}, [](BitmapContext& c, Size s) {
                     verticalGradient(c, {0, 0, s.width, s.height}, Color::rgb255(44, 48, 56, 0.92),
                                      Color::rgb255(18, 20, 24, 0.92));
                     c.setFillColor(Color::whiteColor().withAlpha(0.18));
                     c.fillRect({0, s.height - 1, s.width, 1});
                   }});
  for (bool pressed : {false, true}) {
    const std::string press = pressed ? "_press" : "";
    icons.push_back({"title_btn_sv" + press, {51, 32}, [pressed](BitmapContext& c, Size s) { glassButton(c, s, pressed); }});
    icons.push_back({"button_mini-detail" + std::string(pressed ? "_press" : "_normal"), {70, 32},
                     [pressed](BitmapContext& c, Size s) { lightButton(c, s, pressed); }});
    for (bool opens : {true, false}) {
      icons.push_back({std::string(opens ? "button_open_details" : "button_close_details") + (pressed ? "_press" : "_normal"),
                       {60, 23}, [pressed, opens](BitmapContext& c, Size s) { handle(c, s, pressed, opens); }});
    }
    icons.push_back({pressed ? "sv_block_city_pressdown" : "sv_block_city", {60, 80},
                     [pressed](BitmapContext& c, Size s) { cardFrame(c, s, pressed); }});
  }
  // Anchored at (14, 38): the tip of the pin.
  icons.push_back({"marker_centre", {28, 40}, [](BitmapContext& c, Size) {
                     mapPin(c, {14, 38}, 12, Color::rgb255(3, 121, 232));
                   }});
}

}  // namespace imagegen
