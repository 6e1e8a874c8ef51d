// The bus lines and the company shuttles: the bus-stop mark on the map, the station number
// badges of the line's station list (first, middle, last), the shuttle bus on the map and the
// shuttle screens' background pattern.
#include <string>

#include "icons.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"

namespace imagegen {
namespace {

const Color kBusBlue = Color::rgb255(46, 123, 228);
const Color kStartGreen = Color::rgb255(52, 168, 83);
const Color kEndRed = Color::rgb255(226, 68, 54);
const Color kShuttleOrange = Color::rgb255(240, 140, 30);

// A filled disc with a white rim and, when given, one character in the middle.
void disc(BitmapContext& c, Size s, Color fill, const char* text) {
  c.setFillColor(Color::white(1));
  c.fillEllipse({0.5, 0.5, s.width - 1, s.height - 1});
  c.setFillColor(fill);
  c.fillEllipse({2, 2, s.width - 4, s.height - 4});
  if (!text) return;
  auto font = platform::Font::boldSystemFont(s.width * 0.45);
  const Size size = platform::sizeOfText(text, *font);
  c.setFillColor(Color::white(1));
  platform::drawText(c, text, Point{(s.width - size.width) / 2, (s.height - size.height) / 2}, *font);
}

// A small bus seen from the front: body, windscreen, two headlights.
void busFront(BitmapContext& c, Size s, Color body) {
  c.setFillColor(Color::white(1));
  c.fillEllipse({0, 0, s.width, s.height});
  c.setFillColor(body);
  c.beginPath();
  c.addRoundedRect({5, 4, s.width - 10, s.height - 8}, 3);
  c.fillPath();
  c.setFillColor(Color::rgb255(220, 236, 250));
  c.fillRect({7, 6, s.width - 14, (s.height - 8) * 0.4});
  c.setFillColor(Color::rgb255(255, 240, 160));
  c.fillEllipse({7, s.height - 9, 3, 3});
  c.fillEllipse({s.width - 10, s.height - 9, 3, 3});
}

}  // namespace

void addTransitLineIcons(std::vector<Icon>& icons) {
  icons.push_back({"bus_stop_in_map", {22, 22}, [](BitmapContext& c, Size s) { disc(c, s, kBusBlue, "站"); }});
  icons.push_back({"bg_station_num", {30, 30}, [](BitmapContext& c, Size s) { disc(c, s, kBusBlue, nullptr); }});
  icons.push_back({"bg_station_num_first", {30, 30}, [](BitmapContext& c, Size s) { disc(c, s, kStartGreen, nullptr); }});
  icons.push_back({"bg_station_num_last", {30, 30}, [](BitmapContext& c, Size s) { disc(c, s, kEndRed, nullptr); }});
  icons.push_back({"icon_shuttle", {24, 24}, [](BitmapContext& c, Size s) { busFront(c, s, kShuttleOrange); }});
  icons.push_back({"common_bg", {16, 16}, [](BitmapContext& c, Size s) {
                     c.setFillColor(Color::rgb255(244, 244, 246));
                     c.fillRect({0, 0, s.width, s.height});
                     c.setFillColor(Color::rgb255(236, 237, 240));
                     c.fillRect({0, 0, s.width / 2, s.height / 2});
                     c.fillRect({s.width / 2, s.height / 2, s.width / 2, s.height / 2});
                   }});
}

}  // namespace imagegen
