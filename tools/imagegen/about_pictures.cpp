// The about page's pictures: the update button (normal and pressed; stretched with a left cap of
// 30 points, so its left end carries the arrow and the rest is plain) and the promotion picture
// attached to a recommendation mail, a JPEG of flat shapes without text. The application's icon,
// which route shares send along: a pin over a folded map on a blue tile.
#include "icons.hpp"

namespace imagegen {
namespace {

void updateButton(BitmapContext& c, Size s, Color top, Color bottom) {
  const Rect body{0.5, 0.5, s.width - 1, s.height - 1};
  c.save();
  c.beginPath();
  c.addRoundedRect(body, 5);
  c.clip();
  verticalGradient(c, body, top, bottom);
  c.restore();
  c.setStrokeColor(Color::rgb255(38, 110, 190));
  c.setLineWidth(1);
  c.beginPath();
  c.addRoundedRect(body, 5);
  c.strokePath();
  // The new version coming to the phone.
  trayArrow(c, {15, s.height / 2});
}

// A phone with the map on it, pins over a city, on a sky band.
void promotion(BitmapContext& c, Size s) {
  verticalGradient(c, {0, 0, s.width, s.height}, Color::rgb255(66, 150, 232), Color::rgb255(24, 88, 170));
  const Rect phone{s.width / 2 - 60, 24, 120, 200};
  c.setFillColor(Color::rgb255(40, 44, 52));
  c.fillRoundedRect(phone, 16);
  const Rect glass = phone.insetBy(8, 24);
  c.setFillColor(Color::rgb255(242, 239, 233));
  c.fillRect(glass);
  c.save();
  c.beginPath();
  c.addRect(glass);
  c.clip();
  c.setFillColor(Color::rgb255(200, 226, 180));
  c.fillRect({glass.x() + 8, glass.y() + 10, 40, 30});
  c.setFillColor(Color::rgb255(170, 211, 240));
  c.fillRect({glass.x(), glass.maxY() - 36, glass.width(), 14});
  c.setStrokeColor(Color::rgb255(255, 204, 92));
  c.setLineWidth(6);
  c.strokeLine({glass.x(), glass.midY()}, {glass.maxX(), glass.midY() - 20});
  c.setStrokeColor(Color::whiteColor());
  c.setLineWidth(4);
  c.strokeLine({glass.midX() + 14, glass.y()}, {glass.midX() + 14, glass.maxY()});
  c.restore();
  // Pins: red over the phone, smaller ones beside it.
  mapPin(c, {glass.midX() - 6, glass.midY() - 6}, 12, Color::rgb255(230, 70, 60));
  mapPin(c, {phone.x() - 36, s.height - 40}, 9, Color::rgb255(255, 180, 40));
  mapPin(c, {phone.maxX() + 40, s.height - 60}, 9, Color::rgb255(90, 200, 120));
}

void appIcon(BitmapContext& c, Size s) {
  c.save();
  c.beginPath();
  c.addRoundedRect({0, 0, s.width, s.height}, s.width * 0.18);
  c.clip();
  verticalGradient(c, {0, 0, s.width, s.height}, Color::rgb255(66, 150, 232), Color::rgb255(24, 88, 170));
  // The folded map: three panels, the middle one a shade darker.
  const double w = s.width * 0.22, top = s.height * 0.3, h = s.height * 0.52, left = s.width / 2 - 1.5 * w;
  for (int i = 0; i < 3; ++i) {
    c.setFillColor(i == 1 ? Color::rgb255(222, 228, 214) : Color::rgb255(244, 241, 232));
    c.beginPath();
    c.moveTo({left + i * w, top + (i % 2 ? 4 : 0)});
    c.lineTo({left + (i + 1) * w, top + (i % 2 ? 0 : 4)});
    c.lineTo({left + (i + 1) * w, top + h + (i % 2 ? 0 : 4)});
    c.lineTo({left + i * w, top + h + (i % 2 ? 4 : 0)});
    c.closePath();
    c.fillPath();
  }
  c.restore();
  mapPin(c, {s.width / 2, s.height * 0.62}, s.width * 0.13, Color::rgb255(230, 70, 60));
}

}  // namespace

void addAboutPictures(std::vector<Icon>& icons) {
  icons.push_back({"list_button_update", {90, 30}, [](BitmapContext& c, Size s) {
                     updateButton(c, s, Color::rgb255(92, 170, 240), Color::rgb255(52, 128, 214));
                   }});
  icons.push_back({"list_button_update_press", {90, 30}, [](BitmapContext& c, Size s) {
                     updateButton(c, s, Color::rgb255(52, 128, 214), Color::rgb255(34, 100, 180));
                   }});
  icons.push_back({"icon", {57, 57}, [](BitmapContext& c, Size s) { appIcon(c, s); }});
  Icon picture{"rec_to_yw", {320, 240}, [](BitmapContext& c, Size s) { promotion(c, s); }};
  picture.jpeg = true;
  icons.push_back(std::move(picture));
}

}  // namespace imagegen
