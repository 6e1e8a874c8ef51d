// The offline city list's action buttons: download, update, pause and resume, each a rounded
// button of its own colour (the pressed picture a shade darker) with a white sign; the update
// button is plain, its word "更新" is the button's title. The open province header's row. The bar
// over the current-city block's sections, on which their white titles stand.
#include "icons.hpp"

namespace imagegen {
namespace {

enum class Sign { None, Download, Pause, Resume };

void listButton(BitmapContext& c, Size s, Color fill, Color edge, Sign sign) {
  const Rect body{0.5, 3.5, s.width - 1, s.height - 7};
  c.setFillColor(fill);
  c.fillRoundedRect(body, 5);
  c.setStrokeColor(edge);
  c.setLineWidth(1);
  c.strokeRoundedRect(body, 5);
  const double x = s.width / 2, y = s.height / 2;
  c.setFillColor(Color::whiteColor());
  c.setStrokeColor(Color::whiteColor());
  switch (sign) {
    case Sign::None:
      break;
    case Sign::Download:
      trayArrow(c, {x, y});
      break;
    case Sign::Pause:  // two bars
      c.fillRect({x - 5, y - 6, 3.5, 12});
      c.fillRect({x + 1.5, y - 6, 3.5, 12});
      break;
    case Sign::Resume:  // a play triangle
      c.beginPath();
      c.moveTo({x - 4, y - 7});
      c.lineTo({x + 6, y});
      c.lineTo({x - 4, y + 7});
      c.closePath();
      c.fillPath();
      break;
  }
}

}  // namespace

void addOfflineListIcons(std::vector<Icon>& icons) {
  const struct {
    const char* name;
    Size size;
    Color fill, pressed, edge;
    Sign sign;
  } buttons[] = {
      {"list_button_download", {44, 36}, Color::rgb255(56, 149, 255), Color::rgb255(36, 118, 214),
       Color::rgb255(30, 104, 196), Sign::Download},
      {"list_button_download_upload", {52, 36}, Color::rgb255(246, 247, 249), Color::rgb255(219, 223, 229),
       Color::rgb255(170, 182, 198), Sign::None},
      {"list_button_pause", {44, 36}, Color::rgb255(255, 149, 0), Color::rgb255(222, 122, 0),
       Color::rgb255(204, 112, 0), Sign::Pause},
      {"list_button_goon", {44, 36}, Color::rgb255(76, 185, 90), Color::rgb255(56, 152, 70),
       Color::rgb255(48, 138, 62), Sign::Resume},
  };
  icons.push_back({"list_title", {320, 20}, [](BitmapContext& c, Size s) {
                     verticalGradient(c, {0, 0, s.width, s.height}, Color::rgb255(112, 132, 160),
                                      Color::rgb255(84, 104, 134));
                     c.setFillColor(Color::rgb255(140, 158, 184));
                     c.fillRect({0, 0, s.width, 0.5});
                     c.setFillColor(Color::rgb255(66, 84, 112));
                     c.fillRect({0, s.height - 0.5, s.width, 0.5});
                   }});
  for (const auto& b : buttons) {
    for (const bool pressed : {false, true}) {
      icons.push_back({std::string(b.name) + (pressed ? "_press" : ""), b.size, [b, pressed](BitmapContext& c, Size s) {
                         listButton(c, s, pressed ? b.pressed : b.fill, b.edge, b.sign);
                       }});
    }
  }
}

}  // namespace imagegen
