// The offline-map list's row buttons: download, pause, go on, and the plate under "更新". The
// images carry the meaning; only the update button has a title over it.
#include <string>

#include "icons.hpp"

namespace imagegen {
namespace {

enum class Sign { Download, Pause, GoOn, None };

void rowButton(BitmapContext& c, Size s, bool pressed, Sign sign) {
  const Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  c.setFillColor(pressed ? Color::rgb255(214, 228, 246) : Color::whiteColor());
  c.fillRoundedRect(body, 5);
  const Color blue = Color::rgb255(40, 120, 220);
  c.setStrokeColor(blue);
  c.setLineWidth(1);
  c.strokeRoundedRect(body, 5);
  const double x = s.width / 2, y = s.height / 2;
  c.setFillColor(blue);
  c.setStrokeColor(blue);
  c.setLineWidth(2);
  switch (sign) {
    case Sign::Download:  // an arrow down into a tray
      c.strokeLine({x, y - 9}, {x, y + 4});
      c.beginPath();
      c.moveTo({x - 5, y - 1});
      c.lineTo({x, y + 4});
      c.lineTo({x + 5, y - 1});
      c.strokePath();
      c.strokeLine({x - 8, y + 8}, {x + 8, y + 8});
      break;
    case Sign::Pause:
      c.fillRect({x - 6, y - 7, 4, 14});
      c.fillRect({x + 2, y - 7, 4, 14});
      break;
    case Sign::GoOn:
      c.beginPath();
      c.moveTo({x - 5, y - 8});
      c.lineTo({x + 7, y});
      c.lineTo({x - 5, y + 8});
      c.closePath();
      c.fillPath();
      break;
    case Sign::None:
      break;
  }
}

}  // namespace

void addOfflineListIcons(std::vector<Icon>& icons) {
  const struct { const char* name; Sign sign; } buttons[] = {
      {"list_button_download", Sign::Download},
      {"list_button_pause", Sign::Pause},
      {"list_button_goon", Sign::GoOn},
      {"list_button_download_upload", Sign::None},
  };
  for (const auto& button : buttons) {
    for (bool pressed : {false, true}) {
      icons.push_back({std::string(button.name) + (pressed ? "_press" : ""), {56, 36},
                       [pressed, sign = button.sign](BitmapContext& c, Size s) { rowButton(c, s, pressed, sign); }});
    }
  }
}

}  // namespace imagegen
